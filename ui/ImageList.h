#pragma once

#include <QIcon>
#include <array>

#include "ChatWindow.h"

// The toolbar's pictures, one per slot, drawn from the program's own SVG files so that
// they are sharp at every size and screen density; each is drawn when first shown.
class TImageList {
 public:
  TImageList();

  const QIcon& Picture(TImageSlot slot) const;

 private:
  std::array<QIcon, ImageSlotCount> Pictures;
};

// The program's own icon, offered at 16, 32, 48, 64 and 128 pixels and drawn at those shown.
QIcon ProgramIcon();
