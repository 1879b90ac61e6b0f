#pragma once

#include <QString>

#include "About.h"
#include "ConnectTo.h"
#include "Settings.h"
#include "main.h"

// The program's four windows, each created once, in the start-up order, and wired to one
// another here alone: the main window first (its creation step reads the settings file and
// opens the listener), then the settings dialog with the main window as its host, the
// Connect-to dialog and the About box. The dialogs are the main window's children, hidden
// until shown modally, and live as long as it does.
class TWindows {
 public:
  // The executable's path names the settings and favourites files and the log's folder.
  explicit TWindows(const QString& executablePath);

  TChatForm& ChatForm() { return Main; }
  TFormSettings& FormSettings() { return Settings; }
  TFormConnect& FormConnect() { return Connect; }
  TFormAbout& FormAbout() { return About; }
  // The main window's messaging core, for tests and benchmarks that drive or watch it.
  TMessagingCore& CoreForTests() { return Main.Core; }

 private:
  TChatForm Main;
  TFormSettings Settings;
  TFormConnect Connect;
  TFormAbout About;
};
