#pragma once

// The connection panel's texts as the user reads them, spelled here and not taken from the
// program, so that a changed text fails the tests.

#include <QString>

inline const QString NotConnected = QStringLiteral("Not connected.");

inline QString ConnectedTo(const QString& peer) {
  return QStringLiteral("Connected to: ") + peer;
}
