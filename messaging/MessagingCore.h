#pragma once

#include <QString>
#include <QTimer>

#include "ArrivalSound.h"
#include "ChatWindow.h"
#include "ConnectionControl.h"
#include "MessageExchange.h"
#include "PeriodicTick.h"

// The messaging core of one running copy: the connection control, the arrival sound, the
// message exchange and the periodic tick, with every socket event bound to its handler here, in one
// place. The main window holds one; the tests build the very same object over a plain window.
class TMessagingCore {
 public:
  // The conversation log is written into the folder given.
  TMessagingCore(TChatWindow& window, const QString& logDirectory);

  TConnectionControl Control;
  TArrivalSound Sound;
  TMessageExchange Exchange;
  TPeriodicTick Tick;

  // Starts the 200 ms timer that drives the tick; no tick runs before the event loop does.
  void StartTimer();
  const QTimer& Timer() const { return TickTimer; }

 private:
  void BindSocketEvents();

  QTimer TickTimer;
};
