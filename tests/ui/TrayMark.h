#pragma once

// The mark on the tray icon, as a picture of it shows it.

#include <QColor>
#include <QImage>
#include <cstdlib>

#include "MarkedIcon.h"

// Whether the picture, the icon drawn over its whole area, shows the mark in its colour.
inline bool ShowsMark(const QImage& picture) {
  const QColor centre = picture.pixelColor(MarkCentre(picture.rect()).toPoint());
  const auto near = [](int one, int other) { return std::abs(one - other) < 8; };
  return centre.alpha() == 255 && near(centre.red(), MarkColour.red()) &&
         near(centre.green(), MarkColour.green()) && near(centre.blue(), MarkColour.blue());
}
