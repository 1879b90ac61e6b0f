#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <map>

// What screen readers speak unprompted: an object of the notification role, shown with its
// text as its name. It has no size, so nothing of it is seen.
class TAnnouncement : public QWidget {
  Q_OBJECT

 public:
  explicit TAnnouncement(QWidget* parent);
  // Shows the text anew, so that it is told even when it is the one told last.
  void Show(const QString& text);
};

// Tells assistive technology what a sighted user sees happen in the main window: each line
// that arrives and each change of the link's state, whichever window is active and wherever
// the focus is. One announcement at most each pause: what came in between is told together
// once the pause is over, a burst of lines as the newest and how many came with it. Nothing
// of this runs while no assistive technology is active.
class TAnnouncer : public QObject {
  Q_OBJECT

 public:
  explicit TAnnouncer(QWidget& window);

  // A line as the application title holds it.
  void AnnounceArrival(const QString& line);
  // A status text that changed; its topic tells it from the others, and of one topic only the
  // latest is told. A state is told once it has held a moment: what passes within one tick
  // of the window's is not.
  void AnnounceState(int topic, const QString& text);

 private:
  void ShowWhenFree(int delay);
  void ShowPending();
  QString PendingText() const;

  TAnnouncement* Notice;
  QTimer Pause;
  QElapsedTimer SinceShown;
  std::map<int, QString> PendingStates;
  QString NewestLine;
  qint64 PendingLines = 0;
};
