/*
 * Wraps an icon in an engine that paints the icon first and a white-ringed dot over its top right
 * corner. Direct painting and pixmaps share one paint routine, which derives the dot from the
 * target rectangle, so it scales with the icon.
 */
#include "MarkedIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

// The mark's diameter as a share of the icon's side: at 16 pixels it is still 8 across.
constexpr qreal MarkShare = 0.5;

qreal MarkDiameter(const QRectF& area) {
  return std::min(area.width(), area.height()) * MarkShare;
}

void PaintMark(QPainter& painter, const QRectF& area) {
  const qreal diameter = MarkDiameter(area);
  QRectF mark(0, 0, diameter, diameter);
  mark.moveCenter(MarkCentre(area));
  const qreal ring = std::max(1.0, diameter / 8);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, ring));
  painter.setBrush(MarkColour);
  // The pen straddles the outline, so the ellipse shrinks by half a ring on each side: at 16
  // pixels, a 7-pixel ellipse with a 1-pixel ring fills the 8-pixel mark.
  painter.drawEllipse(mark.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
  painter.restore();
}

class TMarkedEngine final : public QIconEngine {
 public:
  explicit TMarkedEngine(QIcon icon) : Icon(std::move(icon)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon.paint(painter, rect, Qt::AlignCenter, mode, state);
    PaintMark(*painter, rect);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap marked(size);
    // A new pixmap starts with undefined pixels, which would show around the icon.
    marked.fill(Qt::transparent);
    QPainter painter(&marked);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return marked;
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon.availableSizes(mode, state);
  }
  QIconEngine* clone() const override { return new TMarkedEngine(Icon); }
  QString key() const override { return QStringLiteral("TMarkedEngine"); }

 private:
  QIcon Icon;
};

}  // namespace

QPointF MarkCentre(const QRectF& area) {
  const qreal side = std::min(area.width(), area.height());
  const qreal radius = MarkDiameter(area) / 2;
  // Measured from the centred square, not the area's edge: a 32 by 16 area at the origin gives
  // (20, 4).
  return {area.center().x() + side / 2 - radius, area.center().y() - side / 2 + radius};
}

QIcon MarkedIcon(const QIcon& icon) {
  return QIcon(new TMarkedEngine(icon));
}
