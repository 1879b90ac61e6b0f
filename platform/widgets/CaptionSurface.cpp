#include "CaptionSurface.h"

#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWindow>
#include <cmath>

#include "WaylandGlobals.h"

// One buffer in shared memory, and whether the compositor still holds it.
struct TCaptionSurface::TBuffer {
  TBuffer(wl_buffer* buffer, uchar* memory, qsizetype bytes, const QSize& size, int stride)
      : Buffer(buffer),
        Memory(memory),
        Bytes(bytes),
        Image(memory, size.width(), size.height(), stride, QImage::Format_RGB32) {}
  ~TBuffer() {
    wl_buffer_destroy(Buffer);
    munmap(Memory, size_t(Bytes));
  }
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  wl_buffer* Buffer;
  uchar* Memory;
  qsizetype Bytes;
  QImage Image;
  bool Busy = false;
};

namespace {

// Beyond the one the compositor shows and the one drawn next, one not yet given back when the
// next change comes.
constexpr size_t MostBuffers = 3;

void OnRelease(void* data, wl_buffer*) {
  *static_cast<bool*>(data) = false;
}

const wl_buffer_listener ReleaseListener{OnRelease};

wl_surface* SurfaceOf(QWindow& window) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!native || !window.handle() || !window.isVisible()) return nullptr;
  return static_cast<wl_surface*>(native->nativeResourceForWindow("surface", &window));
}

}  // namespace

TCaptionSurface::TCaptionSurface() : Globals(WaylandGlobals()) {}

TCaptionSurface::~TCaptionSurface() {
  Detach();
}

TCaptionSurface::TShown TCaptionSurface::Show(QWindow& window, const QRect& rectangle,
                                              const TPainter& paint) {
  if (rectangle.isEmpty() || !Attach(window)) return TShown::No;
  bool moved = false;
  const int scale = std::max(int(std::lround(window.devicePixelRatio())), 1);
  if (scale != Scale) {
    Scale = scale;
    wl_surface_set_buffer_scale(Surface, scale);
  }
  if (rectangle.topLeft() != Position) {
    Position = rectangle.topLeft();
    wl_subsurface_set_position(Subsurface, Position.x(), Position.y());
    moved = true;
  }
  TBuffer* buffer = FreeBuffer(rectangle.size() * scale);
  if (!buffer) return TShown::No;
  buffer->Image.setDevicePixelRatio(scale);
  {
    QPainter painter(&buffer->Image);
    painter.translate(-rectangle.topLeft());
    paint(painter, rectangle);
  }
  buffer->Busy = true;
  wl_surface_attach(Surface, buffer->Buffer, 0, 0);
  wl_surface_damage_buffer(Surface, 0, 0, buffer->Image.width(), buffer->Image.height());
  wl_surface_commit(Surface);
  wl_display_flush(Globals->Display);
  return moved ? TShown::Moved : TShown::Shown;
}

void TCaptionSurface::Detach() {
  DropBuffers();
  if (Subsurface) wl_subsurface_destroy(Subsurface);
  if (Surface) wl_surface_destroy(Surface);
  Subsurface = nullptr;
  Surface = nullptr;
  Parent = nullptr;
  if (Globals) wl_display_flush(Globals->Display);
}

// The surface above the window's, made anew for each surface Qt gives the window.
bool TCaptionSurface::Attach(QWindow& window) {
  if (!Globals || !Globals->Compositor || !Globals->Subcompositor || !Globals->Shm) return false;
  wl_surface* parent = SurfaceOf(window);
  if (!parent) return false;
  if (parent == Parent && Surface) return true;
  Detach();
  Surface = wl_compositor_create_surface(Globals->Compositor);
  // The pointer goes through to the window: its title bar moves it and takes double clicks.
  wl_region* nothing = wl_compositor_create_region(Globals->Compositor);
  wl_surface_set_input_region(Surface, nothing);
  wl_region_destroy(nothing);
  Subsurface = wl_subcompositor_get_subsurface(Globals->Subcompositor, Surface, parent);
  // Its frames show as they come, not with the window's.
  wl_subsurface_set_desync(Subsurface);
  Parent = parent;
  // Not where it is yet: the first frame places it.
  Position = {-1, -1};
  Scale = 1;
  return true;
}

// A buffer of the size that the compositor has given back, or a new one.
TCaptionSurface::TBuffer* TCaptionSurface::FreeBuffer(const QSize& size) {
  // The compositor's answers wait on the program's own queue until asked for.
  wl_display_dispatch_queue_pending(Globals->Display, Globals->Queue);
  for (size_t i = 0; i < Buffers.size(); ++i) {
    TBuffer& buffer = *Buffers[i];
    if (buffer.Image.size() == size && !buffer.Busy) return &buffer;
    if (buffer.Image.size() != size && !buffer.Busy) {
      Buffers.erase(Buffers.begin() + qsizetype(i));
      --i;
    }
  }
  if (Buffers.size() >= MostBuffers) {
    wl_display_roundtrip_queue(Globals->Display, Globals->Queue);
    for (const auto& buffer : Buffers) {
      if (buffer->Image.size() == size && !buffer->Busy) return buffer.get();
    }
    return nullptr;
  }
  std::unique_ptr<TBuffer> made = NewBuffer(Globals->Shm, size);
  if (!made) return nullptr;
  wl_buffer_add_listener(made->Buffer, &ReleaseListener, &made->Busy);
  Buffers.push_back(std::move(made));
  return Buffers.back().get();
}

void TCaptionSurface::DropBuffers() {
  Buffers.clear();
}

// In a shared memory file of its own; null when the system has no room for it.
std::unique_ptr<TCaptionSurface::TBuffer> TCaptionSurface::NewBuffer(wl_shm* shm,
                                                                     const QSize& size) {
  const int stride = size.width() * 4;
  const qsizetype bytes = qsizetype(stride) * size.height();
  const int file = memfd_create("parlvox-caption", MFD_CLOEXEC);
  if (file < 0) return nullptr;
  void* memory = MAP_FAILED;
  if (ftruncate(file, off_t(bytes)) == 0) {
    memory = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  }
  if (memory == MAP_FAILED) {
    close(file);
    return nullptr;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, file, int32_t(bytes));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), stride,
                                                WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(file);
  return std::make_unique<TBuffer>(buffer, static_cast<uchar*>(memory), bytes, size, stride);
}
