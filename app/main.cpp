// Parlvox: start-up. The four windows are created once, in a fixed order, before any socket
// event or tick is handled; errors raised meanwhile are shown once all of them exist.

#include "main.h"

#include <QApplication>

#include "About.h"
#include "ApplicationTitle.h"
#include "ConnectTo.h"
#include "ErrorBox.h"
#include "Favourites.h"
#include "Settings.h"
#include "Sockets.h"

int main(int argc, char** argv) {
  RaiseDescriptorLimit();
  QApplication application(argc, argv);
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
