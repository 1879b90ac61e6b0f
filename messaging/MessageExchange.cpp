#include "MessageExchange.h"

#include <algorithm>

#include "ApplicationTitle.h"
#include "ErrorBox.h"
#include "ModalSeam.h"

namespace {

// The gap between the end of a scrolling title and its next beginning.
const QByteArray TitleGap = "    ";

}  // namespace

TMessageExchange::TMessageExchange(TChatWindow& window, TConnectionControl& control,
                                   TArrivalSound& sound, const TUserStrings& strings,
                                   const QString& logDirectory)
    : Window(window),
      Control(control),
      Sound(sound),
      Strings(strings),
      ConversationLog(logDirectory),
      Store(logDirectory) {}

void TMessageExchange::Memo1KeyDown(int key) {
  if (key != EnterKey) return;
  const QByteArray message = Strings.ThisName + ": " + Window.InputText();
  if (!Control.Connected) {
    TModalSeam::ShowBox({TBoxIcon::Warning, QStringLiteral("Warning"),
                         QStringLiteral("Message not sent, no connection!")});
  }
  SendToPeer(message);
  AddLine(message);
  LogIfChecked();
  Window.ClearInput();
  TellWhereTheConversationWent();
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
  // A byte 0 ends the text for the view and the title. The pass that finds it finds the line
  // breaks too, while the bytes are fresh from the socket: the view takes them from there.
  if (const qsizetype kept = ReceivedBreaks.Scan(text); kept < text.size()) text.truncate(kept);
  // The title holds no more than its length: a text of megabytes is not copied whole for it.
  const QByteArray titled = text.first(std::min(text.size(), TApplicationTitle::MaxLength));
  TApplicationTitle::SetTitle(titled + TitleGap);
  Window.DrawAttention(titled);
  AddLine(text, &ReceivedBreaks);
  LogIfChecked();
  Sound.SoundStep();
  TellWhereTheConversationWent();
}

void TMessageExchange::AddLine(const QByteArray& line, const TReceivedBreaks* breaks) {
  Store.AppendLine(line);
  if (Store.TakeCut()) Window.ShowConversationAgain();
  // The line and its CR LF end the conversation, wherever its start went.
  const qint64 from = Store.Bytes().size() - line.size() - TConversationStore::LineEnd.size();
  Window.ConversationGrew(breaks ? breaks->At(from) : TBreakPlaces{});
}

// The line is kept, shown and logged either way; the user learns where the conversation went,
// and what of it left, once, when the rest of the line's handling is done. An error of the log
// comes first: the notice waits for the next line then.
void TMessageExchange::TellWhereTheConversationWent() {
  if (const QString notice = Store.TakeNotice(); !notice.isEmpty()) RaiseError(notice);
}

void TMessageExchange::LogIfChecked() {
  if (Window.LogChecked()) ConversationLog.Write(Strings.ThisName, Store.Bytes(), Store.CutBytes());
}
