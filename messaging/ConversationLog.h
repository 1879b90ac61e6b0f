#pragma once

#include <QByteArray>
#include <QString>

// The conversation log: a text file in the program's folder, named after the user, that
// holds the whole conversation view. While the file still holds exactly what was written
// last (same path, same size) only the new bytes are appended; otherwise it is rewritten
// whole. Either way the file ends up with the same bytes.
class TConversationLog {
 public:
  explicit TConversationLog(QString directory);

  // The log's path for the user's name: the directory, the name and ".txt".
  QString PathFor(const QByteArray& thisName) const;

  // Makes the file hold the conversation. Raises "Cannot create file <path>" when the file
  // cannot be opened, and "Stream write error" when it cannot be written whole.
  void Write(const QByteArray& thisName, const QByteArray& conversation);

 private:
  void AppendTail(const QString& path, const QByteArray& conversation);
  void Rewrite(const QString& path, const QByteArray& conversation);

  QString Directory;
  // What the file held after the last write that succeeded.
  QString WrittenPath;
  qint64 WrittenSize = -1;
};
