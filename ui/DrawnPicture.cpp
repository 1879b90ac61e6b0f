#include "DrawnPicture.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstring>

namespace {

constexpr QImage::Format KeptFormat = QImage::Format_ARGB32_Premultiplied;

}  // namespace

QPixmap DrawnPicture(QSvgRenderer& renderer, const QSize& pixels) {
  QPixmap pixmap(pixels);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  return pixmap;
}

QByteArray DrawnAheadBytes(const QPixmap& drawn) {
  const QImage image = drawn.toImage().convertToFormat(KeptFormat);
  return {reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()};
}

QPixmap FromDrawnAheadBytes(const QByteArray& bytes, const QSize& pixels) {
  QImage image(pixels, KeptFormat);
  if (image.isNull() || bytes.size() != image.sizeInBytes()) return {};
  std::memcpy(image.bits(), bytes.constData(), size_t(bytes.size()));
  return QPixmap::fromImage(std::move(image));
}

QString DrawnAheadName(const QString& resourcePath, int pixels) {
  return QStringLiteral(":/drawn-ahead/") + QFileInfo(resourcePath).completeBaseName() +
         QLatin1Char('.') + QString::number(pixels);
}
