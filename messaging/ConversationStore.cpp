#include "ConversationStore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

constexpr QByteArrayView LineEnd = "\r\n";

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

// The whole file as far as the room reaches, read-only: pages beyond its end are never read.
char* MapFile(int file, qsizetype room) {
  void* mapping = ::mmap(nullptr, size_t(room), PROT_READ, MAP_SHARED | MAP_NORESERVE, file, 0);
  return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
}

}  // namespace

TConversationStore::TConversationStore(const QString& directory, qsizetype reservation)
    : File(OpenUnlinkedFile(directory)) {
  if (File < 0) return;
  Mapping = MapFile(File, reservation);
  if (!Mapping) {
    ::close(File);
    File = -1;
    return;
  }
  Reserved = reservation;
}

TConversationStore::~TConversationStore() {
  if (Mapping) ::munmap(Mapping, size_t(Reserved));
  if (File >= 0) ::close(File);
}

void TConversationStore::AppendLine(QByteArrayView line) {
  if (!InFile()) return AppendInMemory(line);
  const qsizetype end = Text.size() + line.size() + LineEnd.size();
  if (!WriteAtEnd(line)) {
    WriteFault = true;
    MoveToMemory();
    return AppendInMemory(line);
  }
  MapAtLeast(end);
  if (!InFile()) return AppendInMemory(line);
  Text.setRawData(Mapping, end);
  if (RecentStart() - DroppedTo >= DropStep) DropPagesBefore(DroppedTo, RecentStart());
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
  char* mapping = MapFile(File, reservation);
  // Without room for a larger one, the bytes are read into memory from the one there is.
  if (!mapping) return MoveToMemory();
  ::munmap(Mapping, size_t(Reserved));
  Mapping = mapping;
  Reserved = reservation;
  DroppedTo = 0;
}

// All of it or false, in one call where the file takes it; what a failed write left in the
// file beyond the bytes known is never read.
bool TConversationStore::WriteAtEnd(QByteArrayView line) {
  const qsizetype total = line.size() + LineEnd.size();
  for (qsizetype at = 0; at < total;) {
    const qsizetype inLine = std::min(at, line.size());
    const qsizetype inEnd = at - inLine;
    iovec parts[] = {{const_cast<char*>(line.data() + inLine), size_t(line.size() - inLine)},
                     {const_cast<char*>(LineEnd.data() + inEnd), size_t(LineEnd.size() - inEnd)}};
    const ssize_t written = ::pwritev(File, parts, 2, off_t(Text.size() + at));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
  }
  return true;
}

void TConversationStore::AppendInMemory(QByteArrayView line) {
  ReserveAtEnd(Text, line.size() + LineEnd.size());
  Text.append(line);
  Text.append(LineEnd);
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
