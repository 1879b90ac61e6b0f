#pragma once

#include <QByteArray>
#include <QString>

#include "SystemColours.h"

// The settings file: beside the executable, with its name and the extension ".ini", one
// section. Each function binds a fresh reader to the file and lets it go before returning.

inline constexpr char SettingsSection[] = "Parlvox";

// Key names as the file has always spelled them (StartMinimzed has no "i").
inline constexpr char KeyThisName[] = "ThisName";
inline constexpr char KeyFavIP[] = "FavIP";
inline constexpr char KeyNotifySound[] = "NotifySound";
inline constexpr char KeyStartMinimzed[] = "StartMinimzed";
inline constexpr char KeyFont[] = "Font";
inline constexpr char KeyFontSize[] = "FontSize";
inline constexpr char KeyFontColor[] = "FontColor";
inline constexpr char KeyBackColor[] = "BackColor";
inline constexpr char KeyIdle[] = "Idle";
inline constexpr char KeyLog[] = "Log";
// Read only; no save writes it.
inline constexpr char KeyPort[] = "Port";

// The designed face of the conversation view.
inline constexpr char DefaultFont[] = "Tahoma";
inline constexpr qint32 DefaultFontSize = 9;
inline constexpr qint32 DefaultFontColor = SystemColour(ButtonTextIndex);
inline constexpr qint32 DefaultBackColor = SystemColour(ButtonFaceIndex);
inline constexpr qint32 DefaultPort = 1024;
inline constexpr qint32 DefaultIdle = 5;
inline constexpr qint32 MinIdle = 1;
inline constexpr qint32 MaxIdle = 60;
// A font face name holds at most this many characters.
inline constexpr qsizetype MaxFontNameLength = 31;

QString SettingsFilePath(const QString& executablePath);

// What the main window takes from the file when it is created.
struct TMainWindowSettings {
  bool StartMinimzed;
  QByteArray Font;
  qint32 FontSize;
  qint32 FontColor;
  qint32 BackColor;
  qint32 ServerPort;
  qint32 ClientPort;
};

// Unchecked apart from the font name, which is never empty and never longer than a face name.
TMainWindowSettings ReadMainWindowSettings(const QString& settingsPath);

// What the settings dialog takes from the file when it is created.
struct TDialogSettings {
  QByteArray ThisName;
  QByteArray NotifySound;
  QByteArray FavIP;
  qint32 Idle;
  bool Log;
  bool StartMinimzed;
};

// The texts default to the values held so far; Idle comes back within MinIdle to MaxIdle, as
// the idle box holds it.
TDialogSettings ReadDialogSettings(const QString& settingsPath, const TDialogSettings& current);

// What the settings dialog's OK stores after the user's name, in the file's order.
struct TSavedSettings {
  QByteArray FavIP;
  QByteArray NotifySound;
  bool StartMinimzed;
  QByteArray Font;
  qint32 FontSize;
  qint32 FontColor;
  qint32 BackColor;
  qint32 Idle;
  bool Log;
};

// The save of the settings dialog's OK, in two uses of the file: first the user's name, then
// the other nine keys in order (Port is never written). A refused write raises "Unable to
// write to <path>" with the keys before it on disk; lines the program does not know stay.
void SaveThisName(const QString& settingsPath, const QByteArray& thisName);
void SaveOtherSettings(const QString& settingsPath, const TSavedSettings& settings);
