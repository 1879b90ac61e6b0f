#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>

#include "ArrivalSound.h"
#include "ChatWindow.h"
#include "ConnectionControl.h"
#include "MessageExchange.h"
#include "PeriodicTick.h"
#include "UserStrings.h"

// The messaging core of one running copy: the connection control, the arrival sound, the
// message exchange and the periodic tick, with every socket event bound to its handler here, in one
// place. The main window holds one; the tests build the very same object over a plain window.
// Its parts are its own: callers use the operations below, and tests reach the parts and
// their state through PartsForTests.
class TMessagingCore {
 public:
  // The conversation log is written into the folder given.
  TMessagingCore(TChatWindow& window, const QString& logDirectory);

  // The toolbar's buttons and the input line.
  void FileConnectItemClick() { Control.FileConnectItemClick(); }
  void ToolButton3Click() { Control.ToolButton3Click(); }
  void ToolButton8Click() { Control.ToolButton8Click(); }
  void ToolButton5Click() { Sound.ToolButton5Click(); }
  void Memo1KeyDown(int key) { Exchange.Memo1KeyDown(key); }
  // Exit: closes the listener with its connections, then the outgoing connection.
  void CloseSockets() { Control.CloseSockets(); }
  // Plays the arrival sound once, muted or not.
  void Testsound() { Sound.Testsound(); }

  // The ports: both sockets closed, as at start-up; or a port change, which drops a
  // connection and applies the listen toggle again.
  void SetPorts(qint32 serverPort, qint32 clientPort) { Control.SetPorts(serverPort, clientPort); }
  void ChangePort(qint32 port) { Control.ChangePort(port); }
  // The listener's port as given (at start, or by the last port change); given 0, it listens
  // on a port the system picks.
  qint32 PortInUse() const { return Control.ServerSocket.Port(); }

  // The user's strings, read by the parts at every use.
  TUserStrings& UserStrings() { return Strings; }
  const TUserStrings& UserStrings() const { return Strings; }

  // The whole conversation, each line ended by CR LF.
  const QByteArray& Conversation() const { return Exchange.Conversation(); }

  // Set by the main window's creation; the first tick clears it.
  void SetFirstTick() { Tick.FirstTick = true; }
  // Starts the 200 ms timer that drives the tick; no tick runs before the event loop does.
  void StartTimer();

  // The parts, the window they were given and the tick's timer, for tests that drive or watch
  // them directly: the connection state is the connection control's, a tick run at once is
  // Tick.TimerTimer().
  struct TParts {
    TConnectionControl& Control;
    TArrivalSound& Sound;
    TMessageExchange& Exchange;
    TPeriodicTick& Tick;
    TChatWindow& Window;
    QTimer& Timer;
  };
  TParts PartsForTests() { return {Control, Sound, Exchange, Tick, Window, TickTimer}; }

 private:
  void BindSocketEvents();

  TChatWindow& Window;
  // Before the parts, which read them.
  TUserStrings Strings;
  TConnectionControl Control;
  TArrivalSound Sound;
  TMessageExchange Exchange;
  TPeriodicTick Tick;
  QTimer TickTimer;
};
