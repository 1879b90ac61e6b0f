#include "NameService.h"

#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>

#include <QHostAddress>

namespace {

// The resolver of the calling thread answers with one try of a second per name server while
// this lives. The resolver takes a thread's state that the program changed as it stands
// (the configuration is read afresh first), and the state is put back afterwards.
class TOneQuickTryPerServer {
 public:
  TOneQuickTryPerServer() {
    Bounded = res_init() == 0;
    if (!Bounded) return;
    Retrans = _res.retrans;
    Retry = _res.retry;
    _res.retrans = 1;
    _res.retry = 1;
  }
  ~TOneQuickTryPerServer() {
    if (!Bounded) return;
    _res.retrans = Retrans;
    _res.retry = Retry;
  }
  TOneQuickTryPerServer(const TOneQuickTryPerServer&) = delete;
  TOneQuickTryPerServer& operator=(const TOneQuickTryPerServer&) = delete;

 private:
  bool Bounded = false;
  int Retrans = 0;
  int Retry = 0;
};

}  // namespace

QByteArray ReverseLookup(const QString& dottedAddress) {
  QHostAddress address(dottedAddress);
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);
  if (!isIpv4) return {};
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = htonl(ipv4);
  char name[NI_MAXHOST] = {};
  const TOneQuickTryPerServer bound;
  const int result = getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress),
                                 sizeof socketAddress, name, sizeof name, nullptr, 0, NI_NAMEREQD);
  if (result != 0) return {};
  return QByteArray(name);
}
