#pragma once

#include <QtGlobal>

// Stored colours are 32-bit numbers: 0x80000000 plus an index names a system colour of the
// desktop, any other value is an explicit colour laid out as 0x00BBGGRR.
inline constexpr quint32 SystemColourFlag = 0x80000000u;

// The indexes of the system colours that the program's designs name.
inline constexpr quint32 WindowTextIndex = 8;
inline constexpr quint32 ButtonFaceIndex = 15;
inline constexpr quint32 ButtonTextIndex = 18;

// The stored value that names the system colour of the index.
constexpr qint32 SystemColour(quint32 index) {
  return static_cast<qint32>(SystemColourFlag | index);
}
