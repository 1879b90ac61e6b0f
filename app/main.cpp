// Parlvox: start-up. The four windows are created once, in a fixed order, before any socket
// event or tick is handled; errors raised meanwhile are shown once all of them exist.

#include <QApplication>

#include "AccessibilityStatus.h"
#include "ApplicationTitle.h"
#include "ErrorBox.h"
#include "ProcessSetUp.h"
#include "VersionText.h"
#include "Windows.h"

int main(int argc, char** argv) {
  SetUpProcess();
  QApplication application(argc, argv);
  // Before the first window, so that the accessibility bus knows the program from its start.
  TAccessibilityStatus::Follow();
  // Names the installed desktop entry, so that desktops show its name and icon for our window.
  QGuiApplication::setDesktopFileName(DesktopEntryName);
  TApplicationTitle::SetTitle("Parlvox");
  HoldErrors();

  TWindows windows(QCoreApplication::applicationFilePath());

  windows.ChatForm().show();
  ReleaseHeldErrors();
  return application.exec();
}
