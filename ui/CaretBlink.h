#pragma once

#include <QtGlobal>

// How long a caret blinks after the user last typed, clicked or gave it the focus, as desktops'
// own text fields do: then it stays shown, and a window left alone draws nothing.
inline constexpr qint64 CaretBlinkMilliseconds = 10000;
