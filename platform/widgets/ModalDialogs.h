#pragma once

#include <functional>

class QDialog;
class QWidget;

// The modal seam's widget side (ModalSeam.h holds the boxes): every modal dialog of the
// program, and the real message box. A running program shows them; a test installs a dialog
// answerer that plays the user's part.
class TModalDialogs {
 public:
  // Gets the dialog shown (not modally) and acts on it as the user would; the dialog is
  // hidden again afterwards if the answerer left it open.
  using TDialogAnswerer = std::function<void(QDialog&)>;

  // Shows the dialog modally and returns its result code when it has closed.
  static int ExecDialog(QDialog& dialog);

  // The main window, while it lives (null when it goes): the window that boxes belong to
  // when no dialog is open. While it is set, the seam's boxes are real: a message box with
  // one OK button, centred on the screen, owned by BoxOwner.
  static void SetMainWindow(QWidget* window);
  // Whose box a box is: the dialog opened last of those still open, else the main window.
  // Desktops keep a box with its owner (on X11 transient for it, on Wayland its child), so
  // it is placed, stacked and listed with it, not as a window apart.
  static QWidget* BoxOwner();

  static void SetDialogAnswerer(TDialogAnswerer answerer);
};
