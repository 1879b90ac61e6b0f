/*
 * Maps the keys of one INI section to the structs that the main window and the settings dialog
 * load, and writes the dialog's values back as text. The two readers share only the
 * start-minimised key. Nothing is cached between calls, so a reader sees a saved value only if it
 * runs after the save.
 */
#include "SettingsFile.h"

#include <algorithm>

#include "IniFile.h"

namespace {

QByteArray FontName(const TIniFile& ini) {
  // The default passed here serves a missing key; the check below serves a key whose value is
  // empty.
  const QByteArray font = ini.ReadString(SettingsSection, KeyFont, DefaultFont);
  // An empty name leaves the view's face as designed.
  if (font.isEmpty()) return DefaultFont;
  // The limit counts bytes: a name of 40 keeps its first 31, a shorter one comes back whole.
  return font.left(MaxFontNameLength);
}

}  // namespace

QString SettingsFilePath(const QString& executablePath) {
  return PathWithExtension(executablePath, ".ini");
}

TMainWindowSettings ReadMainWindowSettings(const QString& settingsPath) {
  const TIniFile ini(settingsPath);
  // The struct has no initialisers, so a field added to it holds garbage until it is assigned
  // here.
  TMainWindowSettings settings;
  settings.StartMinimzed = ini.ReadBool(SettingsSection, KeyStartMinimzed, false);
  settings.Font = FontName(ini);
  settings.FontSize = ini.ReadInteger(SettingsSection, KeyFontSize, DefaultFontSize);
  settings.FontColor = ini.ReadInteger(SettingsSection, KeyFontColor, DefaultFontColor);
  settings.BackColor = ini.ReadInteger(SettingsSection, KeyBackColor, DefaultBackColor);
  // Both sockets read the port: a copy connects out to the port it listens on itself.
  settings.ServerPort = ini.ReadInteger(SettingsSection, KeyPort, DefaultPort);
  settings.ClientPort = ini.ReadInteger(SettingsSection, KeyPort, DefaultPort);
  return settings;
}

TDialogSettings ReadDialogSettings(const QString& settingsPath, const TDialogSettings& current) {
  const TIniFile ini(settingsPath);
  TDialogSettings settings;
  settings.ThisName = ini.ReadString(SettingsSection, KeyThisName, current.ThisName);
  settings.NotifySound = ini.ReadString(SettingsSection, KeyNotifySound, current.NotifySound);
  settings.FavIP = ini.ReadString(SettingsSection, KeyFavIP, current.FavIP);
  // A stored 0 becomes 1 and 90 becomes 60. A missing key gives 5, not current.Idle; the two flags
  // below likewise fall back to false.
  settings.Idle =
      std::clamp(ini.ReadInteger(SettingsSection, KeyIdle, DefaultIdle), MinIdle, MaxIdle);
  settings.Log = ini.ReadBool(SettingsSection, KeyLog, false);
  settings.StartMinimzed = ini.ReadBool(SettingsSection, KeyStartMinimzed, false);
  return settings;
}

void SaveThisName(const QString& settingsPath, const QByteArray& thisName) {
  TIniFile(settingsPath).WriteString(SettingsSection, KeyThisName, thisName);
}

void SaveOtherSettings(const QString& settingsPath, const TSavedSettings& settings) {
  // Signed decimal, so a colour with its top bit set is stored with a minus sign.
  const auto integer = [](qint32 value) { return QByteArray::number(value); };
  const auto boolean = [](bool value) { return QByteArray(value ? "1" : "0"); };
  // Idle is written as given; its range is applied on reading.
  TIniFile(settingsPath)
      .WriteStrings(SettingsSection, {
                                         {KeyFavIP, settings.FavIP},
                                         {KeyNotifySound, settings.NotifySound},
                                         {KeyStartMinimzed, boolean(settings.StartMinimzed)},
                                         {KeyFont, settings.Font},
                                         {KeyFontSize, integer(settings.FontSize)},
                                         {KeyFontColor, integer(settings.FontColor)},
                                         {KeyBackColor, integer(settings.BackColor)},
                                         {KeyIdle, integer(settings.Idle)},
                                         {KeyLog, boolean(settings.Log)},
                                     });
}
