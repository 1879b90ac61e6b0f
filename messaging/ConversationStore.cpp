#include "ConversationStore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "UserFolders.h"

TConversationStore::TSeams TConversationStore::Seams;

namespace {

using TMappedFile = TConversationStore::TMappedFile;
constexpr QByteArrayView LineEnd = TConversationStore::LineEnd;

// The free space is measured again after this many bytes at the most, as others write to the
// same disk.
constexpr qint64 RoomCheckStep = TConversationStore::MovePiece;

// Blocks are set aside this far ahead of the writes, in one call: a write into blocks set
// aside spares the file system finding them, a third of a burst's writing time.
constexpr qint64 AllocationStep = qint64(8) << 20;

// The least room a mapping reserves when address space is short.
constexpr qsizetype LeastReservation = qsizetype(64) << 20;

qsizetype PageSize() {
  static const qsizetype size = sysconf(_SC_PAGESIZE);
  return size;
}

qsizetype PageStart(qsizetype offset) {
  return offset - offset % PageSize();
}

QString SystemErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// A size as a person reads it.
QString SizeText(qint64 bytes) {
  if (bytes >= qint64(1) << 20)
    return QStringLiteral("%1 MB").arg(double(bytes) / (1 << 20), 0, 'f', 1);
  if (bytes >= 1024) return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
  return QStringLiteral("%1 bytes").arg(bytes);
}

// $XDG_CACHE_HOME, else ~/.cache, a folder of the program's there; empty without a home.
QString CacheFolder() {
  const QString base = XdgUserFolder("XDG_CACHE_HOME", QStringLiteral("/.cache"));
  return base.isEmpty() ? base : base + QStringLiteral("/parlvox");
}

// A file with no name in the folder. Where the file system cannot make one, a named file is
// made and its name removed at once.
int OpenUnlinkedFile(const QString& directory) {
  const QByteArray folder = QFile::encodeName(directory);
  if (!TConversationStore::Seams.NoUnnamedFiles) {
    const int file = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0) return file;
  }
  QByteArray name = folder + "/.conversation-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.constData());
  return named;
}

// Whether nobody else can read the file: no name left in any folder, and no access for
// others (some file systems show every file with every mode, or keep a removed file's name).
bool KeptPrivate(int file) {
  struct stat status {};
  return ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0 &&
         (status.st_mode & 077) == 0;
}

// The bytes the file's file system takes before it is down to its margin of free space.
qint64 RoomBeforeMargin(int file) {
  struct statvfs space {};
  if (::fstatvfs(file, &space) != 0) return std::numeric_limits<qint64>::max();
  const qint64 total = qint64(space.f_blocks) * qint64(space.f_frsize);
  const qint64 available = qint64(space.f_bavail) * qint64(space.f_frsize);
  const qint64 seam = TConversationStore::Seams.FreeSpaceMargin;
  const qint64 margin = seam >= 0 ? seam
                                  : std::max(total / 100 * TConversationStore::FreeSpacePercent,
                                             TConversationStore::LeastFreeSpace);
  return available - margin;
}

// Whether the file's file system takes that many bytes more after the bytes written, above
// its margin. The pages set aside wholly past them are free space of the file's own.
bool TakeRoom(TMappedFile& file, qint64 written, qint64 bytes) {
  if (file.Room < bytes) {
    const qint64 setAside = file.Allocated - PageStart(written + PageSize() - 1);
    const qint64 room = RoomBeforeMargin(file.File) + std::max<qint64>(setAside, 0);
    if (room < bytes) return false;
    file.Room = std::min(room, bytes + RoomCheckStep);
  }
  file.Room -= bytes;
  return true;
}

// The whole file as far as the room reaches, read-only: pages beyond its end are never read.
char* MapFile(int file, qsizetype room) {
  void* mapping = ::mmap(nullptr, size_t(room), PROT_READ, MAP_SHARED | MAP_NORESERVE, file, 0);
  return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
}

// A process short of address space maps less: the room reserved, halved while no mapping of it
// can be had, down to what the size needs.
qsizetype MappableRoom(int file, qsizetype room, qsizetype size) {
  const qsizetype least = std::max(size, LeastReservation);
  while (room / 2 >= least) {
    char* mapping = MapFile(file, room);
    if (mapping) {
      ::munmap(mapping, size_t(room));
      return room;
    }
    room /= 2;
  }
  return room;
}

void CloseFile(TMappedFile& file) {
  if (file.Mapping) ::munmap(file.Mapping, size_t(file.Reserved));
  if (file.File >= 0) ::close(file.File);
  file = {};
}

