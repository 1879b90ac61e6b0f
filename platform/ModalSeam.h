#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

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

  // A message box with one OK button, centred on the screen, owned by BoxOwner.
  static void ShowBox(const TBoxRequest& request);
  // Shows the dialog modally and returns its result code when it has closed.
  static int ExecDialog(QDialog& dialog);

  // The window that boxes belong to when no dialog is open: the main window, while it lives.
  static void SetMainWindow(QWidget* window);
  // Whose box a box is: the dialog opened last of those still open, else the main window.
  // Desktops keep a box with its owner (on X11 transient for it, on Wayland its child), so
  // it is placed, stacked and listed with it, not as a window apart.
  static QWidget* BoxOwner();

  static void SetBoxAnswerer(TBoxAnswerer answerer);
  static void SetDialogAnswerer(TDialogAnswerer answerer);
};
