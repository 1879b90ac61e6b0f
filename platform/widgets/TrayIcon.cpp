/*
 * Shows the tray icon and keeps its picture and hint in step with the count of unseen lines. Both
 * pictures are made once, at construction, and ShowUnseen sets only what differs.
 */
#include "TrayIcon.h"

#include <utility>

#include "MarkedIcon.h"

TTrayIcon::TTrayIcon(const QString& title, const QIcon& icon, QObject* parent)
    : QObject(parent), Title(title), Plain(icon), Marked(MarkedIcon(icon)), Icon(icon) {
  Icon.setToolTip(Title);
  connect(&Icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) emit Clicked();
  });
  // Qt shows it once a tray is there, and again when a tray comes later.
  Icon.show();
}

void TTrayIcon::SetMenu(QMenu* menu) {
  Icon.setContextMenu(menu);
}

void TTrayIcon::ShowUnseen(qint64 count, const QString& newest) {
  const bool marked = count > 0;
  // The exchange stores the new state and returns the old one: counts of 0, 3 and 5 in turn set
  // the icon once, at 3.
  if (std::exchange(ShowsMark, marked) != marked) Icon.setIcon(marked ? Marked : Plain);
  const QString hint = HintFor(Title, count, newest);
  if (Icon.toolTip() != hint) Icon.setToolTip(hint);
}

QString TTrayIcon::HintFor(const QString& title, qint64 count, const QString& newest) {
  // A negative count reads as none.
  if (count <= 0) return title;
  const QString lines =
      count == 1 ? QStringLiteral("1 unseen line") : QStringLiteral("%1 unseen lines").arg(count);
  return title + QStringLiteral(": ") + lines + u'\n' + newest;
}
