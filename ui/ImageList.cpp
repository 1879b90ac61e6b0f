#include "ImageList.h"

#include <QString>

#include "Pictures.h"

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
  // The desktop picks the size it needs in its own pixels; the small one is drawn for its
  // size, the others are the large picture at the size asked for.
  QIcon icon;
  icon.addPixmap(StoredPicture(QStringLiteral(":/images/parlvox-16.svg"), 16, 1.0));
  for (const int pixels : {32, 48, 64, 128}) {
    icon.addPixmap(StoredPicture(ProgramPicture, pixels, 1.0));
  }
  return icon;
}
