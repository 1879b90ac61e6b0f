#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The conversation log: a text file in the program's folder, named after the user, that
// holds the whole conversation view. While the file is still the very file last written
// (same path, device and inode, same size and modification time) only the new bytes are
// appended; anything else is rewritten whole. Either way the file ends up with the same bytes,
// but for the oldest part that the conversation let go, which only a file that holds it keeps.
// The file last written stays open for the next append, as long as its stamp matches.
class TConversationLog {
 public:
  explicit TConversationLog(QString directory);
  ~TConversationLog();
  TConversationLog(const TConversationLog&) = delete;
  TConversationLog& operator=(const TConversationLog&) = delete;

  // The log's path for the user's name: the directory, the name and ".txt".
  QString PathFor(const QByteArray& thisName) const;

  // Makes the file hold the conversation, whose first `before` bytes left it for want of room:
  // the file that holds them keeps them. Raises "Cannot create file <path>" when the file
  // cannot be opened, and "Stream write error" when it cannot be written whole.
  void Write(const QByteArray& thisName, const QByteArray& conversation, qint64 before = 0);

  // What tells one state of a file from another without reading it.
  struct TFileStamp {
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 ModifiedSeconds = 0;
    qint64 ModifiedNanoseconds = 0;
    bool operator==(const TFileStamp&) const = default;
  };

 private:
  QString Directory;
  void Reopen(const QString& path);
  void CloseFile();

  // The file after the last write that succeeded.
  QString WrittenPath;
  std::optional<TFileStamp> Written;
  // Where in the whole conversation the file's first byte is.
  qint64 WrittenFrom = 0;
  // The file last opened, for appending.
  int File = -1;
};
