#include "AccessibleRoles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QWidget>

#include "ConversationAccessible.h"
#include "LineEditAccessible.h"

namespace {

// The conversation view is a text, and so are the input lines and spin boxes, by our own
// text interface. The status bar is one, and an announcement a notification. Qt reads a top-level
// QWidget as a client area ("filler" on the desktop's bus); the main window is the frame that holds
// the whole program. A plain QFrame (the band that holds the input line) reads as a border, which
// the bus calls a frame as it does a window: it is a panel within one.
QAccessibleInterface* ProgramAccessible(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  if (QAccessibleInterface* conversation = ConversationAccessible(className, object)) {
    return conversation;
  }
  if (QAccessibleInterface* line = LineEditAccessible(className, object)) return line;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String("TChatForm")) {
    return new QAccessibleWidget(widget, QAccessible::Window);
  }
  if (className == QLatin1String("TStatusBar")) {
    return new QAccessibleWidget(widget, QAccessible::StatusBar);
  }
  if (className == QLatin1String("TAnnouncement")) {
    return new QAccessibleWidget(widget, QAccessible::Notification);
  }
  if (className == QLatin1String("QFrame") && object->metaObject() == &QFrame::staticMetaObject) {
    return new QAccessibleWidget(widget, QAccessible::Pane);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibleRoles() {
  static const bool Installed = [] {
    QAccessible::installFactory(ProgramAccessible);
    return true;
  }();
  (void)Installed;
}
