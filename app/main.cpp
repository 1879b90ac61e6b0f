// Parlvox: start-up. The four windows are created once, in a fixed order, before any socket
// event or tick is handled; errors raised meanwhile are shown once all of them exist.

#include "main.h"

#include <QApplication>
#include <QSettings>

#include "About.h"
#include "ApplicationTitle.h"
#include "ConnectTo.h"
#include "ErrorBox.h"
#include "Favourites.h"
#include "Settings.h"
#include "Sockets.h"
#include "VersionText.h"

int main(int argc, char** argv) {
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

  const QString executablePath = QCoreApplication::applicationFilePath();
  TChatForm ChatForm(executablePath);
  TFormSettings FormSettings(ChatForm, ChatForm.SettingsPath(), &ChatForm);
  ChatForm.FormSettings = &FormSettings;
  TFormConnect FormConnect(FavouritesFilePath(executablePath), &ChatForm);
  ChatForm.FormConnect = &FormConnect;
  TFormAbout FormAbout(&ChatForm);
  ChatForm.FormAbout = &FormAbout;

  ChatForm.show();
  ReleaseHeldErrors();
  return application.exec();
}
