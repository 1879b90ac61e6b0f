#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "BreakBlocks.h"

// The status bar's panels, left to right.
enum class TStatusPanel { Connection = 0, Listening = 1, Version = 2 };

// What panels 0 and 1 show while there is no connection.
inline const QString NotConnectedText = QStringLiteral("Not connected.");

// Slots of the toolbar's image list; the numbers are fixed, every user names a slot by them.
enum TImageSlot : int {
  SlotGlobe = 0,
  SlotSpeakerUnused = 1,
  SlotFriends = 2,
  SlotSoundFile = 3,
  SlotSoundOn = 4,
  SlotSoundOff = 5,
  SlotConnected = 6,
  SlotSettings = 7,
  SlotExit = 8,
  SlotListening = 9,
  SlotDoNotDisturb = 10,
};
inline constexpr int ImageSlotCount = 11;

// What the messaging core needs of the main window. The main window implements it; tests
// implement it with a plain object, so the whole core runs without widgets.
class TChatWindow {
 public:
  virtual ~TChatWindow() = default;

  virtual void SetPanelText(TStatusPanel panel, const QString& text) = 0;

  // Down: Listening mode; up: Do-not-disturb mode.
  virtual bool ListenToggleDown() const = 0;
  // The connect button's pressed look, picture and hint.
  virtual void ShowConnectButton(bool down, TImageSlot picture, const QString& hint) = 0;
  // The listen toggle's picture and hint; its down state is the user's.
  virtual void ShowListenButton(TImageSlot picture, const QString& hint) = 0;

  // Down: the arrival sound is off.
  virtual bool SoundToggleDown() const = 0;
  virtual void ShowSoundButton(TImageSlot picture, const QString& hint) = 0;

  // The input line, as code-page bytes.
  virtual QByteArray InputText() const = 0;
  virtual void ClearInput() = 0;
  virtual void FocusInput() = 0;

  // The core's conversation has grown by a line at its end: the window shows it from there.
  // The breaks of a received line come found already, on its way in (none for a typed line).
  virtual void ConversationGrew(const TBreakPlaces& breaks) = 0;
  // The oldest part of the conversation has gone for want of room: the view shows it from its
  // new start.
  virtual void ShowConversationAgain() = 0;
  // A text has arrived, given as the application title holds it (code-page bytes, at most
  // the title's length): the desktop may draw the user's eye to the window.
  virtual void DrawAttention(const QByteArray& text) = 0;

  // The settings dialog's live controls, read at every use: "Log messages to file",
  // "Start minimized" and the idle minutes box's value (its text as an integer, unclamped
  // while typed; the box's minimum when the text is no integer).
  virtual bool LogChecked() const = 0;
  virtual bool StartMinimizedChecked() const = 0;
  virtual qint32 IdleMinutes() const = 0;

  // Minimises the whole application to the task bar.
  virtual void MinimiseApplication() = 0;

  // Shows the "Connect to..." dialog modally; the computer left selected in it, if any.
  virtual std::optional<QByteArray> AskComputerToConnect() = 0;
  // Shows the settings dialog modally, to ask for the friend's host.
  virtual void ShowSettingsDialog() = 0;
};
