#pragma once

#include <QByteArray>
#include <QString>

#include "ArrivalSound.h"
#include "ChatWindow.h"
#include "ConnectionControl.h"
#include "ConversationLog.h"
#include "ConversationStore.h"
#include "UserStrings.h"

// The key code of Enter, whichever Enter key and modifiers.
inline constexpr int EnterKey = 13;

// Sending typed lines, receiving texts, the conversation and its log.
//
// Wire format: a message is the bytes of the sender's name, ": " and the typed line, with
// no terminator, length or framing. A receiver takes all bytes waiting on a connection at
// one read notification as one received text.
class TMessageExchange {
 public:
  // The user's display name (ThisName) is read from the strings at every use.
  TMessageExchange(TChatWindow& window, TConnectionControl& control, TArrivalSound& sound,
                   const TUserStrings& strings, const QString& logDirectory);

  // A key pressed in the input line: Enter sends the line.
  void Memo1KeyDown(int key);
  // The read events of the outgoing socket and of every connection the listener accepted:
  // each is one arrival.
  void ClientSocketRead(TSocketConnection& socket) { Receive(socket); }
  void ServerSocketClientRead(TSocketConnection& socket) { Receive(socket); }
  // One arrival on the connection.
  void Receive(TSocketConnection& socket);
  // What Receive does with the text it read; apart so that it runs without a socket.
  void TakeText(QByteArray text);

  // The whole conversation view: every line shown, each ended by CR LF. The object stays put;
  // its data may move when a line is added.
  const QByteArray& Conversation() const { return Store.Bytes(); }
  // Lets go of the conversation's pages that were read but are not the recent part.
  void DropReadPages() { Store.DropReadPages(); }
  const TConversationLog& Log() const { return ConversationLog; }

 private:
  void SendToPeer(const QByteArray& message);
  void AddLine(const QByteArray& line, const TReceivedBreaks* breaks = nullptr);
  void LogIfChecked();
  void TellWhereTheConversationWent();

  TChatWindow& Window;
  TConnectionControl& Control;
  TArrivalSound& Sound;
  const TUserStrings& Strings;
  TConversationLog ConversationLog;
  TConversationStore Store;
  // The received text's one pass: its byte 0 and its breaks.
  TReceivedBreaks ReceivedBreaks;
};
