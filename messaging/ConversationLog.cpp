#include "ConversationLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CodePage.h"
#include "ErrorBox.h"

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
  RaiseError(QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(path)));
}

[[noreturn]] void RaiseWriteError() {
  RaiseError(QStringLiteral("Stream write error"));
}

void WriteAll(QFile& file, const QByteArray& bytes) {
  if (file.write(bytes) != bytes.size()) RaiseWriteError();
}

}  // namespace

TConversationLog::TConversationLog(QString directory) : Directory(std::move(directory)) {}

QString TConversationLog::PathFor(const QByteArray& thisName) const {
  return QDir(Directory).filePath(FromCodePage(thisName) + QStringLiteral(".txt"));
}

void TConversationLog::Write(const QByteArray& thisName, const QByteArray& conversation) {
  const QString path = PathFor(thisName);
  if (!CanBeFileName(FromCodePage(thisName))) RaiseCannotCreate(path);
  const bool fileHoldsLastWrite = path == WrittenPath && WrittenSize >= 0 &&
                                  WrittenSize <= conversation.size() &&
                                  QFileInfo(path).size() == WrittenSize;
  // Until this write has succeeded nobody knows what the file holds.
  WrittenPath = path;
  WrittenSize = -1;
  if (fileHoldsLastWrite) {
    AppendTail(path, conversation);
  } else {
    Rewrite(path, conversation);
  }
  WrittenSize = conversation.size();
}

void TConversationLog::AppendTail(const QString& path, const QByteArray& conversation) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    RaiseCannotCreate(path);
  }
  WriteAll(file, conversation.mid(file.size()));
}

void TConversationLog::Rewrite(const QString& path, const QByteArray& conversation) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    RaiseCannotCreate(path);
  }
  WriteAll(file, conversation);
}
