#include "IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>

#include "ErrorBox.h"
#include "Memory.h"
#include "RegularFile.h"

namespace {

constexpr qsizetype MaxValueLength = 2047;
constexpr qsizetype MaxHexDigits = 8;
// Freeing a document read from a file of this size or more gives the memory back.
constexpr qint64 GiveBackBytes = 1024 * 1024;
const QByteArray LineEnd = "\r\n";
// Windows editors mark a UTF-8 file with it; it belongs to no line.
const QByteArray ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char ch) {
  return ch == ' ' || ch == '\t';
}

QByteArrayView TrimBlanks(QByteArrayView text) {
  while (!text.isEmpty() && IsBlank(text.front())) text = text.sliced(1);
  while (!text.isEmpty() && IsBlank(text.back())) text.chop(1);
  return text;
}

// Names compare by this form: without blanks around them and in ASCII lower case.
QByteArray Folded(QByteArrayView name) {
  QByteArray folded = TrimBlanks(name).toByteArray();
  for (char& ch : folded) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return folded;
}

// A line without its LF, CR LF or CR.
QByteArrayView LineContent(const QByteArray& line) {
  QByteArrayView content = line;
  if (content.endsWith('\n')) content.chop(1);
  if (content.endsWith('\r')) content.chop(1);
  return content;
}

std::optional<QByteArrayView> SectionNameOfLine(const QByteArray& line) {
  const QByteArrayView content = TrimBlanks(LineContent(line));
  if (!content.startsWith('[')) return std::nullopt;
  const QByteArrayView inner = content.sliced(1);
  const qsizetype close = inner.lastIndexOf(']');
  return TrimBlanks(close < 0 ? inner : inner.first(close));
}

// The position of the "=" of a key line; comment lines hold no key.
std::optional<qsizetype> EqualsOfKeyLine(QByteArrayView content) {
  if (TrimBlanks(content).startsWith(';')) return std::nullopt;
  const qsizetype equals = content.indexOf('=');
  if (equals < 0) return std::nullopt;
  return equals;
}

QByteArray KeyLine(QByteArrayView key, const QByteArray& value) {
  return key.toByteArray() + '=' + value + LineEnd;
}

// A section's header line and every line after it up to the next header.
struct TSection {
  QList<QByteArray> Lines;
  // Folded key name to the line of its first occurrence.
  QHash<QByteArray, qsizetype> Keys;
  // A new key goes after this line: the last key line, or the header.
  qsizetype LastKeyLine = 0;

  void AddLine(QByteArray line) {
    const QByteArrayView content = LineContent(line);
    if (const auto equals = EqualsOfKeyLine(content)) {
      const QByteArray folded = Folded(content.first(*equals));
      if (!Keys.contains(folded)) Keys.insert(folded, Lines.size());
      LastKeyLine = Lines.size();
    }
    Lines.append(std::move(line));
  }

  std::optional<QByteArray> Value(const QByteArray& key) const {
    const auto found = Keys.constFind(Folded(key));
    if (found == Keys.cend()) return std::nullopt;
    const QByteArrayView content = LineContent(Lines[*found]);
    return ProfileValue(content.sliced(*EqualsOfKeyLine(content) + 1));
  }

  void Set(const QByteArray& key, const QByteArray& value) {
    const QByteArray folded = Folded(key);
    if (const auto found = Keys.constFind(folded); found != Keys.cend()) {
      // The key keeps the spelling that the file gave it.
      const QByteArrayView content = LineContent(Lines[*found]);
      Lines[*found] = KeyLine(TrimBlanks(content.first(*EqualsOfKeyLine(content))), value);
      return;
    }
    // Only lines that are not keys follow the last key line, so no stored position moves.
    LastKeyLine += 1;
    Lines.insert(LastKeyLine, KeyLine(TrimBlanks(key), value));
    Keys.insert(folded, LastKeyLine);
  }
};

}  // namespace

