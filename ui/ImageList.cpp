#include "ImageList.h"

#include <QString>
#include <limits>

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
    Pictures[slot] = StoredIcon(QString::fromLatin1(SlotFiles[slot]));
  }
}

const QIcon& TImageList::Picture(TImageSlot slot) const {
  return Pictures.at(slot);
}

QIcon ProgramIcon() {
  // The desktop picks the sizes it needs in its own pixels: the small picture is designed
  // for 16 pixels, the large one draws every size above.
  return StoredIcon({{QStringLiteral(":/images/parlvox-16.svg"), 16},
                     {ProgramPicture, std::numeric_limits<int>::max()}},
                    {{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}});
}
