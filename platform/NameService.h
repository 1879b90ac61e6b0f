#pragma once

#include <QByteArray>
#include <QString>

// Looks the IPv4 address up in the name service and waits for the answer. Empty when the
// address has no name.
QByteArray ReverseLookup(const QString& dottedAddress);

// Bounds each query of the name service to one try of a second per name server, so that one
// that does not answer holds a lookup (and the window, for the reverse one) that long, not
// the resolver's two tries of five seconds. To be called at start, before any thread runs or
// anything is looked up.
void BoundNameLookups();
