#include "Pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

QPixmap StoredPicture(const QString& resourcePath, int size) {
  return StoredPicture(resourcePath, size, qApp ? qApp->devicePixelRatio() : 1.0);
}

QPixmap StoredPicture(const QString& resourcePath, int size, qreal ratio) {
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(resourcePath);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}
