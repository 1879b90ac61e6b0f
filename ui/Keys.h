#pragma once

#include <QKeyEvent>
#include <QString>
#include <Qt>
#include <algorithm>

// Either Enter key: the main keyboard's Return or the keypad's Enter.
inline bool IsEnterKey(int qtKey) {
  return qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter;
}

// The keyboard's keys for a control's context menu: the Menu key and Shift+F10.
inline bool IsContextKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  return (event.key() == Qt::Key_Menu && held == Qt::NoModifier) ||
         (event.key() == Qt::Key_F10 && held == Qt::ShiftModifier);
}

// A key that types text: printable characters with no Ctrl, Alt or Meta held (Shift and
// the keypad type too). Navigation and copy keys type nothing, so they are never this.
inline bool IsTypedText(const QKeyEvent& event) {
  constexpr Qt::KeyboardModifiers Commanding =
      Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  const QString text = event.text();
  return !text.isEmpty() && !(event.modifiers() & Commanding) &&
         std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.isPrint(); });
}
