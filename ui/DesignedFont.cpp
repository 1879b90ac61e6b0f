#include "DesignedFont.h"

#include <QFont>
#include <QLabel>
#include <QWidget>
#include <algorithm>

// Without the stand-ins the system's choice (often a wide face) would cut labels short.
void InstallFaceStandIns() {
  static const bool installed = [] {
    const QStringList sameWidths{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                 QStringLiteral("Nimbus Sans"),
                                 QStringLiteral("DejaVu Sans Condensed")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sameWidths);
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), sameWidths);
    return true;
  }();
  Q_UNUSED(installed);
}

void SetFontPixelSize(QWidget& widget, int pixels) {
  InstallFaceStandIns();
  QFont font = widget.font();
  font.setPixelSize(pixels);
  widget.setFont(font);
}

void SetDesignedFont(QWidget& window, const QString& face, int pixels) {
  InstallFaceStandIns();
  QFont font;
  font.setFamilies({face});
  font.setPixelSize(pixels);
  window.setFont(font);
}

void FitLabelToText(QLabel& label) {
  const int width = label.sizeHint().width();
  const QRect designed = label.geometry();
  const bool keepsRightEdge = label.alignment().testFlag(Qt::AlignRight);
  const int left = keepsRightEdge ? designed.right() + 1 - width : designed.left();
  label.setGeometry(left, designed.top(), width, designed.height());
}

qint32 PointSizeOf(const QFont& font) {
  if (font.pointSize() > 0) return font.pointSize();
  return qRound(font.pixelSize() * 72.0 / 96.0);
}

int NearestShownPointSize(qint32 points) {
  return std::max(points, 1);
}
