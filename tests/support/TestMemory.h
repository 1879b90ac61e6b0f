#pragma once

// What this process holds in memory, as the system counts it.

#include <QFile>
#include <QList>
#include <QtGlobal>

// Resident memory (VmRSS, which counts mapped file pages too), in bytes; -1 when unknown.
inline qint64 ResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("VmRSS:")) continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 1024 : -1;
  }
  return -1;
}
