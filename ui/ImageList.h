#pragma once

#include <QIcon>
#include <array>

#include "ChatWindow.h"

// The toolbar's pictures, one per slot, drawn from the program's own SVG files so that
// they are sharp at every size and screen density.
class TImageList {
 public:
  TImageList();

  const QIcon& Picture(TImageSlot slot) const;

 private:
  std::array<QIcon, ImageSlotCount> Pictures;
};

// The program's own icon, at 32 x 32 and 16 x 16.
QIcon ProgramIcon();
