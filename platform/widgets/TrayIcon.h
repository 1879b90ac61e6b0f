#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class QMenu;

// The program's icon in the desktop's tray, while the program runs: Qt's tray icon, which
// speaks the StatusNotifierItem interface where a watcher is on the session bus and the
// XEmbed tray elsewhere on X11; with neither there is no icon and nothing else happens. While
// lines wait unseen the picture carries a mark and the hint says how many and shows the
// newest.
class TTrayIcon : public QObject {
  Q_OBJECT

 public:
  // The program's title (the hint while nothing waits) and its icon.
  TTrayIcon(const QString& title, const QIcon& icon, QObject* parent = nullptr);

  // The menu stays the caller's.
  void SetMenu(QMenu* menu);
  // The lines waiting unseen and the newest of them; none, the plain icon and title.
  void ShowUnseen(qint64 count, const QString& newest);
  // The hint as shown: its first line is the program's own text, so that Qt shows the
  // peer's text in it as plain text (Qt takes a text for markup by its first line).
  static QString HintFor(const QString& title, qint64 count, const QString& newest);

  QSystemTrayIcon& IconForTests() { return Icon; }

 signals:
  // The user clicked the icon (its primary action).
  void Clicked();

 private:
  QString Title;
  QIcon Plain;
  QIcon Marked;
  bool ShowsMark = false;
  QSystemTrayIcon Icon;
};
