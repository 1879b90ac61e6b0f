#include "DesignedFont.h"

#include <QFont>
#include <QWidget>

void SetFontPixelSize(QWidget& widget, int pixels) {
  QFont font = widget.font();
  font.setPixelSize(pixels);
  widget.setFont(font);
}
