/*
 * Converts between code-page bytes and UTF-16 text. Both directions share one table for 0x80 to
 * 0x9F and keep the value unchanged elsewhere, which makes them inverse for every byte.
 */
#include "CodePage.h"

#include <array>

namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> HighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t CharOfByte(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return HighControlRange[byte - 0x80];
  return byte;
}

char ByteOfChar(char16_t ch) {
  // Characters 0x80 to 0x9F are left to the table: 0x81 is found at index 1 and kept, while 0x80
  // is not in it and becomes "?".
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<char>(ch);
  for (std::size_t i = 0; i < HighControlRange.size(); ++i) {
    if (HighControlRange[i] == ch) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

QString FromCodePage(const QByteArray& bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    // Plain char may be signed; without the cast a byte from 0x80 up could turn negative and miss
    // the table.
    out[i] = QChar(CharOfByte(static_cast<unsigned char>(bytes[i])));
  }
  return text;
}

QByteArray ToCodePage(const QString& text) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  qsizetype length = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i].unicode();
    // A character outside the 16-bit plane is one "?", not two.
    if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    bytes[length++] = ByteOfChar(ch);
  }
  // Each surrogate pair leaves one byte unused at the end, still uninitialised, so it is cut off.
  bytes.truncate(length);
  return bytes;
}
