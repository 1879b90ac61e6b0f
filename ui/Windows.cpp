#include "Windows.h"

#include "Favourites.h"

// Members are made in the order declared, which is the start-up order.
TWindows::TWindows(const QString& executablePath)
    : Main(executablePath),
      Settings(Main, Main.SettingsPath(), &Main),
      Connect(FavouritesFilePath(executablePath), &Main),
      About(&Main) {
  Main.AttachDialogs(Settings, Connect, About);
}
