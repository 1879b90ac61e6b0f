#pragma once

#include <QByteArray>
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
// Its parts are its own: callers use the operations below.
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
  qint32 ServerPort() const { return Control.ServerSocket.Port(); }
  qint32 ClientPort() const { return Control.ClientSocket.Port(); }

  // The user's strings, as code-page bytes: display name, friend's host, sound file.
  const QByteArray& ThisName() const { return Exchange.ThisName; }
  void SetThisName(const QByteArray& name) { Exchange.ThisName = name; }
  const QByteArray& FavIP() const { return Control.FavIP; }
  void SetFavIP(const QByteArray& host) { Control.FavIP = host; }
  const QByteArray& NotifySound() const { return Sound.NotifySound; }
  void SetNotifySound(const QByteArray& path) { Sound.NotifySound = path; }

  // The connection state.
  bool Connected() const { return Control.Connected; }
  bool ServerSide() const { return Control.ServerSide; }
  bool Listening() const { return Control.ServerSocket.Active(); }
  bool ConnectedOut() const { return Control.ClientSocket.Active(); }
  // The port actually listened on.
  quint16 ListeningPort() const { return Control.ServerSocket.ListeningPort(); }
  // Where typed lines go; null while that link is not up.
  TSocketConnection* SendingConnection() const { return Control.SendingConnection(); }

  // The whole conversation, each line ended by CR LF.
  const QByteArray& Conversation() const { return Exchange.Conversation(); }

  // Set by the main window's creation; the first tick clears it.
  bool FirstTick() const { return Tick.FirstTick; }
  void SetFirstTick() { Tick.FirstTick = true; }
  // The tick's work, in one pass; the timer runs it, tests may run it directly.
  void TimerTimer() { Tick.TimerTimer(); }
  // Starts the 200 ms timer that drives the tick; no tick runs before the event loop does.
  void StartTimer();
  const QTimer& Timer() const { return TickTimer; }

  // The parts, for the tests of each part alone.
  struct TParts {
    TConnectionControl& Control;
    TArrivalSound& Sound;
    TMessageExchange& Exchange;
    TPeriodicTick& Tick;
  };
  TParts PartsForTests() { return {Control, Sound, Exchange, Tick}; }

 private:
  void BindSocketEvents();

  TConnectionControl Control;
  TArrivalSound Sound;
  TMessageExchange Exchange;
  TPeriodicTick Tick;
  QTimer TickTimer;
};
