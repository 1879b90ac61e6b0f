/*
 * Translates between stored 32-bit colour values and Qt colours: reading looks system colours up
 * in the given palette, while writing gives plain colour bytes only.
 */
#include "ColourValues.h"

namespace {

// The desktop's nearest colour for each system colour index.
QPalette::ColorRole RoleOfSystemColour(quint32 index) {
  // An index without a case of its own falls to the window background role, so every index gets a
  // colour.
  switch (index) {
    case 5:
      return QPalette::Base;  // window background
    case 6:
      return QPalette::Shadow;  // window frame
    case 7:
      return QPalette::WindowText;  // menu text
    case WindowTextIndex:
      return QPalette::Text;
    case 13:
      return QPalette::Highlight;
    case 14:
      return QPalette::HighlightedText;
    case ButtonFaceIndex:
      return QPalette::Button;
    case 16:
      return QPalette::Dark;  // button shadow
    case 17:
      return QPalette::PlaceholderText;  // grey text
    case ButtonTextIndex:
      return QPalette::ButtonText;
    case 20:
      return QPalette::Light;  // button highlight
    case 21:
      return QPalette::Shadow;
    case 22:
      return QPalette::Midlight;
    case 23:
      return QPalette::ToolTipText;
    case 24:
      return QPalette::ToolTipBase;
    default:
      return QPalette::Window;
  }
}

}  // namespace

QColor ScreenColour(qint32 value, const QPalette& palette) {
  const auto bits = static_cast<quint32>(value);
  if ((bits & 0xFF000000u) == SystemColourFlag) {
    // Naming the active group keeps the colour the same when the window loses the focus.
    return palette.color(QPalette::Active, RoleOfSystemColour(bits & 0x00FFFFFFu));
  }
  // Red is the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
  return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

qint32 ColourValue(const QColor& colour) {
  // Alpha is dropped and the top byte stays zero, so the result is never negative.
  const QRgb rgb = colour.rgb();
  return static_cast<qint32>(static_cast<quint32>(qRed(rgb)) |
                             static_cast<quint32>(qGreen(rgb)) << 8 |
                             static_cast<quint32>(qBlue(rgb)) << 16);
}
