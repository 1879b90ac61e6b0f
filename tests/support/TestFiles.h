#pragma once

// Helpers shared by the tests that read and write real files.

#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <csignal>

// Fails the running test when the file cannot be written whole, and tells whether it was, for
// helpers that cannot return at a failed QVERIFY.
inline bool WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  if (!QTest::qVerify(file.open(QIODevice::WriteOnly), "file.open(QIODevice::WriteOnly)",
                      qPrintable(path), __FILE__, __LINE__)) {
    return false;
  }
  return QTest::qCompare(file.write(content), content.size(), "file.write(content)",
                         "content.size()", __FILE__, __LINE__);
}

// The file's bytes; empty when it cannot be read.
inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Keeps the files this process writes at most `bytes` long while it lives, so that a write
// fails part way through even for root, who is not stopped by permission bits.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &Saved);
    rlimit limited = Saved;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Saved); }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit Saved{};
};