// An unlinked file in the folder, private, with room for the size above the margin and a
// mapping of the reservation or more; closed, with the reason, when it cannot be had.
TMappedFile OpenFile(const QString& folder, qsizetype size, qsizetype reservation,
                     QString& reason) {
  TMappedFile file;
  file.File = folder.isEmpty() ? -1 : OpenUnlinkedFile(folder);
  if (file.File < 0) {
    reason = folder.isEmpty() ? QStringLiteral("there is none") : SystemErrorText(errno);
    return file;
  }
  while (reservation < size) reservation *= 2;
  if (!KeptPrivate(file.File)) {
    reason = QStringLiteral("its file system does not keep the file private");
  } else if (!TakeRoom(file, 0, size)) {
    reason = QStringLiteral("its disk is nearly full");
  } else if (!(file.Mapping =
                   MapFile(file.File, reservation = MappableRoom(file.File, reservation, size)))) {
    reason = SystemErrorText(errno);
  } else {
    file.Reserved = reservation;
    return file;
  }
  CloseFile(file);
  return file;
}

// Sets blocks aside for the bytes up to the end and a step beyond, within the room before the
// margin; the file's size stays that of the bytes written. Where the file system cannot, the
// writes find their blocks themselves.
void AllocateAhead(TMappedFile& file, qint64 written, qint64 end) {
  if (!file.AllocatesAhead || end <= file.Allocated) return;
  const qint64 from = std::max(file.Allocated, written);
  // The free space measured has lost what is set aside already.
  const qint64 to = std::min(end + AllocationStep, from + RoomBeforeMargin(file.File));
  if (to > from &&
      ::fallocate(file.File, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(to - from)) == 0) {
    file.Allocated = to;
  } else {
    file.AllocatesAhead = false;
  }
}

// All of it or false, in as few calls as the file takes; what a failed write left in the file
// beyond the bytes known is never read.
bool WriteAt(int file, qsizetype offset, QByteArrayView first, QByteArrayView second = {}) {
  const qsizetype total = first.size() + second.size();
  for (qsizetype at = 0; at < total;) {
    const qsizetype inFirst = std::min(at, first.size());
    const qsizetype inSecond = at - inFirst;
    iovec parts[] = {
        {const_cast<char*>(first.data() + inFirst), size_t(first.size() - inFirst)},
        {const_cast<char*>(second.data() + inSecond), size_t(second.size() - inSecond)}};
    const ssize_t written = ::pwritev(file, parts, 2, off_t(offset + at));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
  }
  return true;
}

// Whether the mapping reads back the bytes just written at the offset: some drivers give
// zeros there.
bool ReadsBack(const TMappedFile& file, qsizetype offset, QByteArrayView first,
               QByteArrayView second = {}) {
  if (TConversationStore::Seams.MappingsReadOtherBytes) return false;
  return QByteArrayView(file.Mapping + offset, first.size()) == first &&
         QByteArrayView(file.Mapping + offset + first.size(), second.size()) == second;
}

// A mapping that no longer holds the file's length moves to a larger one; the old one goes
// with every page it had. False when there is no room for a larger one.
bool MapAtLeast(TMappedFile& file, qsizetype size) {
  if (size <= file.Reserved) return true;
  qsizetype reservation = file.Reserved;
  while (reservation < size) reservation *= 2;
  char* mapping = MapFile(file.File, reservation);
  // Short of address space: as much as the size needs, in steps of the least reservation.
  if (!mapping) {
    reservation = (size / LeastReservation + 1) * LeastReservation;
    mapping = MapFile(file.File, reservation);
  }
  if (!mapping) return false;
  ::munmap(file.Mapping, size_t(file.Reserved));
  file.Mapping = mapping;
  file.Reserved = reservation;
  return true;
}

qsizetype MemoryLimit() {
  if (TConversationStore::Seams.MemoryLimit >= 0) return TConversationStore::Seams.MemoryLimit;
  const qint64 memory = qint64(sysconf(_SC_PHYS_PAGES)) * PageSize();
  return memory > 0 ? qsizetype(memory / 4) : std::numeric_limits<qsizetype>::max();
}

