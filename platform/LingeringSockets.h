#pragma once

class QTcpSocket;

// Sockets shut with bytes still to hand to the network: each gets a while to hand them
// over, with the event loop running, and is reset when it cannot, so that its peer sees the
// loss.

// Takes the socket, no longer anyone's, and lets it hand over what it holds; it deletes
// itself once it has, or is reset after 10 seconds.
void LetLinger(QTcpSocket* socket);

// Gives the lingering sockets at most this long together, with the event loop running, to
// hand their bytes to the network; those that cannot are reset.
void FinishShutConnections(int milliseconds);

// The floor under every way the program ends, SIGKILL too: while the socket holds bytes the
// network has not taken, closing it resets the connection (SO_LINGER 0), so that its peer
// never sees an orderly end after a loss; once they are all taken, a close is orderly again.
// Called after every write to the socket (null: none, it has gone); it follows the socket's
// writes from then on.
void ResetOnCloseWhileBytesQueued(QTcpSocket* socket);
