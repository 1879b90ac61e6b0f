#pragma once

#include <QString>
#include <functional>

class QDialog;

// Every modal box and dialog of the program goes through here. A running program shows them
// for real; a test installs an answerer that plays the user's part, so nothing waits on a
// modal loop that no one will ever close.

enum class TBoxIcon { Error, Warning };

struct TBoxRequest {
  TBoxIcon Icon;
  QString Caption;
  QString Text;
};

class TModalSeam {
 public:
  using TBoxAnswerer = std::function<void(const TBoxRequest&)>;
  // Gets the dialog shown (not modally) and acts on it as the user would; the dialog is
  // hidden again afterwards if the answerer left it open.
  using TDialogAnswerer = std::function<void(QDialog&)>;

  // A message box with one OK button, centred on the screen.
  static void ShowBox(const TBoxRequest& request);
  // Shows the dialog modally and returns its result code when it has closed.
  static int ExecDialog(QDialog& dialog);

  static void SetBoxAnswerer(TBoxAnswerer answerer);
  static void SetDialogAnswerer(TDialogAnswerer answerer);
};
