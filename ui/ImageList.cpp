#include "ImageList.h"

#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QSvgRenderer>

namespace {

// The picture of each slot, in slot order.
constexpr const char* SlotFiles[ImageSlotCount] = {
    ":/images/slot0-globe.svg",   ":/images/slot1-speaker.svg",
    ":/images/slot2-people.svg",  ":/images/slot3-speaker.svg",
    ":/images/slot4-speaker.svg", ":/images/slot5-speaker-muted.svg",
    ":/images/slot6-tick.svg",    ":/images/slot7-gears.svg",
    ":/images/slot8-exit.svg",    ":/images/slot9-listening.svg",
    ":/images/slot10-cross.svg",
};

QPixmap Rendered(const QString& file, int pixels) {
  QPixmap pixmap(pixels, pixels);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(file);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

}  // namespace

TImageList::TImageList() {
  for (int slot = 0; slot < ImageSlotCount; ++slot) {
    Pictures[slot] = QIcon(QString::fromLatin1(SlotFiles[slot]));
  }
}

const QIcon& TImageList::Picture(TImageSlot slot) const {
  return Pictures.at(slot);
}

QIcon ProgramIcon() {
  // The desktop picks the size it needs; the small one is drawn for its size, the others
  // are the large picture at the size asked for.
  QIcon icon;
  icon.addPixmap(Rendered(QStringLiteral(":/images/parlvox-16.svg"), 16));
  for (const int pixels : {32, 48, 64, 128}) {
    icon.addPixmap(Rendered(QStringLiteral(":/images/parlvox.svg"), pixels));
  }
  return icon;
}
