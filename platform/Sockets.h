#pragma once

// Non-blocking TCP socket components over Qt Network, with the event contract that the
// connection control of the main window is written against:
//
// - Events caused by the network arrive one at a time from the event loop; events caused by
//   a call of the program (a close, an open with an empty host) run inside that call.
// - Every read from the network is one read event, also while a handler of the same
//   connection has a box open; bytes that came before the connection ended are still read.
// - Each event from the event loop runs inside RunHandler, so an error raised by a handler
//   ends that handler and is shown in the standard error box.
// - Sending never drops bytes: what the network does not take at once is written as soon as
//   it can be.
// - A connection that breaks (a reset by the peer) reports its error and then ends like a
//   closed one. Qt reads a reset as the end of the stream, so the socket's pending error is
//   taken when its notification comes, before Qt reads.
// - A peer that vanishes (no close, no reset) breaks the connection too, with ETIMEDOUT, by
//   TCP's own keepalive and user timeout (TLinkWatchFigures, SocketConnection.h); when bytes
//   sent on it were never acknowledged, the break is reported as a failed send.
//
// The parts: one connection (SocketConnection.h), the outgoing socket (ClientSocket.h), the
// listener with its reserve of descriptors (ServerSocket.h), the texts of socket errors
// (SocketErrors.h), the name service (NameService.h), and the sockets that still hand over
// their last bytes after they were shut (LingeringSockets.h).

#include "ClientSocket.h"
#include "LingeringSockets.h"
#include "NameService.h"
#include "ServerSocket.h"
#include "SocketConnection.h"
#include "SocketErrors.h"