// Makes the block hold at least the size; false when memory gives no such block.
bool TryReserve(QByteArray& bytes, qsizetype size) {
  if (size <= bytes.capacity()) return true;
  if (size > MemoryLimit()) return false;
  try {
    bytes.reserve(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return bytes.capacity() >= size;
}

// The start of the first line that begins at or after the offset; the end when none does.
qsizetype LineStartFrom(QByteArrayView bytes, qsizetype from) {
  if (from <= 0 || bytes.isEmpty()) return 0;
  from = std::min(from, bytes.size());
  const qsizetype searchFrom = std::max<qsizetype>(from - LineEnd.size(), 0);
  const void* found = ::memmem(bytes.data() + searchFrom, size_t(bytes.size() - searchFrom),
                               LineEnd.data(), size_t(LineEnd.size()));
  if (!found) return bytes.size();
  return static_cast<const char*>(found) - bytes.data() + LineEnd.size();
}

}  // namespace

TConversationStore::TConversationStore(const QString& directory, qsizetype reservation)
    : Folders{directory, CacheFolder()}, Reasons{QString(), QString()}, Reservation(reservation) {
  for (Place = 0; Place < Folders.size(); ++Place) {
    if (OpenPlace(Place, 0)) break;
  }
  PlaceToTell = Place > 0;
  // A folder is told once it took a line; memory at once.
  if (!InFile()) TellNewPlace();
}

TConversationStore::~TConversationStore() {
  CloseFile(Current);
}

bool TConversationStore::OpenPlace(int place, qsizetype size) {
  // The cache folder is the program's own: made when missing, for the user alone.
  if (place > 0 && !Folders[place].isEmpty()) {
    QDir().mkpath(QFileInfo(Folders[place]).path());
    if (::mkdir(QFile::encodeName(Folders[place]).constData(), 0700) != 0 && errno != EEXIST) {
      Reasons[place] = SystemErrorText(errno);
      return false;
    }
  }
  Current = OpenFile(Folders[place], size, Reservation, Reasons[place]);
  DroppedTo = 0;
  return InFile();
}

void TConversationStore::AppendLine(QByteArrayView line) {
  while (InFile()) {
    if (AppendToFile(line)) return TellNewPlace();
    MoveOn();
  }
  AppendInMemory(line);
}

bool TConversationStore::AppendToFile(QByteArrayView line) {
  const qsizetype end = Text.size() + line.size() + LineEnd.size();
  QString& reason = Reasons[Place];
  if (!TakeRoom(Current, Text.size(), end - Text.size())) {
    reason = QStringLiteral("its disk is nearly full");
    return false;
  }
  AllocateAhead(Current, Text.size(), end);
  if (!WriteAt(Current.File, Text.size(), line, LineEnd)) {
    reason = SystemErrorText(errno);
    return false;
  }
  const char* mappedBefore = Current.Mapping;
  if (!MapAtLeast(Current, end)) {
    reason = SystemErrorText(errno);
    return false;
  }
  if (Current.Mapping != mappedBefore) DroppedTo = 0;
  if (!Current.Checked && !ReadsBack(Current, Text.size(), line, LineEnd)) {
    reason = QStringLiteral("its file system does not read back what was written");
    return false;
  }
  Current.Checked = true;
  Text.setRawData(Current.Mapping, end);
  if (RecentStart() - DroppedTo >= DropStep) DropPagesBefore(DroppedTo, RecentStart());
  return true;
}

// The file refused: the bytes go to the next place that takes them all, memory last.
void TConversationStore::MoveOn() {
  PlaceToTell = true;
  while (++Place < Folders.size()) {
    if (MoveToFile(Place)) return;
  }
  TellNewPlace();
  MoveToMemory();
}

bool TConversationStore::MoveToFile(int place) {
  TMappedFile old = std::exchange(Current, {});
  const qsizetype size = Text.size();
  bool moved = OpenPlace(place, size);
  for (qsizetype at = 0; moved && at < size; at += MovePiece) {
    const QByteArrayView piece = QByteArrayView(Text).sliced(at, std::min(MovePiece, size - at));
    if (!WriteAt(Current.File, at, piece)) {
      Reasons[place] = SystemErrorText(errno);
      moved = false;
    } else if (!Current.Checked && !ReadsBack(Current, at, piece)) {
      Reasons[place] = QStringLiteral("its file system does not read back what was written");
      moved = false;
    }
    Current.Checked = true;
    // The old file's pages of the piece are not read again.
    ::madvise(old.Mapping + PageStart(at), size_t(PageStart(at + piece.size()) - PageStart(at)),
              MADV_DONTNEED);
  }
  if (!moved) {
    CloseFile(Current);
    Current = old;
    return false;
  }
  Text.setRawData(Current.Mapping, size);
  CloseFile(old);
  return true;
}

// The bytes are read into memory piece by piece, as many of the newest as memory holds.
void TConversationStore::MoveToMemory() {
  const qsizetype size = Text.size();
  QByteArray held;
  qsizetype keep = size;
  while (keep > 0 && !TryReserve(held, keep)) keep /= 2;
  const qsizetype from = LineStartFrom(Text, size - keep);
  for (qsizetype at = from; at < size; at += MovePiece) {
    const qsizetype piece = std::min(MovePiece, size - at);
    held.append(Text.constData() + at, piece);
    if (Current.Mapping) {
      ::madvise(Current.Mapping + PageStart(at), size_t(PageStart(at + piece) - PageStart(at)),
                MADV_DONTNEED);
    }
  }
  Text = std::move(held);
  CloseFile(Current);
  if (from > 0) CountCut(from, Text.size());
}

void TConversationStore::AppendInMemory(QByteArrayView line) {
  const qsizetype added = line.size() + LineEnd.size();
  const qsizetype wanted = Text.size() + added;
  // Doubling, so that the bytes move to a new block only now and then, up to what memory
  // gives the conversation; then as much as the line needs.
  if (!TryReserve(Text, std::clamp(2 * Text.capacity(), wanted, std::max(wanted, MemoryLimit()))) &&
      !TryReserve(Text, wanted)) {
    MakeRoomInBlock(added);
  }
  const qsizetype room = Text.capacity() - Text.size();
  // Only a line longer than all memory gives loses its beginning.
  const QByteArrayView kept =
      line.last(std::clamp<qsizetype>(room - LineEnd.size(), 0, line.size()));
  if (kept.size() < line.size()) CountCut(line.size() - kept.size(), Text.size() + kept.size());
  Text.append(kept.data(), kept.size());
  Text.append(LineEnd.data(), LineEnd.size());
}

// Memory gives no larger block: the oldest part of the conversation goes, at a line's start,
// a quarter of the block at least so that not every line moves the rest.
void TConversationStore::MakeRoomInBlock(qsizetype added) {
  const qsizetype capacity = Text.capacity();
  const qsizetype size = Text.size();
  const qsizetype from = LineStartFrom(Text, std::max(size + added - capacity, capacity / 4));
  const qsizetype kept = size - from;
  if (from > 0) {
    char* bytes = Text.data();
    std::memmove(bytes, bytes + from, size_t(kept));
    Text.truncate(kept);
    CountCut(from, kept + added);
  }
  // A line longer than the block: the block is made anew for it, as large as memory gives.
  if (Text.capacity() - Text.size() < added) {
    qsizetype block = Text.size() + added;
    QByteArray larger;
    while (block > Text.size() + qsizetype(LineEnd.size()) && !TryReserve(larger, block))
      block /= 2;
    if (larger.capacity() > Text.capacity()) {
      larger.append(Text);
      Text = std::move(larger);
    }
  }
}

void TConversationStore::CountCut(qint64 bytes, qint64 stayed) {
  Cut += bytes;
  CutNew = true;
  if (std::exchange(CutTold, true)) return;
  Tell(QStringLiteral("Memory is full: the oldest %1 of the conversation left the view and the "
                      "newest %2 stayed; older lines keep leaving as new ones come. The log, "
                      "when on, keeps every line it wrote")
           .arg(SizeText(Cut), SizeText(stayed)));
}

void TConversationStore::TellNewPlace() {
  if (!std::exchange(PlaceToTell, false)) return;
  const auto folder = [this](int place) {
    return Folders[place].isEmpty() ? QString() : QDir::toNativeSeparators(Folders[place]) + ' ';
  };
  QString text = QStringLiteral("The conversation cannot be kept in the program's folder %1(%2)")
                     .arg(folder(0), Reasons[0]);
  if (Place < Folders.size()) {
    text += QStringLiteral(": it is kept in the cache folder %1from now on").arg(folder(1));
  } else {
    text += QStringLiteral(" nor in the cache folder %1(%2): it is kept in memory from now on")
                .arg(folder(1), Reasons[1]);
  }
  Tell(text);
}

void TConversationStore::Tell(const QString& notice) {
  Notices.append(notice);
}

QString TConversationStore::TakeNotice() {
  return std::exchange(Notices, {}).join(QStringLiteral(". "));
}

bool TConversationStore::TakeCut() {
  return std::exchange(CutNew, false);
}

void TConversationStore::DropReadPages() {
  if (InFile()) DropPagesBefore(0, RecentStart());
}

void TConversationStore::DropPagesBefore(qsizetype from, qsizetype end) {
  if (!InFile() || end <= from) return;
  ::madvise(Current.Mapping + from, size_t(end - from), MADV_DONTNEED);
  DroppedTo = std::max(DroppedTo, end);
}

qsizetype TConversationStore::RecentStart() const {
  return PageStart(std::max<qsizetype>(Text.size() - RecentBytes, 0));
}
