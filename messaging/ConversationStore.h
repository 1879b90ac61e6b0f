#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The conversation's bytes, kept in an unlinked file and read through a read-only shared
// mapping of it, so that resident memory stays flat however long the conversation grows. New
// bytes are written to the file, never through the mapping; the mapped pages before the recent
// part are dropped from the process (the page cache keeps them, and a reader gets back what it
// reads). The file has no name, so it is seen by nobody, gone with the program however it ends,
// and one per running copy.
//
// The file lives in the program's folder; where that folder cannot keep it (it makes no file, its
// disk is down to its margin of free space, its file system leaves the file readable by others
// or its mapping does not read back what was written), in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache, a folder "parlvox" there); else the bytes are kept in memory.
// A file that refuses bytes on the way moves them on to the next of these places piece by
// piece, no line lost. Where memory cannot hold more either, the oldest part of the
// conversation goes, at a line's start. Each of these steps is told once (TakeNotice).
class TConversationStore {
 public:
  // The mapping reserves room for this many bytes at first, and twice as many at each move.
  static constexpr qsizetype FirstReservation = qsizetype(1) << 30;
  // The end of the conversation stays mapped: an arrival is read again as the view indexes it.
  static constexpr qsizetype RecentBytes = qsizetype(8) << 20;
  // Pages behind an arrival are dropped this many bytes at a time: each drop makes every
  // processor that runs the program forget its mappings.
  static constexpr qsizetype DropStep = qsizetype(1) << 20;
  // Bytes moved from one place to another at a time.
  static constexpr qsizetype MovePiece = qsizetype(1) << 20;
  // The free space a file system keeps beside the file: a few percent of it, and at least
  // this much, so that the conversation never fills a disk.
  static constexpr qint64 LeastFreeSpace = qint64(256) << 20;
  static constexpr int FreeSpacePercent = 3;
  // What ends every line.
  static constexpr QByteArrayView LineEnd = "\r\n";

  // What tests put in place of the machine's own answers.
  struct TSeams {
    // The file systems make no file without a name, as some cannot.
    bool NoUnnamedFiles = false;
    // Mappings read back other bytes than were written, as some drivers do.
    bool MappingsReadOtherBytes = false;
    // The free space kept on each file system, when not negative.
    qint64 FreeSpaceMargin = -1;
    // The most bytes memory gives the conversation, when not negative; else a quarter of the
    // machine's memory.
    qsizetype MemoryLimit = -1;
  };
  static TSeams Seams;

  explicit TConversationStore(const QString& directory, qsizetype reservation = FirstReservation);
  ~TConversationStore();
  TConversationStore(const TConversationStore&) = delete;
  TConversationStore& operator=(const TConversationStore&) = delete;

  // Every byte kept. The object stays put, but its data may move at an append: nobody keeps a
  // pointer into it across one.
  const QByteArray& Bytes() const { return Text; }
  // Adds a line and its CR LF at the end; the line is always kept.
  void AppendLine(QByteArrayView line);
  // What the user is to learn, once, of where the conversation went and what of it left;
  // empty when nothing new happened.
  QString TakeNotice();
  // True once after an append that let the oldest part go: Bytes() starts elsewhere now.
  bool TakeCut();
  // The bytes of the conversation before Bytes(), which left for want of room.
  qint64 CutBytes() const { return Cut; }
  // Whether the bytes live in a file; otherwise in memory.
  bool InFile() const { return Current.File >= 0; }
  // The folder of the file; empty in memory.
  QString Folder() const { return InFile() ? Folders.value(Place) : QString(); }
  // Drops every mapped page before the recent part, whoever read it.
  void DropReadPages();

  // One unlinked file and its mapping.
  struct TMappedFile {
    int File = -1;
    char* Mapping = nullptr;
    qsizetype Reserved = 0;
    // Bytes the file system takes before its margin, as last measured.
    qint64 Room = 0;
    // Whether the mapping has read back what was first written.
    bool Checked = false;
    // The file system has set blocks aside for the file up to here, ahead of its writes;
    // AllocatesAhead turns false where it cannot.
    qint64 Allocated = 0;
    bool AllocatesAhead = true;
  };

 private:
  bool OpenPlace(int place, qsizetype size);
  bool AppendToFile(QByteArrayView line);
  void MoveOn();
  bool MoveToFile(int place);
  void MoveToMemory();
  void AppendInMemory(QByteArrayView line);
  void MakeRoomInBlock(qsizetype added);
  // The oldest bytes left, and this many stayed.
  void CountCut(qint64 bytes, qint64 stayed);
  // Where the conversation went, once, when it went elsewhere than the program's folder.
  void TellNewPlace();
  void Tell(const QString& notice);
  void DropPagesBefore(qsizetype from, qsizetype end);
  qsizetype RecentStart() const;

  // The program's folder, then the cache folder; memory comes after them.
  QStringList Folders;
  int Place = 0;
  bool PlaceToTell = false;
  // Why each folder passed over could not keep the conversation.
  QStringList Reasons;
  TMappedFile Current;
  qsizetype Reservation = FirstReservation;
  // Mapped pages before this offset were dropped behind the arrivals.
  qsizetype DroppedTo = 0;
  qint64 Cut = 0;
  bool CutTold = false;
  bool CutNew = false;
  QStringList Notices;
  QByteArray Text;
};