struct TIniFile::TDocument {
  // An existing file that could not be read must not be replaced by what little is known;
  // nor may a pipe, a device or a folder in the file's place.
  bool Unreadable = false;
  // The length of the file read.
  qint64 Bytes = 0;
  // The file began with the mark: it is written back with it.
  bool MarkedUtf8 = false;
  QList<QByteArray> Preamble;
  QList<TSection> Sections;
  // Folded section name to its first occurrence.
  QHash<QByteArray, qsizetype> SectionIndex;

  void AddLine(QByteArray line) {
    if (const auto name = SectionNameOfLine(line)) {
      const QByteArray folded = Folded(*name);
      if (!SectionIndex.contains(folded)) SectionIndex.insert(folded, Sections.size());
      Sections.append(TSection{{std::move(line)}, {}, 0});
    } else if (Sections.isEmpty()) {
      Preamble.append(std::move(line));
    } else {
      Sections.last().AddLine(std::move(line));
    }
  }

  const TSection* Find(const QByteArray& section) const {
    const auto found = SectionIndex.constFind(Folded(section));
    return found == SectionIndex.cend() ? nullptr : &Sections[*found];
  }

  void Set(const QByteArray& section, const QByteArray& key, const QByteArray& value) {
    const auto found = SectionIndex.constFind(Folded(section));
    if (found != SectionIndex.cend()) {
      Sections[*found].Set(key, value);
      return;
    }
    AddLine('[' + TrimBlanks(section).toByteArray() + ']' + LineEnd);
    Sections.last().Set(key, value);
  }

  QByteArray Content() const {
    QByteArray content;
    const auto add = [&content](const QByteArray& line) {
      // Only the file's last line may lack its end; a line added after it needs one.
      if (!content.isEmpty() && !content.endsWith('\n') && !content.endsWith('\r'))
        content += LineEnd;
      content += line;
    };
    for (const QByteArray& line : Preamble) add(line);
    for (const TSection& section : Sections) {
      for (const QByteArray& line : section.Lines) add(line);
    }
    return MarkedUtf8 ? ByteOrderMark + content : content;
  }

  // Lines end at LF, CR LF or a CR alone, as editors leave them.
  static TDocument Parse(const QByteArray& bytes) {
    TDocument document;
    document.MarkedUtf8 = bytes.startsWith(ByteOrderMark);
    const auto isEnd = [](char ch) { return ch == '\n' || ch == '\r'; };
    auto start = bytes.cbegin() + (document.MarkedUtf8 ? ByteOrderMark.size() : 0);
    while (start != bytes.cend()) {
      auto end = std::find_if(start, bytes.cend(), isEnd);
      if (end != bytes.cend())
        end += (*end == '\r' && end + 1 != bytes.cend() && end[1] == '\n') ? 2 : 1;
      document.AddLine(QByteArray(start, end - start));
      start = end;
    }
    return document;
  }

  static TDocument Load(const QString& path) {
    TDocument unreadable;
    unreadable.Unreadable = true;
    // Only a regular file is read: a pipe's open would wait for a writer, a device may never
    // end. What is there but cannot be read so reads as empty and takes no write.
    const int descriptor = OpenRegularFile(path, O_RDONLY);
    if (descriptor < 0) return QFileInfo::exists(path) ? unreadable : TDocument{};
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      ::close(descriptor);
      return unreadable;
    }
    // The whole file lives only while it is cut into lines.
    TDocument document = Parse(file.readAll());
    document.Bytes = file.pos();
    return document;
  }

  bool SaveTo(const QString& path) const {
    if (Unreadable) return false;
    // In a writable folder a read-only file could be replaced all the same by renaming.
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable()) return false;
    QSaveFile file(path);
    // A writable file in a read-only folder cannot be replaced, but it can be written.
    file.setDirectWriteFallback(true);
    // Unbuffered, so that a write that fails reaches the file's error and the commit fails:
    // an error met while flushing a buffer at commit goes unnoticed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray content = Content();
    return file.write(content) == content.size() && file.commit();
  }
};

