#pragma once

#include <QByteArray>
#include <QString>

#include "ChatWindow.h"
#include "Sockets.h"
#include "UserStrings.h"

// The connection state of the main window and every operation and socket event that
// changes it: the connect/disconnect button, the one-click connection to the friend's
// computer, the listen toggle, and the handlers of both sockets.
//
// Connected is true while any link is up, ServerSide while the listener holds an accepted
// connection; whenever a link ends they are worked out again from the links that remain,
// and panel 0 names the peer that lines now go to.
class TConnectionControl {
 public:
  // The friend's host is read from the strings at every use.
  TConnectionControl(TChatWindow& window, const TUserStrings& strings);

  TClientSocket ClientSocket;
  TServerSocket ServerSocket;
  bool Connected = false;
  bool ServerSide = false;

  // With a connection up, ends every connection (outgoing and accepted) and keeps
  // listening; otherwise asks for a computer and connects to it.
  void FileConnectItemClick();
  // Connects to the friend's host (FavIP), asking for the settings first when it is empty.
  void ToolButton3Click();
  // Opens or closes the listener as the listen toggle says.
  void ToolButton8Click();
  void Name1Click();
  // Exit: the listener with its connections, then the outgoing connection.
  void CloseSockets();
  // Gives each socket its port; both must be closed.
  void SetPorts(qint32 serverPort, qint32 clientPort);
  // A new port for both sockets: drops a connection, closes both sockets, gives both the
  // port and applies the listen toggle again, so the listener reopens on it in Listening mode.
  void ChangePort(qint32 port);

  // The connection that typed lines go to: the oldest accepted one while ServerSide, else
  // the outgoing one. Null when that link is not up.
  TSocketConnection* SendingConnection() const;

  // The socket events; the messaging core binds them. ClientSocketError writes the error
  // into panel 0 and takes every error but a failed send of a link that died with lines the
  // peer never got, which the socket layer's box then tells.
  void ClientSocketConnect(TSocketConnection& socket);
  void ClientSocketDisconnect(TSocketConnection& socket);
  void ClientSocketError(TSocketConnection& socket, TErrorEvent errorEvent, int& errorCode);
  void ServerSocketClientConnect(TSocketConnection& socket);
  void ServerSocketAccept(TSocketConnection& socket);
  void ServerSocketClientDisconnect(TSocketConnection& socket);

 private:
  // Connected, ServerSide and panel 0 after a link has ended.
  void FollowRemainingLinks();
  void OpenClientSocket(const QByteArray& host);

  TChatWindow& Window;
  const TUserStrings& Strings;
  // The outgoing connection's peer name, looked up once when it connected.
  QByteArray ClientPeerName;
};
