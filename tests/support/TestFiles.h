#pragma once

// Helpers shared by the tests that read and write real files.

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <vector>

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

// What may stand where a file is expected, for a _data() table: the name of each kind.
inline QStringList KindsOtherThanFile() {
  return {"pipe", "device", "folder"};
}

// Puts the kind of thing at the path: a named pipe, a link to the endless zero device, or a
// folder. Tells whether it could.
inline bool MakeOtherThanFile(const QString& kind, const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  if (kind == "pipe") return ::mkfifo(encoded.constData(), 0600) == 0;
  if (kind == "device") return QFile::link("/dev/zero", path);
  return QDir().mkdir(path);
}

// Whether the path still holds the kind of thing MakeOtherThanFile put there.
inline bool IsStillOtherThanFile(const QString& kind, const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return false;
  if (kind == "pipe") return S_ISFIFO(status.st_mode);
  if (kind == "device") return S_ISCHR(status.st_mode);
  return S_ISDIR(status.st_mode);
}

// Lowers the soft limit of one of this process's resources while it lives.
class TLoweredLimit {
 public:
  TLoweredLimit(int resource, rlim_t soft) : Resource(resource) {
    getrlimit(Resource, &Saved);
    rlimit lowered = Saved;
    lowered.rlim_cur = soft;
    setrlimit(Resource, &lowered);
  }
  ~TLoweredLimit() { setrlimit(Resource, &Saved); }
  TLoweredLimit(const TLoweredLimit&) = delete;
  TLoweredLimit& operator=(const TLoweredLimit&) = delete;

 private:
  int Resource;
  rlimit Saved{};
};

// Keeps the files this process writes at most `bytes` long while it lives, so that a write
// fails part way through even for root, who is not stopped by permission bits.
class TFileSizeLimit : public TLoweredLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes)
      : TLoweredLimit((std::signal(SIGXFSZ, SIG_IGN), RLIMIT_FSIZE), bytes) {}
};

// While it lives, a process running as root acts as the unprivileged user nobody, so that
// permission bits refuse it what they refuse a user; otherwise it changes nothing. The real
// ids change with the effective ones: QFileInfo's checks go through access(), which asks
// about the real ids. The saved ids stay root's, for the way back.
class TUnprivileged {
 public:
  TUnprivileged() {
    if (geteuid() != 0) return;
    getresuid(&Uids[0], &Uids[1], &Uids[2]);
    getresgid(&Gids[0], &Gids[1], &Gids[2]);
    Groups.resize(std::max(getgroups(0, nullptr), 0));
    Groups.resize(std::max(getgroups(static_cast<int>(Groups.size()), Groups.data()), 0));
    // Root's own groups would still open what belongs to them.
    Dropped = setgroups(0, nullptr) == 0 && setresgid(Nobody, Nobody, -1) == 0 &&
              setresuid(Nobody, Nobody, -1) == 0;
    Changed = true;
  }
  ~TUnprivileged() {
    if (!Changed) return;
    setresuid(Uids[0], Uids[1], Uids[2]);
    setresgid(Gids[0], Gids[1], Gids[2]);
    setgroups(Groups.size(), Groups.data());
  }
  TUnprivileged(const TUnprivileged&) = delete;
  TUnprivileged& operator=(const TUnprivileged&) = delete;

  // Whether permission bits apply to this process now.
  bool InForce() const { return !Changed || Dropped; }

 private:
  static constexpr uid_t Nobody = 65534;
  bool Changed = false;
  bool Dropped = false;
  uid_t Uids[3]{};
  gid_t Gids[3]{};
  std::vector<gid_t> Groups;
};
