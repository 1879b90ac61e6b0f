#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QSize>
#include <QString>

class QSvgRenderer;

// The size the toolbar's buttons show their pictures at (main.ui's iconSize), which the build
// draws them at ahead; it comes from the build.
inline constexpr int ToolbarPixels = PARLVOX_TOOLBAR_PIXELS;

// The one way a picture file is drawn, by the program and by the build, which draws ahead the
// pictures that a start shows: the toolbar's at the size its buttons show them (drawing them
// at start was half of the main window's first frame), and the window icon's at the sizes it
// offers (an X11 window hands every one of them to the desktop as it shows).
QPixmap DrawnPicture(QSvgRenderer& renderer, const QSize& pixels);

// A picture drawn ahead is kept as its premultiplied pixels, exactly as drawn: a PNG keeps
// straight alpha, and the round trip would change the edges' pixels.
QByteArray DrawnAheadBytes(const QPixmap& drawn);
// The picture kept, or none when the bytes do not hold one of the size.
QPixmap FromDrawnAheadBytes(const QByteArray& bytes, const QSize& pixels);

// Where the build keeps a picture file's drawing ahead at a size: the resource
// ":/images/slot7-gears.svg" at 32 pixels is ":/drawn-ahead/slot7-gears.32".
QString DrawnAheadName(const QString& resourcePath, int pixels);
