#pragma once

#include <QColor>
#include <QPalette>

#include "SystemColours.h"

// The designed colours of the conversation view, as stored values (SystemColours.h).
inline constexpr qint32 WindowTextColour = SystemColour(WindowTextIndex);
inline constexpr qint32 ButtonFaceColour = SystemColour(ButtonFaceIndex);

// The colour on the screen for a stored value: a system colour from the palette.
QColor ScreenColour(qint32 value, const QPalette& palette);

// The explicit colour value of a picked colour: 0x00BBGGRR.
qint32 ColourValue(const QColor& colour);