namespace {

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

std::optional<qint32> ParseHex(QByteArrayView digits) {
  if (digits.isEmpty() || digits.size() > MaxHexDigits) return std::nullopt;
  quint32 value = 0;
  for (const char ch : digits) {
    const int digit = HexDigit(ch);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<quint32>(digit);
  }
  // A 32-bit pattern: 80000000 and above are negative.
  return static_cast<qint32>(value);
}

std::optional<qint32> ParseDecimal(QByteArrayView text) {
  const bool negative = text.startsWith('-');
  if (negative || text.startsWith('+')) text = text.sliced(1);
  if (text.isEmpty()) return std::nullopt;
  constexpr qint64 Limit = qint64{1} << 31;
  qint64 value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
    if (value > Limit) return std::nullopt;
  }
  // Here value is at most 2^31, which only a minus sign lets in.
  if (!negative && value == Limit) return std::nullopt;
  return static_cast<qint32>(negative ? -value : value);
}

}  // namespace

TIniFile::TIniFile(QString path) : Path(std::move(path)) {}
TIniFile::~TIniFile() {
  // A large file's lines are many small blocks, which the allocator keeps once freed unless
  // told to give them back.
  const bool large = Loaded && Loaded->Bytes >= GiveBackBytes;
  Loaded.reset();
  if (large) GiveBackFreedMemory();
}
TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&&) noexcept = default;

TIniFile::TDocument& TIniFile::Document() const {
  if (!Loaded) Loaded = std::make_unique<TDocument>(TDocument::Load(Path));
  return *Loaded;
}

QByteArray TIniFile::ReadString(const QByteArray& section, const QByteArray& key,
                                const QByteArray& defaultValue) const {
  const TSection* found = Document().Find(section);
  if (!found) return defaultValue;
  return found->Value(key).value_or(defaultValue);
}

qint32 TIniFile::ReadInteger(const QByteArray& section, const QByteArray& key,
                             qint32 defaultValue) const {
  return ParseProfileInteger(ReadString(section, key, {})).value_or(defaultValue);
}

bool TIniFile::ReadBool(const QByteArray& section, const QByteArray& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QByteArray& section, const QByteArray& key,
                           const QByteArray& value) {
  WriteStrings(section, {{key, value}});
}

void TIniFile::WriteInteger(const QByteArray& section, const QByteArray& key, qint32 value) {
  WriteString(section, key, QByteArray::number(value));
}

void TIniFile::WriteBool(const QByteArray& section, const QByteArray& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteStrings(const QByteArray& section, const TEntries& entries) {
  if (entries.size() > 1 && TryWrite(section, entries)) return;
  // Refused as a whole: key by key, so that those before the refused one are on disk.
  for (const auto& entry : entries) {
    if (!TryWrite(section, {entry})) RaiseError(QString("Unable to write to %1").arg(Path));
  }
}

bool TIniFile::TryWrite(const QByteArray& section, const TEntries& entries) {
  TDocument& current = Document();
  TDocument updated = current;
  for (const auto& [key, value] : entries) updated.Set(section, key, value);
  if (!updated.SaveTo(Path)) return false;
  current = std::move(updated);
  return true;
}

QByteArray ProfileValue(QByteArrayView raw) {
  QByteArrayView value = TrimBlanks(raw);
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  if (quoted) value = value.sliced(1, value.size() - 2);
  return value.first(std::min(value.size(), MaxValueLength)).toByteArray();
}

std::optional<qint32> ParseProfileInteger(const QByteArray& text) {
  const bool zeroX = text.size() > 2 && (text.startsWith("0x") || text.startsWith("0X"));
  if (zeroX) return ParseHex(QByteArrayView(text).sliced(2));
  if (text.startsWith('$') || text.startsWith('x') || text.startsWith('X')) {
    return ParseHex(QByteArrayView(text).sliced(1));
  }
  return ParseDecimal(text);
}

QString PathWithExtension(const QString& path, const QString& extension) {
  for (qsizetype i = path.size() - 1; i >= 0; --i) {
    const QChar ch = path[i];
    if (ch == '.') return path.left(i) + extension;
    if (ch == '/' || ch == '\\' || ch == ':') break;
  }
  return path + extension;
}
