/*
 * The reverse lookup blocks its caller, and the limits on that wait reach the resolver through the
 * process environment.
 */
#include "NameService.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QHostAddress>
#include <QtGlobal>

QByteArray ReverseLookup(const QString& dottedAddress) {
  QHostAddress address(dottedAddress);
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);
  if (!isIpv4) return {};
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = htonl(ipv4);
  char name[NI_MAXHOST] = {};
  // NI_NAMEREQD makes a missing name a failure; without it the address digits would come back as
  // the name.
  const int result = getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress),
                                 sizeof socketAddress, name, sizeof name, nullptr, 0, NI_NAMEREQD);
  if (result != 0) return {};
  return QByteArray(name);
}

void BoundNameLookups() {
  // Options later in the list win: the user's own stay, and these bound them.
  QByteArray options = qgetenv("RES_OPTIONS");
  if (!options.isEmpty()) options += ' ';
  // For example, "rotate" becomes "rotate timeout:1 attempts:1".
  qputenv("RES_OPTIONS", options + "timeout:1 attempts:1");
}
