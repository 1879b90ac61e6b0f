// The integer reading rule against a plain restatement of it, and every number it writes
// read back as itself.

#include <QByteArray>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "IniFile.h"

namespace {

// Eight digits fill 32 bits, and the value is kept as a bit pattern: "ffffffff" gives -1 and
// "80000000" the lowest qint32.
std::optional<qint32> Hex(const QByteArray& digits) {
  if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
  bool ok = false;
  const uint value = digits.toUInt(&ok, 16);
  // toUInt takes blanks and a sign, which the rule does not.
  for (const char ch : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return static_cast<qint32>(value);
}

std::optional<qint32> Decimal(const QByteArray& text) {
  // Only one sign is dropped, so "+-5" leaves "-5" and fails the digit check.
  const QByteArray digits = text.startsWith('-') || text.startsWith('+') ? text.mid(1) : text;
  if (digits.isEmpty()) return std::nullopt;
  for (const char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
  }
  bool ok = false;
  // Converts the text with its sign, because the range is lopsided: "-2147483648" fits,
  // "2147483648" overflows and gives no value.
  const int value = text.toInt(&ok, 10);
  if (ok) return value;
  return std::nullopt;
}

std::optional<qint32> Expected(const QByteArray& text) {
  // A bare "0x" falls through to Decimal, which rejects the x.
  if (text.size() > 2 && (text.startsWith("0x") || text.startsWith("0X"))) return Hex(text.mid(2));
  if (text.startsWith('$') || text.startsWith('x') || text.startsWith('X')) return Hex(text.mid(1));
  return Decimal(text);
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Check(ParseProfileInteger(text) == Expected(text));
  if (size >= sizeof(qint32)) {
    qint32 number = 0;
    // Copies the bytes because data need not be aligned for a qint32.
    std::memcpy(&number, data, sizeof number);
    Check(ParseProfileInteger(QByteArray::number(number)) == number);
    // Unsigned, so a negative number is written as its bit pattern: -1 becomes "$ffffffff", not
    // "$-1".
    Check(ParseProfileInteger("$" + QByteArray::number(static_cast<quint32>(number), 16)) ==
          number);
  }
  return 0;
}
