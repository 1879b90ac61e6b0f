#pragma once

#include <QColor>
#include <QPalette>

// Stored colours are 32-bit numbers: 0x80000000 plus an index names a system colour, any
// other value is an explicit colour laid out as 0x00BBGGRR.
QColor ScreenColour(qint32 value, const QPalette& palette);
