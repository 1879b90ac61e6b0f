#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The conversation's bytes, kept in an unlinked file in the program's folder and read through a
// read-only shared mapping of it, so that resident memory stays flat however long the
// conversation grows. New bytes are written to the file, never through the mapping; the mapped
// pages before the recent part are dropped from the process (the page cache keeps them, and a
// reader gets back what it reads). The file has no name, so it is seen by nobody, gone with the
// program however it ends, and one per running copy.
//
// When the file cannot be made, the bytes are kept in memory; when it cannot be written (a full
// disk), they move to memory with nothing lost, and the fault is told once.
class TConversationStore {
 public:
  // The mapping reserves room for this many bytes at first, and twice as many at each move.
  static constexpr qsizetype FirstReservation = qsizetype(1) << 30;
  // The end of the conversation stays mapped: an arrival is read again as the view indexes it.
  static constexpr qsizetype RecentBytes = qsizetype(8) << 20;
  // Pages behind an arrival are dropped this many bytes at a time: each drop makes every
  // processor that runs the program forget its mappings.
  static constexpr qsizetype DropStep = qsizetype(1) << 20;

  explicit TConversationStore(const QString& directory, qsizetype reservation = FirstReservation);
  ~TConversationStore();
  TConversationStore(const TConversationStore&) = delete;
  TConversationStore& operator=(const TConversationStore&) = delete;

  // Every byte so far. The object stays put, but its data may move at an append: nobody keeps a
  // pointer into it across one.
  const QByteArray& Bytes() const { return Text; }
  // Adds a line and its CR LF at the end. Bytes the file does not take stay in memory.
  void AppendLine(QByteArrayView line);
  // True once, after the first append that the file refused.
  bool TakeWriteFault();
  // Whether the bytes live in the file; otherwise in memory.
  bool InFile() const { return File >= 0; }
  // Drops every mapped page before the recent part, whoever read it.
  void DropReadPages();

 private:
  void MapAtLeast(qsizetype size);
  bool WriteAtEnd(QByteArrayView line);
  void AppendInMemory(QByteArrayView line);
  void MoveToMemory();
  void DropPagesBefore(qsizetype from, qsizetype end);
  qsizetype RecentStart() const;

  int File = -1;
  char* Mapping = nullptr;
  qsizetype Reserved = 0;
  // Mapped pages before this offset were dropped behind the arrivals.
  qsizetype DroppedTo = 0;
  bool WriteFault = false;
  QByteArray Text;
};
