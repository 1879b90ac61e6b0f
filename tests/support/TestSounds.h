#pragma once

// Sound files made by the tests, and the environment of SDL's disk audio driver, which writes
// what the device plays into the file named by SDL_DISKAUDIOFILE.

#include <QByteArray>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "CodePage.h"
#include "TestFiles.h"

// The device's own format, 16-bit stereo at 44100 Hz, so that the samples of our files reach
// the disk driver's file unchanged.
constexpr int SampleRate = 44100;
constexpr int BytesPerFrame = 4;

// Sets an environment variable while it lives and puts back what was there before.
class TEnvironmentValue {
 public:
  TEnvironmentValue(const char* name, const QByteArray& value)
      : Name(name), WasSet(qEnvironmentVariableIsSet(name)), Saved(qgetenv(name)) {
    qputenv(name, value);
  }
  ~TEnvironmentValue() {
    if (WasSet) {
      qputenv(Name, Saved);
    } else {
      qunsetenv(Name);
    }
  }
  TEnvironmentValue(const TEnvironmentValue&) = delete;
  TEnvironmentValue& operator=(const TEnvironmentValue&) = delete;

 private:
  const char* Name;
  bool WasSet;
  QByteArray Saved;
};

template <typename T>
inline void AppendLittleEndian(QByteArray& bytes, T value) {
  const T stored = qToLittleEndian(value);
  bytes.append(reinterpret_cast<const char*>(&stored), sizeof stored);
}

// A WAV file of the samples, written the way a recorder writes one; the encoding 1 is PCM.
inline QByteArray WavFile(const QByteArray& samples, quint16 encoding = 1) {
  QByteArray wav("RIFF");
  AppendLittleEndian<quint32>(wav, 36 + samples.size());
  wav += "WAVEfmt ";
  AppendLittleEndian<quint32>(wav, 16);
  AppendLittleEndian<quint16>(wav, encoding);
  AppendLittleEndian<quint16>(wav, 2);
  AppendLittleEndian<quint32>(wav, SampleRate);
  AppendLittleEndian<quint32>(wav, SampleRate * BytesPerFrame);
  AppendLittleEndian<quint16>(wav, BytesPerFrame);
  AppendLittleEndian<quint16>(wav, 16);
  wav += "data";
  AppendLittleEndian<quint32>(wav, samples.size());
  return wav + samples;
}

// A 440 Hz tone that swells from nothing, so that no stretch of it repeats: where its first
// samples stand in the device's output, a play began.
inline QByteArray Tone(double seconds) {
  const int frames = static_cast<int>(SampleRate * seconds);
  QByteArray samples;
  for (int frame = 0; frame < frames; ++frame) {
    const double swell = 12000.0 * (frame + 1) / frames;
    const auto value =
        static_cast<qint16>(swell * std::sin(2 * std::numbers::pi * 440 * frame / SampleRate));
    AppendLittleEndian(samples, value);
    AppendLittleEndian(samples, value);
  }
  return samples;
}

inline const QByteArray ShortTone = Tone(0.3);
// The first 50 ms of a tone.
constexpr qsizetype ToneStart = SampleRate / 20 * BytesPerFrame;

inline bool Silent(const QByteArray& output) {
  return std::all_of(output.begin(), output.end(), [](char byte) { return byte == 0; });
}

// Writes the sound file into the folder; its path as the settings keep it, in code-page
// bytes, or empty when it could not be written.
inline QByteArray WriteSoundFile(const QTemporaryDir& folder, const QString& name,
                                 const QByteArray& content) {
  const QString path = folder.filePath(name);
  return WriteFile(path, content) ? ToCodePage(path) : QByteArray();
}
