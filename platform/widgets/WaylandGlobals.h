#pragma once

struct wl_display;
struct wl_event_queue;
struct xdg_activation_v1;
struct wl_compositor;
struct wl_subcompositor;
struct wl_shm;

// What the compositor offers that the program asks of it itself, beside Qt: looked up once per
// connection, over an event queue of the program's own, so that waiting for an answer
// dispatches nothing of Qt's.
struct TWaylandGlobals {
  wl_display* Display = nullptr;
  wl_event_queue* Queue = nullptr;
  // Null where the compositor has no xdg-activation.
  xdg_activation_v1* Activation = nullptr;
  // For surfaces of the program's own inside Qt's windows; null where one of them is missing
  // (the compositor must offer damage in buffer coordinates).
  wl_compositor* Compositor = nullptr;
  wl_subcompositor* Subcompositor = nullptr;
  wl_shm* Shm = nullptr;
  // The compositor offers to draw windows' frames itself (xdg-decoration), which Qt then asks
  // for; without it, every window's frame is the program's to draw.
  bool OffersFrames = false;
};

// Those of Qt's Wayland connection; null on any other platform.
const TWaylandGlobals* WaylandGlobals();
