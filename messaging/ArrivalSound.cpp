/*
 * Plays the arrival sound and keeps the toggle button's look in step with its state. NotifySound
 * is handed to the player at each use, so a changed path counts from the next sound.
 */
#include "ArrivalSound.h"

namespace {

const QString SoundOffHint = QStringLiteral("Message arrival sound notification off");
const QString SoundOnHint = QStringLiteral("Message arrival sound notification on");

}  // namespace

TArrivalSound::TArrivalSound(TChatWindow& window) : Window(window) {}

void TArrivalSound::SoundStep() {
  MediaPlayer.SetFileName(NotifySound);
  if (MediaPlayer.FileName().isEmpty()) return;
  MediaPlayer.Open();
  if (!Window.SoundToggleDown()) MediaPlayer.Play();
}

void TArrivalSound::Testsound() {
  MediaPlayer.SetFileName(NotifySound);
  MediaPlayer.Open();
  MediaPlayer.Play();
}

void TArrivalSound::ToolButton5Click() {
  // The toggle has already changed here: down means just muted.
  if (Window.SoundToggleDown()) {
    Window.ShowSoundButton(SlotSoundOff, SoundOffHint);
  } else {
    Window.ShowSoundButton(SlotSoundOn, SoundOnHint);
  }
}
