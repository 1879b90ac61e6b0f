#include "ConversationLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "CodePage.h"
#include "ErrorBox.h"
#include "RegularFile.h"

namespace {

// The log stays in the program's folder: a separator in the name would lead it into
// another one, and control characters have no place in a file name.
bool CanBeFileName(const QString& name) {
  for (const QChar ch : name) {
    if (ch.unicode() < 0x20 || ch == '/' || ch == '\\') return false;
  }
  return true;
}

[[noreturn]] void RaiseCannotCreate(const QString& path) {
  // The error's text is a C string: a byte 0 of the name would end it there.
  QString shown = QDir::toNativeSeparators(path);
  shown.replace(QChar(0), QStringLiteral("\\0"));
  RaiseError(QStringLiteral("Cannot create file %1").arg(shown));
}

[[noreturn]] void RaiseWriteError() {
  RaiseError(QStringLiteral("Stream write error"));
}

// The page cache takes writes of up to this size at the disk's pace; one write of a burst of
// several megabytes spends most of its time having the cache find pages for it
// (bench_ConversationLog's BM_RawBurst measures the sizes).
constexpr qsizetype WritePiece = qsizetype(1) << 20;

void WriteAll(int file, QByteArrayView bytes) {
  for (qsizetype at = 0; at < bytes.size();) {
    const ssize_t written =
        ::write(file, bytes.data() + at, size_t(std::min(WritePiece, bytes.size() - at)));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) RaiseWriteError();
    at += written;
  }
}

TConversationLog::TFileStamp StampOf(const struct stat& status) {
  return {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino),
          static_cast<qint64>(status.st_size), static_cast<qint64>(status.st_mtim.tv_sec),
          static_cast<qint64>(status.st_mtim.tv_nsec)};
}

// The stamp of whatever file the path names now; none when there is none.
std::optional<TConversationLog::TFileStamp> StampOfPath(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
  return StampOf(status);
}

// The stamp of the open file itself, whatever its path names by now.
std::optional<TConversationLog::TFileStamp> StampOfOpenFile(int file) {
  struct stat status {};
  if (::fstat(file, &status) != 0) return std::nullopt;
  return StampOf(status);
}

// Opens the log empty, for appending, when the path names a regular file or nothing (then it
// is created); -1 otherwise. A pipe would wait for a reader and a device may take bytes for
// ever; the file is emptied only once it is known to be regular.
int OpenLogFile(const QString& path) {
  const int descriptor = OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (descriptor >= 0 && ::ftruncate(descriptor, 0) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

TConversationLog::TConversationLog(QString directory) : Directory(std::move(directory)) {}

TConversationLog::~TConversationLog() {
  CloseFile();
}

// Joined by hand: QDir would take a name that begins with ":" for a resource path of its own.
QString TConversationLog::PathFor(const QByteArray& thisName) const {
  return Directory + QLatin1Char('/') + FromCodePage(thisName) + QStringLiteral(".txt");
}

void TConversationLog::Write(const QByteArray& thisName, const QByteArray& conversation,
                             qint64 before) {
  const QString path = PathFor(thisName);
  if (!CanBeFileName(FromCodePage(thisName))) RaiseCannotCreate(path);
  // Any change by someone else (a new file, other bytes, another length) moves the stamp,
  // as far as the file system's clock can tell.
  // The stamp of the path is that of the file kept open only while it is that very file.
  const qint64 fileEnd = Written ? WrittenFrom + Written->Size : 0;
  const bool fileHoldsLastWrite = path == WrittenPath && Written && fileEnd >= before &&
                                  fileEnd - before <= conversation.size() &&
                                  StampOfPath(path) == Written;
  const qint64 written = fileHoldsLastWrite ? fileEnd - before : 0;
  if (!fileHoldsLastWrite) WrittenFrom = before;
  // Until this write has succeeded nobody knows what the file holds.
  WrittenPath = path;
  Written.reset();
  if (!fileHoldsLastWrite) Reopen(path);
  // The new bytes go out from where they are: a copy of a burst would cost as much again.
  WriteAll(File, QByteArrayView(conversation).sliced(written));
  Written = StampOfOpenFile(File);
}

void TConversationLog::Reopen(const QString& path) {
  CloseFile();
  File = OpenLogFile(path);
  if (File < 0) RaiseCannotCreate(path);
}

void TConversationLog::CloseFile() {
  if (File >= 0) ::close(std::exchange(File, -1));
}
