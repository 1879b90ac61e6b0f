#pragma once

// How the socket components deliver their events to the handlers bound to them.

#include <QIODevice>
#include <QObject>
#include <utility>

#include "ErrorBox.h"
#include "SocketConnection.h"

// Runs a handler that may be unset, as an event from the event loop: its errors are shown.
template <typename THandler, typename... TArgs>
void Deliver(const THandler& handler, TArgs&&... args) {
  if (!handler) return;
  RunHandler([&] { handler(std::forward<TArgs>(args)...); });
}

// The same, for an event that runs inside a call of the program: its errors end that call.
template <typename THandler, typename... TArgs>
void DeliverInCall(const THandler& handler, TArgs&&... args) {
  if (handler) handler(std::forward<TArgs>(args)...);
}

// A watched connection reads into its own buffer and tells each read (Arrived); what Qt reads
// itself (before the watch, after it) it tells with channelReadyRead. Qt says readyRead only
// once while a read handler runs, so that the texts that arrive while it has a box open would
// come as one when it returns; channelReadyRead comes for every read, also then: each read is
// one received text.
template <typename TContext, typename TSlot>
void ConnectEveryRead(TSocketConnection& connection, TContext* context, TSlot slot) {
  QObject::connect(&connection, &TSocketConnection::Arrived, context, slot);
  QObject::connect(connection.Socket(), &QIODevice::channelReadyRead, context,
                   [slot](int) { slot(); });
}
