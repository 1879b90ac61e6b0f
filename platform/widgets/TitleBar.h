#pragma once

#include <QIcon>
#include <QWidget>

#include "CaptionSurface.h"

class QToolButton;

// The title bar the program draws itself on Wayland, where the compositor leaves the window's
// frame to the program (weston and GNOME do). Qt's own frame there draws itself anew into a new
// image of the whole window's size at every change of the caption; the scrolling title changes
// it five times a second. This one shows each new caption on a surface of its own above the
// caption's rectangle (CaptionSurface.h), and repaints that rectangle itself where it has none.
//
// The window becomes frameless (Qt's frame goes; the compositor still gets the caption for its
// task lists), and the title bar and thin edges of the program's own take the frame's place
// around the window's content: the content keeps its size, the window grows by the frame as it
// did with Qt's. The title bar shows the window's caption, its icon, and buttons to minimise,
// maximise (while the window can change its size) and close; a drag moves the window, a double
// click maximises or restores it, and the edges resize it, all through the compositor.
class TTitleBar : public QWidget {
 public:
  // Height of the title bar, and width of the edges around the rest of the window.
  static constexpr int Height = 30;
  static constexpr int EdgeWidth = 3;

  // Gives the top-level window, not yet shown and with its size set, a title bar of the
  // program's own where the platform leaves the frame to the program; true when it did. A
  // window made frameless on purpose gets none.
  static bool AddTo(QWidget& window);

  // The rectangle the caption is drawn in, the only one a new caption draws.
  QRect CaptionRect() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  explicit TTitleBar(QWidget& window);

  void ToggleMaximised();
  void ShowWindowState();
  void PlaceEdges();
  void PlaceButtons();
  void ShowCaption();
  void PaintCaption(QPainter& painter, const QRect& caption) const;

  QWidget& Window;
  QString Caption;
  QIcon Icon;
  QToolButton* Minimise = nullptr;
  QToolButton* Maximise = nullptr;
  QToolButton* Close = nullptr;
  QList<QWidget*> Edges;
  TCaptionSurface Surface;
};
