#include "TitleBar.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <QWindow>

namespace {

// The title bar is the program's own when the platform is Wayland and the window has a frame:
// a compositor that draws frames itself leaves none around the window's surface.
bool DrawsOwnTitleBar(QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle && QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
         handle->frameMargins().top() > 0;
}

}  // namespace

void SetCaptionAndTitleBar(QWidget& window, const QString& caption) {
  if (window.windowTitle() == caption) return;
  window.setWindowTitle(caption);
  if (!window.isVisible() || !DrawsOwnTitleBar(window)) return;
  QBackingStore* store = window.backingStore();
  if (!store) return;
  // A frame that paints and flushes none of the window's content: the backing store takes a
  // buffer the compositor has let go (the one it shows may not change under it), and the
  // flush draws the title bar into it and sends it with the title bar's region alone.
  store->beginPaint(QRegion());
  store->endPaint();
  store->flush(QRegion(), window.windowHandle());
}
