#pragma once

// What this process holds in memory, as the system counts it. A test that includes this is a
// test of one executable that measures its memory.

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

#ifdef __SANITIZE_ADDRESS__
// Freed blocks wait in the sanitizer's quarantine (256 MB by default) before they are reused:
// resident memory is measured here, so the quarantine is kept small.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}
#endif
