#include "MediaPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QMetaObject>

#include "CodePage.h"
#include "ErrorBox.h"
#include "RegularFile.h"

namespace {

// The sound library is loaded by the first open, not with the program: a start pays for
// nothing it does not use, and the library brings its decoders and sound systems with it. The
// types and constants come from its headers; the calls go through what it answers.
constexpr const char* SoundLibraryName = "libSDL2_mixer-2.0.so.0";

struct TSoundLibrary {
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_ClearError) ClearError;
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&Mix_OpenAudioDevice) OpenAudioDevice;
  decltype(&Mix_HookMusicFinished) HookMusicFinished;
  decltype(&Mix_CloseAudio) CloseAudio;
  decltype(&Mix_LoadMUS) LoadMusic;
  decltype(&Mix_FreeMusic) FreeMusic;
  decltype(&Mix_PlayMusic) PlayMusic;
  decltype(&Mix_PlayingMusic) PlayingMusic;
};

TSoundLibrary Library{};
bool LibraryLoaded = false;

[[noreturn]] void RaiseNotLoaded(const char* reason) {
  RaiseError(QStringLiteral("Cannot load the sound library %1: %2")
                 .arg(QString::fromLatin1(SoundLibraryName), QString::fromLocal8Bit(reason)));
}

template <typename TFunction>
void Resolve(void* library, const char* name, TFunction& function) {
  function = reinterpret_cast<TFunction>(dlsym(library, name));
  if (function == nullptr) RaiseNotLoaded(dlerror());
}

// Every other call of the library comes after an open, which loaded it.
void LoadSoundLibrary() {
  if (LibraryLoaded) return;
  void* library = dlopen(SoundLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) RaiseNotLoaded(dlerror());
  Resolve(library, "SDL_GetError", Library.GetError);
  Resolve(library, "SDL_ClearError", Library.ClearError);
  Resolve(library, "SDL_SetHint", Library.SetHint);
  Resolve(library, "SDL_InitSubSystem", Library.InitSubSystem);
  Resolve(library, "SDL_QuitSubSystem", Library.QuitSubSystem);
  Resolve(library, "Mix_OpenAudioDevice", Library.OpenAudioDevice);
  Resolve(library, "Mix_HookMusicFinished", Library.HookMusicFinished);
  Resolve(library, "Mix_CloseAudio", Library.CloseAudio);
  Resolve(library, "Mix_LoadMUS", Library.LoadMusic);
  Resolve(library, "Mix_FreeMusic", Library.FreeMusic);
  Resolve(library, "Mix_PlayMusic", Library.PlayMusic);
  Resolve(library, "Mix_PlayingMusic", Library.PlayingMusic);
  LibraryLoaded = true;
}

// What the library says of its last failure.
QString LibraryErrorText() {
  const char* text = Library.GetError();
  if (text == nullptr || *text == '\0') return QStringLiteral("Unknown error code");
  return QString::fromUtf8(text);
}

// The players alive now, so that news of an ended sound finds only those. GUI thread only.
QList<TMediaPlayer*>& LivePlayers() {
  static QList<TMediaPlayer*> players;
  return players;
}

// The library opens the file by its name and would wait there for the other end of a pipe:
// a name of anything but a regular file is refused first, with this text. A file that cannot
// be opened at all is left to the library, whose text says why.
QString RefusalOf(const QString& path) {
  const int descriptor = OpenRegularFile(path, O_RDONLY);
  if (descriptor >= 0) ::close(descriptor);
  if (descriptor >= 0 || errno != EINVAL) return {};
  return QStringLiteral("Couldn't open %1: not a regular file").arg(path);
}

}  // namespace

// A file the library has loaded, freed with the library's own call (which stops it first
// when it is playing).
struct TMediaPlayer::TSound {
  explicit TSound(Mix_Music* music) : Music(music) {}
  ~TSound() { Library.FreeMusic(Music); }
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
  LoadSoundLibrary();
  Library.ClearError();
  if (const QString error = TakeDevice(); !error.isEmpty()) RaiseError(error);
  const QString path = FromCodePage(Name);
  QString refusal = RefusalOf(path);
  Mix_Music* music =
      refusal.isEmpty() ? Library.LoadMusic(QFile::encodeName(path).constData()) : nullptr;
  if (music == nullptr) {
    const QString error = refusal.isEmpty() ? LibraryErrorText() : std::move(refusal);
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
  if (Library.PlayMusic(Sound->Music, 0) < 0) ReleaseDeviceIfIdle();
}

bool TMediaPlayer::Playing() const {
  return DeviceHeld && Sound && Library.PlayingMusic() != 0;
}

QString TMediaPlayer::TakeDevice() {
  if (DeviceHeld) return {};
  // Else SDL takes SIGINT and SIGTERM for itself while its audio runs.
  Library.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (Library.InitSubSystem(SDL_INIT_AUDIO) < 0) return LibraryErrorText();
  // No format change allowed: SDL converts for the hardware, so a sound loaded while the
  // device was open once still suits it when it is opened again for the play.
  if (Library.OpenAudioDevice(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048,
                              nullptr, 0) < 0) {
    QString error = LibraryErrorText();
    Library.QuitSubSystem(SDL_INIT_AUDIO);
    return error;
  }
  Library.HookMusicFinished(&TMediaPlayer::CheckIdleLater);
  DeviceHeld = true;
  return {};
}

void TMediaPlayer::ReleaseDevice() {
  if (!DeviceHeld) return;
  DeviceHeld = false;
  Library.CloseAudio();
  Library.QuitSubSystem(SDL_INIT_AUDIO);
}

void TMediaPlayer::ReleaseDeviceIfIdle() {
  if (DeviceHeld && Library.PlayingMusic() == 0) ReleaseDevice();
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
