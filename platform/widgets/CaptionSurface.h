#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QWindow;
struct wl_surface;
struct wl_subsurface;
struct wl_shm;
struct TWaylandGlobals;

// A small surface of the program's own on top of a window on Wayland (a sub-surface of Qt's),
// that shows one rectangle of it, drawn anew at each change without Qt. A frame of Qt's own
// takes a new buffer of the whole window, copies the shown one into it, and goes through
// Qt's repaint and its frame callbacks: five times a second, as the title scrolls, that was
// most of an idle program's time. Pointer input passes through it to the window below.
class TCaptionSurface {
 public:
  using TPainter = std::function<void(QPainter&, const QRect&)>;

  TCaptionSurface();
  ~TCaptionSurface();
  TCaptionSurface(const TCaptionSurface&) = delete;
  TCaptionSurface& operator=(const TCaptionSurface&) = delete;

  enum class TShown {
    // Not on Wayland, or the window is not shown: the window draws the rectangle itself.
    No,
    Shown,
    // Shown in a new place, which the compositor takes with the window's next frame: the
    // window draws the rectangle too.
    Moved,
  };

  // Draws the rectangle (in the window's coordinates) with the painter and shows it above the
  // window at once.
  TShown Show(QWindow& window, const QRect& rectangle, const TPainter& paint);
  // Takes the surface away, as when the window hides: Qt makes it a new surface to show again.
  void Detach();

 private:
  struct TBuffer;

  bool Attach(QWindow& window);
  TBuffer* FreeBuffer(const QSize& size);
  static std::unique_ptr<TBuffer> NewBuffer(wl_shm* shm, const QSize& size);
  void DropBuffers();

  const TWaylandGlobals* Globals = nullptr;
  wl_surface* Parent = nullptr;
  wl_surface* Surface = nullptr;
  wl_subsurface* Subsurface = nullptr;
  QPoint Position;
  int Scale = 1;
  std::vector<std::unique_ptr<TBuffer>> Buffers;
};
