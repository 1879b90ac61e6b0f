/*
 * Collects the compositor's globals into one static record for the Wayland connection that Qt
 * already holds. The first call for a connection lists the registry on a private queue, where
 * OnGlobal fills the record through Bind; later calls return it without asking again. A global
 * announced after that single round trip is not picked up.
 */
#include "WaylandGlobals.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <cstring>

#include "xdg-activation-v1-client-protocol.h"

namespace {

// The name xdg-decoration's manager is offered under.
constexpr char DecorationManager[] = "zxdg_decoration_manager_v1";

// The first global of the interface in at least the version, bound in that version.
template <typename T>
void Bind(T*& bound, const wl_interface& wanted, uint32_t version, wl_registry* registry,
          uint32_t name, const char* interface, uint32_t offered) {
  // With version 4 wanted, an offer of 3 leaves the pointer null, while an offer of 6 is bound as
  // 4.
  if (bound || offered < version || std::strcmp(interface, wanted.name) != 0) return;
  bound = static_cast<T*>(wl_registry_bind(registry, name, &wanted, version));
}

// Damage in buffer coordinates came with the compositor's fourth version.
constexpr uint32_t CompositorVersion = 4;

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  auto* globals = static_cast<TWaylandGlobals*>(data);
  if (std::strcmp(interface, DecorationManager) == 0) globals->OffersFrames = true;
  Bind(globals->Activation, xdg_activation_v1_interface, 1, registry, name, interface, version);
  Bind(globals->Compositor, wl_compositor_interface, CompositorVersion, registry, name, interface,
       version);
  Bind(globals->Subcompositor, wl_subcompositor_interface, 1, registry, name, interface, version);
  Bind(globals->Shm, wl_shm_interface, 1, registry, name, interface, version);
}

// libwayland aborts on an event whose listener entry is null, so this stays even though it does
// nothing.
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener{OnGlobal, OnGlobalRemoved};

wl_display* QtDisplay() {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
                : nullptr;
}

}  // namespace

// One round trip over the program's queue, for the first to ask.
const TWaylandGlobals* WaylandGlobals() {
  static TWaylandGlobals globals;
  wl_display* display = QtDisplay();
  if (!display) return nullptr;
  if (globals.Display == display) return &globals;
  // Members not listed here return to null or false, so Bind fills them afresh for a new
  // connection.
  globals = {display, wl_display_create_queue(display)};
  // The registry inherits the wrapper's queue, and the globals bound from it inherit the
  // registry's; Qt's own display proxy keeps its queue.
  auto* queued = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(queued), globals.Queue);
  wl_registry* registry = wl_display_get_registry(queued);
  wl_proxy_wrapper_destroy(queued);
  wl_registry_add_listener(registry, &RegistryListener, &globals);
  wl_display_roundtrip_queue(display, globals.Queue);
  // The bound globals are proxies of their own and outlive the registry.
  wl_registry_destroy(registry);
  return &globals;
}
