/*
 * Loads the configured sound file into one player, shared by arrivals and the try-out, and after a
 * toggle click hands the window the matching picture and hint.
 */
#include "ArrivalSound.h"

namespace {

const QString SoundOffHint = QStringLiteral("Message arrival sound notification off");
const QString SoundOnHint = QStringLiteral("Message arrival sound notification on");

}  // namespace

TArrivalSound::TArrivalSound(TChatWindow& window, const TUserStrings& strings)
    : Window(window), Strings(strings) {}

void TArrivalSound::SoundStep() {
  MediaPlayer.SetFileName(Strings.NotifySound);
  // With no file name set the step ends here, so neither Open nor Play is reached.
  if (MediaPlayer.FileName().isEmpty()) return;
  MediaPlayer.Open();
  if (!Window.SoundToggleDown()) MediaPlayer.Play();
}

void TArrivalSound::Testsound() {
  MediaPlayer.SetFileName(Strings.NotifySound);
  MediaPlayer.Open();
  MediaPlayer.Play();
}

void TArrivalSound::ToolButton5Click() {
  if (Window.SoundToggleDown()) {
    Window.ShowSoundButton(SlotSoundOff, SoundOffHint);
  } else {
    Window.ShowSoundButton(SlotSoundOn, SoundOnHint);
  }
}
