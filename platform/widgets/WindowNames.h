#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// The names a desktop shows for a top-level window: its caption in the title bar and its icon
// name in the task bar, where part of the caption may scroll a step five times a second.
//
// On X11, once the window exists on the display, both are written straight to the window's
// properties and sent together: the standard UTF-8 ones at every change, the old ones beside
// (in compound text, which keeps every character) only where the window manager does not
// list the standard ones in _NET_SUPPORTED, or while they are not set yet. Qt's setters
// convert through Xlib's locale and send each property on its own, and every property the
// server reports back wakes the program, the window manager and every other watcher again. Qt keeps
// the steady part of the caption as the window's title, which assistive technology reads, so a
// screen reader is not told of a new name at every step. Elsewhere, Qt's setters with the whole
// caption, and a frame of the title bar where the program draws it (TitleBar.h).
void ShowWindowNames(QWidget& window, const QString& steadyCaption, const QString& caption,
                     const QString& iconName);
// The icon name alone, as while the window is minimised.
void ShowIconName(QWidget& window, const QString& iconName);

// A text as X11's compound text encoding holds it, for the old names: Latin-1 as it is, any
// other character in a UTF-8 segment, controls other than tab and newline as "?".
QByteArray CompoundText(const QString& text);
