#include "ApplicationTitle.h"

#include <QGuiApplication>
#include <QWindow>

#include "CodePage.h"

namespace {

QByteArray& StoredTitle() {
  static QByteArray title;
  return title;
}

// The desktop shows no more than this of a title; a received text may be megabytes long.
constexpr qsizetype ShownTitleLength = 255;

constexpr char ProgramTitle[] = "Parlvox";

}  // namespace

QByteArray TApplicationTitle::Title() {
  return StoredTitle();
}

QByteArray TApplicationTitle::ShownTitle() {
  return StoredTitle().left(ShownTitleLength);
}

void TApplicationTitle::SetTitle(const QByteArray& title) {
  StoredTitle() = title;
  // Qt shows the display name after every window caption, which the task bar shows. The
  // program's own name is in the caption already; an empty display name adds nothing.
  const QByteArray shown = title == ProgramTitle ? QByteArray() : ShownTitle();
  QGuiApplication::setApplicationDisplayName(FromCodePage(shown));
  // Captions take the display name in only when they are set.
  for (QWindow* window : QGuiApplication::topLevelWindows()) window->setTitle(window->title());
}
