#pragma once

// What the tests expect of raised errors: the text the user would be shown.

#include <QString>
#include <functional>
#include <stdexcept>

// The text of the error that the action raises; empty when it raises none.
inline QString ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

// Whether the text is that of a listen refused because the port is taken, as an error raised
// or as the box that shows it.
inline bool IsTakenPortError(const QString& text) {
  return text.startsWith(QStringLiteral("Windows socket error: ")) &&
         text.endsWith(QStringLiteral(", on API 'bind'"));
}
