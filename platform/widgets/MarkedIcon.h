#pragma once

#include <QColor>
#include <QIcon>
#include <QPointF>
#include <QRectF>

// The colour of the mark: a red that reads on light and dark panels alike, ringed in white.
inline const QColor MarkColour(0xe0, 0x1b, 0x24);

// Where the mark's centre is when the icon is drawn in the area: over the top right corner of
// the square the icon fills, centred in the area.
QPointF MarkCentre(const QRectF& area);

// The icon with a round mark over its top right corner, drawn at every size it is asked for
// (a tray asks for its own), with the sizes the icon offers.
QIcon MarkedIcon(const QIcon& icon);
