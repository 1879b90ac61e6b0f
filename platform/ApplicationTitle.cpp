#include "ApplicationTitle.h"

#include <QGuiApplication>

#include "CodePage.h"

namespace {

QByteArray& StoredTitle() {
  static QByteArray title;
  return title;
}

// The desktop shows no more than this of a title; a received text may be megabytes long.
constexpr qsizetype ShownTitleLength = 255;

}  // namespace

QByteArray TApplicationTitle::Title() {
  return StoredTitle();
}

void TApplicationTitle::SetTitle(const QByteArray& title) {
  StoredTitle() = title;
  // Qt shows the display name beside every window caption and in the task bar.
  QGuiApplication::setApplicationDisplayName(FromCodePage(title.left(ShownTitleLength)));
}
