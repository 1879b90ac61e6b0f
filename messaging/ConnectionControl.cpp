/*
 * Turns button clicks and socket events into the state of one outgoing link and any accepted ones,
 * and into the text of the status panels. Clicks open or close sockets, the connect handlers raise
 * the flags, and a link's end has both flags derived afresh from the sockets. SendingConnection
 * reads ServerSide, so an accepted link takes precedence over the outgoing one.
 */
#include "ConnectionControl.h"

#include "CodePage.h"

namespace {

const QString ConnectedToText = QStringLiteral("Connected to: ");
const QString ErrorConnectingText = QStringLiteral("Error connecting to : ");
const QString ListeningText = QStringLiteral("Listening...");

}  // namespace

TConnectionControl::TConnectionControl(TChatWindow& window, const TUserStrings& strings)
    : Window(window), Strings(strings) {}

void TConnectionControl::FileConnectItemClick() {
  if (Connected) {
    ClientSocket.Close();
    ServerSocket.CloseConnections();
    Window.SetPanelText(TStatusPanel::Connection, NotConnectedText);
    return;
  }
  if (const std::optional<QByteArray> computer = Window.AskComputerToConnect()) {
    OpenClientSocket(*computer);
  }
  Window.FocusInput();
}

void TConnectionControl::ToolButton3Click() {
  if (Strings.FavIP.isEmpty()) Name1Click();
  // FavIP is tested again because the modal dialog may have filled it: a host entered there is
  // connected to at once, and one still empty opens nothing.
  if (!Strings.FavIP.isEmpty()) OpenClientSocket(Strings.FavIP);
  Window.FocusInput();
}

void TConnectionControl::ToolButton8Click() {
  if (Window.ListenToggleDown()) {
    ClientSocket.Close();
    // A listener that is already active is left as it is, together with the connections it has
    // accepted.
    if (!ServerSocket.Active()) ServerSocket.Open();
    Window.SetPanelText(TStatusPanel::Listening, ListeningText);
  } else if (ServerSocket.Active()) {
    ServerSocket.Close();
  }
}

void TConnectionControl::Name1Click() {
  Window.ShowSettingsDialog();
}

void TConnectionControl::CloseSockets() {
  ServerSocket.Close();
  ClientSocket.Close();
}

void TConnectionControl::SetPorts(qint32 serverPort, qint32 clientPort) {
  ServerSocket.SetPort(serverPort);
  ClientSocket.SetPort(clientPort);
}

// A socket refuses a new port while it is active, so both are closed first.
void TConnectionControl::ChangePort(qint32 port) {
  // Without a connection the same click would ask for a computer to connect to, hence the test.
  if (Connected) FileConnectItemClick();
  ClientSocket.Close();
  ServerSocket.Close();
  SetPorts(port, port);
  ToolButton8Click();
}

TSocketConnection* TConnectionControl::SendingConnection() const {
  if (ServerSide) {
    const auto& accepted = ServerSocket.Connections();
    return accepted.empty() ? nullptr : accepted.front();
  }
  return ClientSocket.Active() ? ClientSocket.Connection() : nullptr;
}

void TConnectionControl::OpenClientSocket(const QByteArray& host) {
  ClientSocket.SetHost(host);
  ClientSocket.Open();
}

void TConnectionControl::ClientSocketConnect(TSocketConnection& socket) {
  ClientPeerName = socket.RemoteHost();
  Window.SetPanelText(TStatusPanel::Connection, ConnectedToText + FromCodePage(ClientPeerName));
  Connected = true;
}

void TConnectionControl::ClientSocketDisconnect(TSocketConnection&) {
  FollowRemainingLinks();
}

void TConnectionControl::ClientSocketError(TSocketConnection& socket, TErrorEvent errorEvent,
                                           int& errorCode) {
  Window.SetPanelText(TStatusPanel::Connection,
                      ErrorConnectingText + FromCodePage(ClientSocket.Host()));
  // Lines typed into a link that died before the peer got them are not taken for sent: the
  // socket layer's box says the send failed.
  const bool linesLost = errorEvent == TErrorEvent::Send && socket.DiedWithBytesUnacknowledged();
  // Zero marks the error as dealt with, leaving only the panel's text. A failed send with bytes
  // unacknowledged keeps its code; a failed connect, or a send whose bytes were all acknowledged,
  // has it cleared.
  if (!linesLost) errorCode = 0;
}

void TConnectionControl::ServerSocketClientConnect(TSocketConnection&) {
  Connected = true;
}

void TConnectionControl::ServerSocketAccept(TSocketConnection& socket) {
  ServerSide = true;
  Connected = true;
  Window.SetPanelText(TStatusPanel::Connection, ConnectedToText + socket.RemoteAddress());
}

void TConnectionControl::ServerSocketClientDisconnect(TSocketConnection&) {
  FollowRemainingLinks();
}

void TConnectionControl::FollowRemainingLinks() {
  // ServerSide comes first because Connected builds on it. With one accepted link and an active
  // outgoing one, the accepted link's end gives ServerSide false and Connected true, and the panel
  // returns to ClientPeerName.
  ServerSide = !ServerSocket.Connections().empty();
  Connected = ServerSide || ClientSocket.Active();
  if (!Connected) {
    Window.SetPanelText(TStatusPanel::Connection, NotConnectedText);
  } else if (ServerSide) {
    Window.SetPanelText(TStatusPanel::Connection,
                        ConnectedToText + ServerSocket.Connections().front()->RemoteAddress());
  } else {
    Window.SetPanelText(TStatusPanel::Connection, ConnectedToText + FromCodePage(ClientPeerName));
  }
}
