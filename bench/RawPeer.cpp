// A raw peer of plain system calls, in a process of its own as a peer on another machine would
// be: it connects, writes chat text (words, blanks and line ends) in writes of the size given,
// each as soon as the socket takes it, and then stays connected until the other side closes.
//
// Usage: parlvox_bench_peer <port> <bytes to send> <bytes per write>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ChatText.h"
#include "PlainSocket.h"

namespace {

void SendAll(int socket, const char* bytes, long long size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, bytes, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (sent <= 0) {
      std::perror("send");
      std::exit(1);
    }
    bytes += sent;
    size -= sent;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <port> <bytes> <bytes per write>\n", argv[0]);
    return 2;
  }
  const int socket = ConnectPlainSocket(static_cast<std::uint16_t>(std::atoi(argv[1])));
  if (socket < 0) {
    std::perror("connect");
    return 1;
  }
  const long long total = std::atoll(argv[2]);
  const long long piece = std::atoll(argv[3]);
  if (piece <= 0) return 2;
  // A text whose length is a multiple of the write, so that each write is a slice of it.
  const long long pieces = ((1 << 20) + piece - 1) / piece;
  const std::string text = ChatText(static_cast<std::size_t>(pieces * piece));
  for (long long sent = 0; sent < total; sent += piece) {
    const long long size = std::min(piece, total - sent);
    SendAll(socket, text.data() + sent % static_cast<long long>(text.size()), size);
  }
  char ignored[256];
  while (::recv(socket, ignored, sizeof ignored, 0) > 0) {
  }
  ::close(socket);
  return 0;
}
