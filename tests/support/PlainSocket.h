#pragma once

// A peer of plain system calls, for a thread that must not touch Qt's sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// A blocking TCP socket connected to the port on loopback; -1 when nothing accepts.
inline int ConnectPlainSocket(std::uint16_t port) {
  const int plain = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (plain >= 0 &&
      ::connect(plain, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return plain;
  }
  if (plain >= 0) ::close(plain);
  return -1;
}
