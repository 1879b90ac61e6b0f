// The INI reader on a file of any bytes, then one write into it: the written value reads
// back, and every other key reads as it did before.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "IniFile.h"

namespace {

// Names and values the program itself would write: one line each, a key that cannot pass
// for a section header or a comment.
QByteArray OneLine(QByteArray text) {
  text.replace('\r', ' ').replace('\n', ' ');
  return text;
}

// Names compare without the blanks around them and without regard to ASCII case.
QByteArray Folded(QByteArray name) {
  while (name.startsWith(' ') || name.startsWith('\t')) name.remove(0, 1);
  while (name.endsWith(' ') || name.endsWith('\t')) name.chop(1);
  return name.toLower();
}

QByteArray KeyName(QByteArray text) {
  text = Folded(OneLine(text).replace('=', ' '));
  while (text.startsWith('[') || text.startsWith(';')) text = Folded(text.mid(1));
  return text;
}

// Every name the file might hold, loosely: what looks like a header or a key on any line.
void CollectNames(const QByteArray& file, QByteArrayList& sections, QByteArrayList& keys) {
  constexpr qsizetype MaxNames = 12;
  for (const QByteArray& line : file.split('\n')) {
    const qsizetype open = line.indexOf('[');
    if (open >= 0 && sections.size() < MaxNames) {
      sections.append(line.mid(open + 1, line.lastIndexOf(']') - open - 1));
    }
    const qsizetype equals = line.indexOf('=');
    if (equals >= 0 && keys.size() < MaxNames) keys.append(line.left(equals));
  }
}

void Check(bool holds) {
  if (!holds) std::abort();
}

QString FilePath() {
  static QTemporaryDir dir;
  return dir.filePath("fuzz.ini");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const QByteArray section =
      OneLine(QByteArray::fromStdString(provider.ConsumeRandomLengthString(40)));
  const QByteArray key = KeyName(QByteArray::fromStdString(provider.ConsumeRandomLengthString(40)));
  const QByteArray value =
      OneLine(QByteArray::fromStdString(provider.ConsumeRandomLengthString(3000)));
  const QByteArray file = QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString());
  {
    QFile out(FilePath());
    Check(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size());
  }

  QByteArrayList sections{section};
  QByteArrayList keys{key};
  CollectNames(file, sections, keys);
  const QByteArray missing = "\x01missing";
  QByteArrayList before;
  {
    const TIniFile ini(FilePath());
    for (const QByteArray& s : sections) {
      for (const QByteArray& k : keys) {
        const QByteArray read = ini.ReadString(s, k, missing);
        Check(read == missing || read.size() <= 2047);
        Check(ini.ReadInteger(s, k, 7) ==
              ParseProfileInteger(ini.ReadString(s, k, {})).value_or(7));
        before.append(read);
      }
    }
  }

  TIniFile ini(FilePath());
  try {
    ini.WriteString(section, key, value);
  } catch (const std::runtime_error&) {
    std::abort();
  }
  const TIniFile reread(FilePath());
  qsizetype at = 0;
  for (const QByteArray& s : sections) {
    for (const QByteArray& k : keys) {
      const QByteArray read = reread.ReadString(s, k, missing);
      const bool written = Folded(s) == Folded(section) && Folded(k) == key;
      Check(read == (written ? ProfileValue(value) : before[at]));
      ++at;
    }
  }
  return 0;
}
