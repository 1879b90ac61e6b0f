#include "MediaPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QMetaObject>

#include "CodePage.h"
#include "ErrorBox.h"

namespace {

// What the library says of its last failure.
QString LibraryErrorText() {
  const char* text = SDL_GetError();
  if (text == nullptr || *text == '\0') return QStringLiteral("Unknown error code");
  return QString::fromUtf8(text);
}

// The players alive now, so that news of an ended sound finds only those. GUI thread only.
QList<TMediaPlayer*>& LivePlayers() {
  static QList<TMediaPlayer*> players;
  return players;
}

}  // namespace

// A file the library has loaded, freed with the library's own call (which stops it first
// when it is playing).
struct TMediaPlayer::TSound {
  explicit TSound(Mix_Music* music) : Music(music) {}
  ~TSound() { Mix_FreeMusic(Music); }
  TSound(const TSound&) = delete;
  TSound& operator=(const TSound&) = delete;

  Mix_Music* const Music;
};

TMediaPlayer::TMediaPlayer() {
  LivePlayers().append(this);
}

TMediaPlayer::~TMediaPlayer() {
  LivePlayers().removeOne(this);
  Sound.reset();
  ReleaseDevice();
}

void TMediaPlayer::SetFileName(const QByteArray& path) {
  Name = path;
}

void TMediaPlayer::Open() {
  // Freeing the sound stops it; the device stays, the load below needs it.
  Sound.reset();
  SDL_ClearError();
  if (const QString error = TakeDevice(); !error.isEmpty()) RaiseError(error);
  Mix_Music* music = Mix_LoadMUS(QFile::encodeName(FromCodePage(Name)).constData());
  if (music == nullptr) {
    const QString error = LibraryErrorText();
    ReleaseDevice();
    RaiseError(error);
  }
  Sound = std::make_unique<TSound>(music);
  // An open that no play follows (the sound is muted) must not keep the device.
  CheckIdleLater();
}

void TMediaPlayer::Play() {
  if (!Sound || !TakeDevice().isEmpty()) return;
  // Playing the music again halts it and starts it from the beginning.
  if (Mix_PlayMusic(Sound->Music, 0) < 0) ReleaseDeviceIfIdle();
}

bool TMediaPlayer::Playing() const {
  return DeviceHeld && Sound && Mix_PlayingMusic() != 0;
}

QString TMediaPlayer::TakeDevice() {
  if (DeviceHeld) return {};
  // Else SDL takes SIGINT and SIGTERM for itself while its audio runs.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return LibraryErrorText();
  // No format change allowed: SDL converts for the hardware, so a sound loaded while the
  // device was open once still suits it when it is opened again for the play.
  if (Mix_OpenAudioDevice(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048,
                          nullptr, 0) < 0) {
    const QString error = LibraryErrorText();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return error;
  }
  Mix_HookMusicFinished(&TMediaPlayer::CheckIdleLater);
  DeviceHeld = true;
  return {};
}

void TMediaPlayer::ReleaseDevice() {
  if (!DeviceHeld) return;
  DeviceHeld = false;
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TMediaPlayer::ReleaseDeviceIfIdle() {
  if (DeviceHeld && Mix_PlayingMusic() == 0) ReleaseDevice();
}

// Also the library's music-finished hook, which runs on its audio thread (or inside a halt
// on ours) with the audio locked: it only posts to the GUI thread, which asks the library
// there. A check that comes after a new play has started finds the music playing and keeps
// the device.
void TMediaPlayer::CheckIdleLater() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return;
  QMetaObject::invokeMethod(
      application,
      [] {
        for (TMediaPlayer* player : LivePlayers()) player->ReleaseDeviceIfIdle();
      },
      Qt::QueuedConnection);
}
