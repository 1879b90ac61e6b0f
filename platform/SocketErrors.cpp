/*
 * Turns Qt's socket errors into errno numbers and puts such numbers into message texts; it keeps
 * no state.
 */
#include "SocketErrors.h"

#include <cerrno>
#include <cstring>

QString SocketApiErrorText(int errorNumber, const QString& api) {
  // The number appears both in words and as a figure: on Linux, EADDRINUSE with api "bind" gives
  // "Address already in use (98), on API 'bind'".
  return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
      .arg(QString::fromLocal8Bit(std::strerror(errorNumber)))
      .arg(errorNumber)
      .arg(api);
}

QString AsynchronousErrorText(int errorNumber) {
  return QStringLiteral("Asynchronous socket error %1").arg(errorNumber);
}

int SystemErrorNumber(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
      return ECONNRESET;
    case QAbstractSocket::SocketAccessError:
      return EACCES;
    case QAbstractSocket::SocketResourceError:
      return EMFILE;
    case QAbstractSocket::SocketTimeoutError:
      return ETIMEDOUT;
    case QAbstractSocket::NetworkError:
      return ENETUNREACH;
    case QAbstractSocket::AddressInUseError:
      return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
      return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
      return EOPNOTSUPP;
    // A failed lookup sets no errno, so it borrows the number that TClientSocket also uses for an
    // empty host.
    case QAbstractSocket::HostNotFoundError:
      return EHOSTUNREACH;
    // Never 0, which TClientSocket::ReportError takes as nothing left to raise.
    default:
      return EIO;
  }
}
