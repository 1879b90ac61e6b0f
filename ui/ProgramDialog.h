#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

// A dialog of a fixed size with a title bar and a close button, and nothing else in its frame.
inline constexpr Qt::WindowFlags FixedDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Where a window's frame of the size goes to be centred on the point, moved as little as it
// takes to stay inside the area; one larger than the area keeps its top left corner inside.
// The dialogs are placed on the main window by it, and the main window on its screen.
QPoint CentredWithin(const QSize& frame, const QPoint& centre, const QRect& area);

// What the program's own dialogs share: the looks that only a shown dialog needs wait for its
// first show; the first show centres it over the main window, inside that window's screen,
// and afterwards it opens where it was; Esc leaves it open (none of them has a cancel key).
class TProgramDialog : public QDialog {
  Q_OBJECT

 protected:
  TProgramDialog(QWidget* parent, Qt::WindowFlags flags);

  // The fonts in their designed pixel sizes and what is measured in them. Showing the main
  // window polishes its child dialogs too: a start should not load and measure faces for
  // dialogs that are seldom opened.
  virtual void SetUpLook() = 0;

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void CentreOverMainWindow();

  bool LookSetUp = false;
};
