#pragma once

#include <QColor>
#include <QPalette>

// Stored colours are 32-bit numbers: 0x80000000 plus an index names a system colour, any
// other value is an explicit colour laid out as 0x00BBGGRR.
inline constexpr qint32 WindowTextColour = qint32(0x80000008u);
inline constexpr qint32 ButtonFaceColour = qint32(0x8000000Fu);

QColor ScreenColour(qint32 value, const QPalette& palette);

// The explicit colour value of a picked colour: 0x00BBGGRR.
qint32 ColourValue(const QColor& colour);
