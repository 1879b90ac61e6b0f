#pragma once

#include <Qt>

// Either Enter key: the main keyboard's Return or the keypad's Enter.
inline bool IsEnterKey(int qtKey) {
  return qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter;
}
