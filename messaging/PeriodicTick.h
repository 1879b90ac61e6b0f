#pragma once

#include <QByteArray>
#include <QString>

#include "ChatWindow.h"
#include "ConnectionControl.h"

// The work of the main window's 200 ms timer, in one pass: the start-minimised choice at
// the first tick, the connect and listen buttons and the listening panel following the
// state, the idle disconnect after the configured minutes of connected time, and the
// application title scrolling one character to the left.
class TPeriodicTick {
 public:
  // The timer's interval, and the connected time that each tick counts.
  static constexpr int TickMilliseconds = 200;

  TPeriodicTick(TChatWindow& window, TConnectionControl& control);

  // Set when the main window is created; the first tick clears it.
  bool FirstTick = false;
  // Connected time, 200 for every tick that finds a link up; summed over all connections
  // and back to 0 only after an idle disconnect.
  qint64 ConnectedMillis = 0;

  void TimerTimer();

  // The idle limit in milliseconds: the idle box's minutes times 60000, formed in 32 bits
  // and then widened.
  static qint64 IdleLimit(qint32 minutes);
  // The title turned one character to the left; "Parlvox" alone stays as it is.
  static QByteArray ScrolledTitle(const QByteArray& title);

 private:
  void StartMinimised();
  void ShowConnectState();
  void ShowListenState();
  void CountAndDisconnectWhenIdle();
  void ScrollTitle();
  const QString& ListeningPanel(qint32 port);

  TChatWindow& Window;
  TConnectionControl& Control;
  qint32 ListeningPanelPort = 0;
  QString ListeningPanelText;
};
