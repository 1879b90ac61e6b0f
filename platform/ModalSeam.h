#pragma once

#include <QString>
#include <functional>

// Every message box of the program goes through here, and every modal dialog through the
// seam's widget side (ModalDialogs.h, in platform/widgets). The main window installs the real
// box, which shows it; a test installs an answerer that plays the user's part, so nothing
// waits on a modal loop that no one will ever close. Nothing here needs a widget.

enum class TBoxIcon { Error, Warning };

struct TBoxRequest {
  TBoxIcon Icon;
  QString Caption;
  QString Text;
};

class TModalSeam {
 public:
  using TBoxAnswerer = std::function<void(const TBoxRequest&)>;

  // A message box with one OK button: a test's answerer takes it while one is installed, else
  // the real box shows it. With neither (no main window exists), its caption and text go to
  // the standard error stream, so that no message is lost.
  static void ShowBox(const TBoxRequest& request);

  // The real box, installed by the main window for as long as it lives; empty: none.
  static void SetRealBox(TBoxAnswerer box);
  // A test's answerer, which takes every box while it is installed; empty: none.
  static void SetBoxAnswerer(TBoxAnswerer answerer);
};
