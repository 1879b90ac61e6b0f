/*
 * Builds repeatable chat text from a fixed seed and a linear congruential generator.
 */
#include "ChatText.h"

#include <array>
#include <cstdint>

std::string ChatText(std::size_t size) {
  static constexpr std::array<const char*, 16> Words = {
      "the",   "line", "arrives", "and",   "is",    "shown",    "at", "once",
      "while", "we",   "talk",    "about", "lunch", "tomorrow", "ok", "see you"};
  std::string text;
  text.reserve(size + 160);
  std::uint32_t random = 12345;
  const auto next = [&random] { return random = random * 1103515245u + 12345u; };
  while (text.size() < size) {
    // The shift drops the low bits, which repeat soonest: bit 0 merely alternates.
    text += (next() >> 16) % 2 ? "Ann: " : "Bob: ";
    const std::uint32_t words = 1 + (next() >> 16) % 24;
    for (std::uint32_t word = 0; word < words; ++word) {
      if (word > 0) text += ' ';
      text += Words[(next() >> 16) % Words.size()];
    }
    text += "\r\n";
  }
  // The last line may overshoot, so the cut can fall inside a word or between CR and LF.
  text.resize(size);
  return text;
}
