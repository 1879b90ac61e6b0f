#pragma once

#include <QAbstractSocket>
#include <QString>

// The texts that the socket layer itself raises or shows, and the system error numbers
// they name.

inline const char* const ActiveSocketChangeError = "Can't change value while socket is active";

// "Windows socket error: <the system's text> (<number>), on API '<api>'": a failed call.
QString SocketApiErrorText(int errorNumber, const QString& api);

// "Asynchronous socket error <number>": an error that an event brought.
QString AsynchronousErrorText(int errorNumber);

// The system error number behind what Qt reports, so that texts name the system's error.
int SystemErrorNumber(QAbstractSocket::SocketError error);
