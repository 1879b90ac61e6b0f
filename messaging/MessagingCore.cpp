#include "MessagingCore.h"

#include "ErrorBox.h"

TMessagingCore::TMessagingCore(TChatWindow& window, const QString& logDirectory)
    : Window(window),
      Control(window, Strings),
      Sound(window, Strings),
      Exchange(window, Control, Sound, Strings, logDirectory),
      Tick(window, Control) {
  BindSocketEvents();
  TickTimer.setInterval(TPeriodicTick::TickMilliseconds);
  QObject::connect(&TickTimer, &QTimer::timeout, [this] {
    // Whatever read old parts of the conversation since (the view, a copy, the log) leaves
    // none of it resident for longer than a tick.
    Exchange.DropReadPages();
    RunHandler([this] { Tick.TimerTimer(); });
  });
}

void TMessagingCore::StartTimer() {
  TickTimer.start();
}

void TMessagingCore::BindSocketEvents() {
  TClientSocket& client = Control.ClientSocket;
  client.OnConnect = [this](TSocketConnection& socket) { Control.ClientSocketConnect(socket); };
  client.OnDisconnect = [this](TSocketConnection& socket) {
    Control.ClientSocketDisconnect(socket);
  };
  // errorCode is passed on by reference, so the zero that Control stores reaches the socket's own
  // variable.
  client.OnError = [this](TSocketConnection& socket, TErrorEvent event, int& errorCode) {
    Control.ClientSocketError(socket, event, errorCode);
  };
  client.OnRead = [this](TSocketConnection& socket) { Exchange.ClientSocketRead(socket); };

  TServerSocket& server = Control.ServerSocket;
  server.OnClientConnect = [this](TSocketConnection& socket) {
    Control.ServerSocketClientConnect(socket);
  };
  server.OnAccept = [this](TSocketConnection& socket) { Control.ServerSocketAccept(socket); };
  server.OnClientDisconnect = [this](TSocketConnection& socket) {
    Control.ServerSocketClientDisconnect(socket);
  };
  server.OnClientRead = [this](TSocketConnection& socket) {
    Exchange.ServerSocketClientRead(socket);
  };
}
