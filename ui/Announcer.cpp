#include "Announcer.h"

#include <QAccessible>
#include <QStringList>
#include <algorithm>

namespace {

// Long enough for a screen reader to take the announcement before the next one replaces it,
// short enough that a line is not heard late.
constexpr int PauseMilliseconds = 1500;
// Longer than a tick of the window, so that a state the tick corrects is not told.
constexpr int SettleMilliseconds = 300;

}  // namespace

TAnnouncement::TAnnouncement(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Announcement"));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 0, 0);
  hide();
}

// A screen reader speaks the notification as it becomes shown; a Qt that can announce a text
// to assistive technology does that instead.
void TAnnouncement::Show(const QString& text) {
  setAccessibleName(text);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  QAccessibleAnnouncementEvent announcement(this, text);
  QAccessible::updateAccessibility(&announcement);
#else
  hide();
  show();
#endif
}

TAnnouncer::TAnnouncer(QWidget& window) : QObject(&window), Notice(new TAnnouncement(&window)) {
  Pause.setSingleShot(true);
  connect(&Pause, &QTimer::timeout, this, [this] { ShowPending(); });
}

void TAnnouncer::AnnounceArrival(const QString& line) {
  if (!QAccessible::isActive()) return;
  NewestLine = line;
  ++PendingLines;
  ShowWhenFree(0);
}

void TAnnouncer::AnnounceState(int topic, const QString& text) {
  if (!QAccessible::isActive()) return;
  PendingStates[topic] = text;
  ShowWhenFree(SettleMilliseconds);
}

void TAnnouncer::ShowWhenFree(int delay) {
  if (Pause.isActive()) return;
  if (SinceShown.isValid())
    delay = std::max<qint64>(delay, PauseMilliseconds - SinceShown.elapsed());
  if (delay > 0) return Pause.start(delay);
  ShowPending();
}

void TAnnouncer::ShowPending() {
  const QString text = PendingText();
  PendingStates.clear();
  NewestLine.clear();
  PendingLines = 0;
  if (text.isEmpty()) return;
  Notice->Show(text);
  SinceShown.start();
}

// The states first, as they tell what the lines after them mean; of several lines the newest.
QString TAnnouncer::PendingText() const {
  QStringList parts;
  for (const auto& [topic, text] : PendingStates) parts += text;
  if (PendingLines == 1) parts += NewestLine;
  if (PendingLines > 1) {
    parts += QStringLiteral("%1 new lines, the last: %2").arg(PendingLines).arg(NewestLine);
  }
  return parts.join(QStringLiteral(". "));
}
