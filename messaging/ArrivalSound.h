#pragma once

#include <QByteArray>

#include "ChatWindow.h"
#include "MediaPlayer.h"
#include "UserStrings.h"

// The sound of an arrival: the user's sound file, opened at every arrival (also while
// muted, so a bad file is reported either way) and played unless the sound toggle is down.
// Every open closes the sound opened before, so sounds never overlap: an arrival during a
// sound starts it again from the beginning.
class TArrivalSound {
 public:
  // The sound file (NotifySound) is read from the strings at every use.
  TArrivalSound(TChatWindow& window, const TUserStrings& strings);

  TMediaPlayer MediaPlayer;

  // The last step of every arrival.
  void SoundStep();
  // Plays the sound once, muted or not: the settings dialog's try-out.
  void Testsound();
  // After the sound toggle was clicked: its picture and hint say the new state.
  void ToolButton5Click();

 private:
  TChatWindow& Window;
  const TUserStrings& Strings;
};
