#pragma once

#include <QByteArray>
#include <QString>

// Looks the IPv4 address up in the name service and waits for the answer. Empty when the
// address has no name. It holds the calling thread (the window), so each name server gets
// one try of a second, not the resolver's two tries of five seconds; the bound is this
// thread's and this lookup's alone: other lookups (connecting to a host by name, which runs
// without holding the window) keep the resolver's own figures.
QByteArray ReverseLookup(const QString& dottedAddress);
