#include "PeriodicTick.h"

#include "ApplicationTitle.h"

namespace {

constexpr quint32 MillisPerMinute = 60000;

const QString DisconnectHint = QStringLiteral("Disconnect");
const QString ConnectHint = QStringLiteral("Connect");
const QString ListeningHint = QStringLiteral("Listening. Click to enter 'Do not disturb' mode");
const QString DoNotDisturbHint = QStringLiteral(
    "'Do not disturb' mode. You won't get any messages. Click to enter 'Listening' mode");
const QString ListeningPortText = QStringLiteral("Listening... Port: ");

}  // namespace

TPeriodicTick::TPeriodicTick(TChatWindow& window, TConnectionControl& control)
    : Window(window), Control(control) {}

void TPeriodicTick::TimerTimer() {
  StartMinimised();
  ShowConnectState();
  ShowListenState();
  CountAndDisconnectWhenIdle();
  ScrollTitle();
}

void TPeriodicTick::StartMinimised() {
  if (!FirstTick) return;
  // Cleared whatever the choice is, so choosing it after the first tick does not minimise the
  // window.
  FirstTick = false;
  if (Window.StartMinimizedChecked()) Window.MinimiseApplication();
}

void TPeriodicTick::ShowConnectState() {
  if (Control.Connected) {
    Window.ShowConnectButton(true, SlotConnected, DisconnectHint);
  } else {
    Window.ShowConnectButton(false, SlotGlobe, ConnectHint);
  }
}

void TPeriodicTick::ShowListenState() {
  if (Window.ListenToggleDown()) {
    Window.ShowListenButton(SlotListening, ListeningHint);
    Window.SetPanelText(TStatusPanel::Listening, ListeningPanel(Control.ServerSocket.Port()));
  } else {
    Window.ShowListenButton(SlotDoNotDisturb, DoNotDisturbHint);
    Window.SetPanelText(TStatusPanel::Listening, QString());
  }
}

void TPeriodicTick::CountAndDisconnectWhenIdle() {
  if (Control.Connected) ConnectedMillis += TickMilliseconds;
  // The box is read only while the count can reach its limit.
  if (Control.Connected && ConnectedMillis > IdleLimit(Window.IdleMinutes())) {
    Control.FileConnectItemClick();
    ConnectedMillis = 0;
  }
}

void TPeriodicTick::ScrollTitle() {
  const QByteArray title = TApplicationTitle::Title();
  const QByteArray scrolled = ScrolledTitle(title);
  if (scrolled != title)
    TApplicationTitle::SetTitle(scrolled, TApplicationTitle::TChange::Scrolled);
}

// The panel's text is made anew only when the port has changed, not five times a second.
const QString& TPeriodicTick::ListeningPanel(qint32 port) {
  if (ListeningPanelText.isEmpty() || port != ListeningPanelPort) {
    ListeningPanelPort = port;
    ListeningPanelText = ListeningPortText + QString::number(port);
  }
  return ListeningPanelText;
}

qint64 TPeriodicTick::IdleLimit(qint32 minutes) {
  // The limit is a 32-bit product of the minutes and a minute's milliseconds: minutes beyond
  // 35791 wrap, and the stored settings keep meaning what they meant.
  const auto product = static_cast<qint32>(static_cast<quint32>(minutes) * MillisPerMinute);
  return product;
}

QByteArray TPeriodicTick::ScrolledTitle(const QByteArray& title) {
  if (title == TApplicationTitle::ProgramTitle || title.isEmpty()) return title;
  // "Hello" becomes "elloH" and is back after five ticks. front() needs at least one byte, hence
  // the test for empty above.
  return title.mid(1) + title.front();
}
