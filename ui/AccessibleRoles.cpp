#include "AccessibleRoles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// Qt reads a top-level QWidget as a client area ("filler" on the desktop's bus); the main
// window is the frame that holds the whole program.
QAccessibleInterface* MainWindowAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("TChatForm") || !object || !object->isWidgetType()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

void InstallAccessibleRoles() {
  static const bool Installed = [] {
    QAccessible::installFactory(MainWindowAccessible);
    return true;
  }();
  (void)Installed;
}
