#include "ConnectionControl.h"

#include "CodePage.h"

namespace {

const QString NotConnectedText = QStringLiteral("Not connected.");
const QString ConnectedToText = QStringLiteral("Connected to: ");
const QString ErrorConnectingText = QStringLiteral("Error connecting to : ");
const QString ListeningText = QStringLiteral("Listening...");

constexpr int ConnectionPanel = 0;
constexpr int ListeningPanel = 1;

}  // namespace

TConnectionControl::TConnectionControl(TChatWindow& window) : Window(window) {
  ClientSocket.OnConnect = [this](TSocketConnection& socket) { ClientSocketConnect(socket); };
  ClientSocket.OnDisconnect = [this](TSocketConnection& socket) { ClientSocketDisconnect(socket); };
  ClientSocket.OnError = [this](TSocketConnection& socket, TErrorEvent errorEvent, int& errorCode) {
    ClientSocketError(socket, errorEvent, errorCode);
  };
  ServerSocket.OnClientConnect = [this](TSocketConnection& socket) {
    ServerSocketClientConnect(socket);
  };
  ServerSocket.OnAccept = [this](TSocketConnection& socket) { ServerSocketAccept(socket); };
  ServerSocket.OnClientDisconnect = [this](TSocketConnection& socket) {
    ServerSocketClientDisconnect(socket);
  };
}

void TConnectionControl::FileConnectItemClick() {
  if (Connected) {
    ClientSocket.Close();
    ServerSocket.CloseConnections();
    Window.SetPanelText(ConnectionPanel, NotConnectedText);
    return;
  }
  if (const std::optional<QByteArray> computer = Window.AskComputerToConnect()) {
    OpenClientSocket(*computer);
  }
  Window.FocusInput();
}

void TConnectionControl::ToolButton3Click() {
  if (FavIP.isEmpty()) Name1Click();
  if (!FavIP.isEmpty()) OpenClientSocket(FavIP);
  Window.FocusInput();
}

void TConnectionControl::ToolButton8Click() {
  if (Window.ListenToggleDown()) {
    ClientSocket.Close();
    if (!ServerSocket.Active()) ServerSocket.Open();
    Window.SetPanelText(ListeningPanel, ListeningText);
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
  Window.SetPanelText(ConnectionPanel, ConnectedToText + FromCodePage(ClientPeerName));
  Connected = true;
}

void TConnectionControl::ClientSocketDisconnect(TSocketConnection&) {
  FollowRemainingLinks();
}

void TConnectionControl::ClientSocketError(TSocketConnection&, TErrorEvent, int& errorCode) {
  Window.SetPanelText(ConnectionPanel, ErrorConnectingText + FromCodePage(ClientSocket.Host()));
  errorCode = 0;
}

void TConnectionControl::ServerSocketClientConnect(TSocketConnection&) {
  Connected = true;
}

void TConnectionControl::ServerSocketAccept(TSocketConnection& socket) {
  ServerSide = true;
  Connected = true;
  Window.SetPanelText(ConnectionPanel, ConnectedToText + socket.RemoteAddress());
}

void TConnectionControl::ServerSocketClientDisconnect(TSocketConnection&) {
  FollowRemainingLinks();
}

void TConnectionControl::FollowRemainingLinks() {
  ServerSide = !ServerSocket.Connections().empty();
  Connected = ServerSide || ClientSocket.Active();
  if (!Connected) {
    Window.SetPanelText(ConnectionPanel, NotConnectedText);
  } else if (ServerSide) {
    Window.SetPanelText(ConnectionPanel,
                        ConnectedToText + ServerSocket.Connections().front()->RemoteAddress());
  } else {
    Window.SetPanelText(ConnectionPanel, ConnectedToText + FromCodePage(ClientPeerName));
  }
}
