#include "MessageExchange.h"

#include <algorithm>

#include "ApplicationTitle.h"
#include "ErrorBox.h"
#include "ModalSeam.h"

namespace {

// The gap between the end of a scrolling title and its next beginning.
const QByteArray TitleGap = "    ";

// Makes room for `more` bytes at the end, doubling the block. Qt's own append moves the bytes
// to a new block whenever it grows; growing the block itself lets the allocator move pages
// instead, which took a 100 MB burst from three copies of itself to none.
void ReserveAtEnd(QByteArray& bytes, qsizetype more) {
  if (bytes.capacity() - bytes.size() >= more) return;
  bytes.reserve(std::max(2 * bytes.capacity(), bytes.size() + more));
}

}  // namespace

TMessageExchange::TMessageExchange(TChatWindow& window, TConnectionControl& control,
                                   TArrivalSound& sound, QString logDirectory)
    : Window(window), Control(control), Sound(sound), ConversationLog(std::move(logDirectory)) {}

void TMessageExchange::Memo1KeyDown(int key) {
  if (key != EnterKey) return;
  const QByteArray message = ThisName + ": " + Window.InputText();
  if (!Control.Connected) {
    TModalSeam::ShowBox({TBoxIcon::Warning, QStringLiteral("Warning"),
                         QStringLiteral("Message not sent, no connection!")});
  }
  SendToPeer(message);
  AddLine(message);
  LogIfChecked();
  Window.ClearInput();
}

void TMessageExchange::SendToPeer(const QByteArray& message) {
  TSocketConnection* connection = Control.SendingConnection();
  if (connection) {
    connection->SendText(message);
  } else if (Control.ServerSide) {
    // Lines go to the listener's oldest connection, and it has gone.
    RaiseError(QStringLiteral("Message not sent, the connection has closed"));
  }
}

void TMessageExchange::Receive(TSocketConnection& socket) {
  TakeText(socket.ReceiveText());
}

void TMessageExchange::TakeText(QByteArray text) {
  // A byte 0 ends the text for the view and the title.
  if (const qsizetype end = text.indexOf('\0'); end >= 0) text.truncate(end);
  // The title holds no more than its length: a text of megabytes is not copied whole for it.
  const QByteArray titled = text.first(std::min(text.size(), TApplicationTitle::MaxLength));
  TApplicationTitle::SetTitle(titled + TitleGap);
  Window.DrawAttention(titled);
  AddLine(text);
  LogIfChecked();
  Sound.SoundStep();
}

void TMessageExchange::AddLine(const QByteArray& line) {
  ReserveAtEnd(ConversationText, line.size() + 2);
  ConversationText += line;
  ConversationText += "\r\n";
  Window.ShowLine(line);
}

void TMessageExchange::LogIfChecked() {
  if (Window.LogChecked()) ConversationLog.Write(ThisName, ConversationText);
}
