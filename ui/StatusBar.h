#pragma once

#include <QWidget>

class QLabel;
class QSizeGrip;

// The main window's status bar: its panels are the form's labels, left to right, and a
// click anywhere on it, panels included, is one click of the bar. A sizing grip sits in
// its right-hand corner, over the last panel, so that panel reaches the bar's right end.
class TStatusBar : public QWidget {
  Q_OBJECT

 public:
  explicit TStatusBar(QWidget* parent = nullptr);

  // The panel at the index, counted from 0 on the left; null when there is none.
  QLabel* Panel(int index) const;

 signals:
  void Clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QSizeGrip* Grip;
  bool Pressed = false;
};
