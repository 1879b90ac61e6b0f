#include "Windows.h"

#include "Favourites.h"
#include "SettingsFile.h"

// Members are made in the order declared, which is the start-up order. The settings dialog
// gets the main window as its host and the main window's core.
TWindows::TWindows(const QString& executablePath)
    : Main(executablePath),
      Settings(Main, Main.Core, SettingsFilePath(executablePath), &Main),
      Connect(FavouritesFilePath(executablePath), &Main),
      About(&Main) {
  Main.AttachDialogs(Settings, Connect, About);
}
