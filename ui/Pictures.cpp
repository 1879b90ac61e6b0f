#include "Pictures.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "DrawnPicture.h"

namespace {

// What the build drew ahead of the file at the size, or none.
QPixmap DrawnAhead(const QString& resourcePath, const QSize& pixels) {
  if (pixels.width() != pixels.height()) return {};
  QFile kept(DrawnAheadName(resourcePath, pixels.width()));
  if (!kept.open(QIODevice::ReadOnly)) return {};
  return FromDrawnAheadBytes(kept.readAll(), pixels);
}

// Draws nothing until a size is asked for, then keeps what it drew: a window's icon offers
// several sizes of which a desktop shows one or two, and a toolbar button draws one size in
// a few modes. A size that the build drew ahead is taken from there.
class TPictureEngine final : public QIconEngine {
 public:
  TPictureEngine(QList<TSizedPicture> pictures, QList<QSize> offered)
      : Pictures(std::move(pictures)), Offered(std::move(offered)), Renderers(Pictures.size()) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    if (size.isEmpty() || Pictures.isEmpty()) return {};
    const auto key = std::make_tuple(size.width(), size.height(), int(mode));
    if (const auto drawn = Drawn.find(key); drawn != Drawn.end()) return drawn->second;
    const qsizetype which = PictureFor(std::max(size.width(), size.height()));
    QPixmap pixmap = DrawnAhead(Pictures[which].ResourcePath, size);
    if (pixmap.isNull()) pixmap = DrawnPicture(RendererOf(which), size);
    // Disabled and selected looks come from the style, as for any other icon.
    if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QStyleOption option;
      option.palette = QApplication::palette();
      pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }
    return Drawn.emplace(key, pixmap).first->second;
  }

  // A 16 by 16 rectangle at ratio 1.5 asks for 24 by 24 pixels. The ratio is set on a copy, which
  // detaches, so the kept pixmap stays at ratio 1.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap shown = pixmap(rect.size() * ratio, mode, state);
    shown.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, shown);
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return Offered; }
  QIconEngine* clone() const override { return new TPictureEngine(Pictures, Offered); }
  QString key() const override { return QStringLiteral("TPictureEngine"); }
  bool isNull() override { return Pictures.isEmpty(); }

 private:
  qsizetype PictureFor(int pixels) const {
    qsizetype which = 0;
    while (which + 1 < Pictures.size() && pixels > Pictures[which].UpTo) ++which;
    return which;
  }

  QSvgRenderer& RendererOf(qsizetype which) {
    std::unique_ptr<QSvgRenderer>& renderer = Renderers[which];
    if (!renderer) renderer = std::make_unique<QSvgRenderer>(Pictures[which].ResourcePath);
    return *renderer;
  }

  // Must stay declared before Renderers, whose length is taken from this member once the list has
  // been moved in.
  const QList<TSizedPicture> Pictures;
  const QList<QSize> Offered;
  std::vector<std::unique_ptr<QSvgRenderer>> Renderers;
  std::map<std::tuple<int, int, int>, QPixmap> Drawn;
};

}  // namespace

QPixmap StoredPicture(const QString& resourcePath, int size) {
  return StoredPicture(resourcePath, size, qApp ? qApp->devicePixelRatio() : 1.0);
}

QPixmap StoredPicture(const QString& resourcePath, int size, qreal ratio) {
  QSvgRenderer renderer(resourcePath);
  QPixmap pixmap = DrawnPicture(renderer, QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

QIcon StoredIcon(const QList<TSizedPicture>& pictures, const QList<QSize>& offered) {
  // The QIcon owns the engine and deletes it.
  return QIcon(new TPictureEngine(pictures, offered));
}

QIcon StoredIcon(const QString& resourcePath) {
  return StoredIcon({{resourcePath, std::numeric_limits<int>::max()}});
}
