#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

// An INI file read and written the way the Windows private-profile functions do it, so that
// files written by either side read alike. Text is code-page bytes, never converted.
//
// Reading: section and key names match without regard to ASCII case and without the blanks
// around them; the first matching section, and the first matching key in it, win. A value is
// the text behind the first "=" of its line, as ProfileValue gives it.
// Writing: an existing key's line is replaced in place; a new key goes after the last key line
// of its section; a new section goes at the end of the file. Every other line stays as it was.
// Written lines end in CR LF. A write that cannot be done raises "Unable to write to <path>".
// Lines end at LF, CR LF or a lone CR. A UTF-8 byte-order mark at the start of the file is no
// part of its first line, and a file that had one keeps it through every write.
//
// Only a regular file is read: a pipe, a device or a folder in its place reads as an empty
// file, and every write to it is refused.
// The file is read at the first use and kept in memory for the life of the object, which is
// meant to be bound afresh for every use.
class TIniFile {
 public:
  using TEntries = QList<std::pair<QByteArray, QByteArray>>;

  // Touches no file.
  explicit TIniFile(QString path);
  ~TIniFile();
  TIniFile(TIniFile&&) noexcept;
  TIniFile& operator=(TIniFile&&) noexcept;

  const QString& FileName() const { return Path; }

  // The default when the file, the section or the key is missing; a key with an empty value
  // gives the empty text.
  QByteArray ReadString(const QByteArray& section, const QByteArray& key,
                        const QByteArray& defaultValue) const;
  // The default also when the value is not a number by ParseProfileInteger.
  qint32 ReadInteger(const QByteArray& section, const QByteArray& key, qint32 defaultValue) const;
  bool ReadBool(const QByteArray& section, const QByteArray& key, bool defaultValue) const;

  // Each write is on disk when it returns.
  void WriteString(const QByteArray& section, const QByteArray& key, const QByteArray& value);
  void WriteInteger(const QByteArray& section, const QByteArray& key, qint32 value);
  void WriteBool(const QByteArray& section, const QByteArray& key, bool value);

  // The same as WriteString for each entry in turn, also when one of them is refused (those
  // before it are on disk, the rest are not), but with one write of the file when none is.
  void WriteStrings(const QByteArray& section, const TEntries& entries);

 private:
  struct TDocument;

  TDocument& Document() const;
  bool TryWrite(const QByteArray& section, const TEntries& entries);

  QString Path;
  mutable std::unique_ptr<TDocument> Loaded;
};

// How a raw value text reads back: without the blanks (spaces, tabs) around it, then without
// one pair of matching single or double quotation marks that wholly enclose it, then cut to
// 2047 characters.
QByteArray ProfileValue(QByteArrayView raw);

// The integer form of a stored value: an optional sign and decimal digits within the signed
// 32-bit range, or up to eight hexadecimal digits behind "$", "x", "X" (or "0x", "0X" in a
// text longer than two characters), taken as a 32-bit pattern. Anything else is no number.
std::optional<qint32> ParseProfileInteger(const QByteArray& text);

// The path with its extension replaced: from the last "." that has no "/", "\" or ":" after
// it; a path without one gets the extension appended.
QString PathWithExtension(const QString& path, const QString& extension);
