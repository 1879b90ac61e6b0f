#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// The player of the arrival sound, over SDL_mixer's music channel: it opens a file by name,
// picks the decoder from the file itself (WAV, OGG, MP3, FLAC and what else the library
// knows) and plays it in the background.
//
// Sounds never overlap: an open first closes what is open, which stops a sound that is still
// playing, so the play after it starts again from the beginning.
//
// The audio device is held only while it is needed, so an idle program spends nothing on
// sound. The library loads a file only while a device is open, so an open takes the device
// and gives it back at the next turn of the event loop unless a play holds it by then; a
// sound that ends gives it back too. The library tells of the end on its own audio thread;
// the player hears of it on the GUI thread, through the event loop.
//
// The library has one music channel for the whole process: the program keeps one player.
class TMediaPlayer {
 public:
  TMediaPlayer();
  ~TMediaPlayer();
  TMediaPlayer(const TMediaPlayer&) = delete;
  TMediaPlayer& operator=(const TMediaPlayer&) = delete;

  // The path in code-page bytes, as the settings keep it.
  void SetFileName(const QByteArray& path);
  const QByteArray& FileName() const { return Name; }

  // Closes what is open, then opens the named file and returns once it is open. Raises the
  // library's text for what went wrong ("Unknown error code" when it has none), and then
  // nothing is open.
  void Open();
  // Starts the open sound from the beginning and returns at once. A sound that cannot play
  // stays silent: nobody is told.
  void Play();

  bool IsOpen() const { return Sound != nullptr; }
  bool Playing() const;
  // Whether the audio device is taken for this player now.
  bool HoldsDevice() const { return DeviceHeld; }

 private:
  struct TSound;

  // Empty when the device is held, else the library's text of why it cannot be had.
  QString TakeDevice();
  void ReleaseDevice();
  void ReleaseDeviceIfIdle();
  static void CheckIdleLater();

  QByteArray Name;
  std::unique_ptr<TSound> Sound;
  bool DeviceHeld = false;
};
