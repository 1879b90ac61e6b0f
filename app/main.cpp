// Parlvox: start-up. The four windows are created once, in a fixed order, before any socket
// event or tick is handled; errors raised meanwhile are shown once all of them exist.

#include <QApplication>
#include <QSettings>

#include "ApplicationTitle.h"
#include "ErrorBox.h"
#include "Memory.h"
#include "Sockets.h"
#include "VersionText.h"
#include "Windows.h"

int main(int argc, char** argv) {
  ReturnLargeBlocks();
  RaiseDescriptorLimit();
  BoundNameLookups();
  // Qt's own pickers would remember folders and custom colours in a settings file of the
  // toolkit's; the program keeps nothing but its own files, so that store leads nowhere.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QStringLiteral("/dev/null/none"));
  QApplication application(argc, argv);
  // Names the installed desktop entry, so that desktops show its name and icon for our window.
  QGuiApplication::setDesktopFileName(DesktopEntryName);
  TApplicationTitle::SetTitle("Parlvox");
  HoldErrors();

  TWindows windows(QCoreApplication::applicationFilePath());

  windows.ChatForm().show();
  ReleaseHeldErrors();
  return application.exec();
}
