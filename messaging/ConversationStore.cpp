#include "ConversationStore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

qsizetype PageSize() {
  static const qsizetype size = sysconf(_SC_PAGESIZE);
  return size;
}

qsizetype PageStart(qsizetype offset) {
  return offset - offset % PageSize();
}

// A file with no name in the folder. Where the file system cannot make one, a named file is
// made and its name removed at once.
int OpenUnlinkedFile(const QString& directory) {
  const QByteArray folder = QFile::encodeName(directory);
  const int file = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file >= 0) return file;
  QByteArray name = folder + "/.conversation-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.constData());
  return named;
}

// Makes room by doubling the block: Qt's own append would move the bytes to a new block at
// every growth.
void ReserveAtEnd(QByteArray& bytes, qsizetype more) {
  if (bytes.capacity() - bytes.size() >= more) return;
  bytes.reserve(std::max(2 * bytes.capacity(), bytes.size() + more));
}

}  // namespace

TConversationStore::TConversationStore(const QString& directory, qsizetype reservation)
    : File(OpenUnlinkedFile(directory)) {
  if (File < 0) return;
  void* mapping =
      ::mmap(nullptr, size_t(reservation), PROT_READ, MAP_SHARED | MAP_NORESERVE, File, 0);
  if (mapping == MAP_FAILED) {
    ::close(File);
    File = -1;
    return;
  }
  Mapping = static_cast<char*>(mapping);
  Reserved = reservation;
}

TConversationStore::~TConversationStore() {
  if (Mapping) ::munmap(Mapping, size_t(Reserved));
  if (File >= 0) ::close(File);
}

void TConversationStore::Append(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  if (!InFile()) return AppendInMemory(bytes);
  const qsizetype start = Text.size();
  if (!WriteAtEnd(bytes)) {
    WriteFault = true;
    MoveToMemory();
    return AppendInMemory(bytes);
  }
  MapAtLeast(start + bytes.size());
  if (!InFile()) return AppendInMemory(bytes);
  Text.setRawData(Mapping, start + bytes.size());
  DropPagesBefore(DroppedTo, RecentStart());
}

bool TConversationStore::TakeWriteFault() {
  return std::exchange(WriteFault, false);
}

void TConversationStore::DropReadPages() {
  if (InFile()) DropPagesBefore(0, RecentStart());
}

// A mapping that no longer holds the file's length moves to a larger one; the old one goes
// with every page it had.
void TConversationStore::MapAtLeast(qsizetype size) {
  if (size <= Reserved) return;
  qsizetype reservation = Reserved;
  while (reservation < size) reservation *= 2;
  void* mapping =
      ::mmap(nullptr, size_t(reservation), PROT_READ, MAP_SHARED | MAP_NORESERVE, File, 0);
  if (mapping == MAP_FAILED) {
    // The bytes are all in the file still: they are read into memory from there.
    MoveToMemory();
    return;
  }
  ::munmap(Mapping, size_t(Reserved));
  Mapping = static_cast<char*>(mapping);
  Reserved = reservation;
  DroppedTo = 0;
}

// All of it or false; what a failed write left in the file beyond the bytes known is never read.
bool TConversationStore::WriteAtEnd(QByteArrayView bytes) {
  qsizetype at = 0;
  while (at < bytes.size()) {
    const ssize_t written =
        ::pwrite(File, bytes.data() + at, size_t(bytes.size() - at), off_t(Text.size() + at));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
  }
  return true;
}

void TConversationStore::AppendInMemory(QByteArrayView bytes) {
  ReserveAtEnd(Text, bytes.size());
  Text.append(bytes);
}

void TConversationStore::MoveToMemory() {
  if (!InFile()) return;
  QByteArray held;
  ReserveAtEnd(held, Text.size());
  held.append(Text.constData(), Text.size());
  Text = std::move(held);
  ::munmap(Mapping, size_t(Reserved));
  ::close(File);
  Mapping = nullptr;
  Reserved = 0;
  File = -1;
}

void TConversationStore::DropPagesBefore(qsizetype from, qsizetype end) {
  if (!InFile() || end <= from) return;
  ::madvise(Mapping + from, size_t(end - from), MADV_DONTNEED);
  DroppedTo = std::max(DroppedTo, end);
}

qsizetype TConversationStore::RecentStart() const {
  return PageStart(std::max<qsizetype>(Text.size() - RecentBytes, 0));
}
