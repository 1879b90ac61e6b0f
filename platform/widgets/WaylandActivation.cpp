#include "WaylandActivation.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstring>

#include "xdg-activation-v1-client-protocol.h"

namespace {

// The protocol's objects live on an event queue of their own, so that waiting for a token
// dispatches nothing of Qt's.
struct TActivation {
  wl_event_queue* Queue = nullptr;
  xdg_activation_v1* Manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* activation = static_cast<TActivation*>(data);
  if (std::strcmp(interface, xdg_activation_v1_interface.name) != 0 || activation->Manager) return;
  activation->Manager = static_cast<xdg_activation_v1*>(
      wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener{OnGlobal, OnGlobalRemoved};

// Looked up once per connection: one round trip over the queue.
const TActivation& ActivationOf(wl_display* display) {
  static wl_display* askedOn = nullptr;
  static TActivation activation;
  if (askedOn == display) return activation;
  askedOn = display;
  activation.Queue = wl_display_create_queue(display);
  auto* queued = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(queued), activation.Queue);
  wl_registry* registry = wl_display_get_registry(queued);
  wl_proxy_wrapper_destroy(queued);
  wl_registry_add_listener(registry, &RegistryListener, &activation);
  wl_display_roundtrip_queue(display, activation.Queue);
  wl_registry_destroy(registry);
  return activation;
}

// Qt's connection and the window's surface, once the window is on a Wayland display.
struct TWaylandWindow {
  wl_display* Display = nullptr;
  wl_surface* Surface = nullptr;
};

TWaylandWindow WaylandWindowOf(QWidget& window) {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return {};
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  QWindow* handle = window.windowHandle();
  if (!native || !handle || !window.isVisible()) return {};
  return {static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")),
          static_cast<wl_surface*>(native->nativeResourceForWindow("surface", handle))};
}

void OnTokenDone(void* data, xdg_activation_token_v1*, const char* token) {
  *static_cast<QString*>(data) = QString::fromUtf8(token);
}

const xdg_activation_token_v1_listener TokenListener{OnTokenDone};

// A token for the surface, asked for without an input event's serial; empty when none came.
QString NewToken(const TActivation& activation, wl_display* display, wl_surface* surface) {
  xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation.Manager);
  QString token;
  xdg_activation_token_v1_add_listener(request, &TokenListener, &token);
  xdg_activation_token_v1_set_surface(request, surface);
  const QByteArray appId = QGuiApplication::desktopFileName().toUtf8();
  if (!appId.isEmpty()) xdg_activation_token_v1_set_app_id(request, appId.constData());
  xdg_activation_token_v1_commit(request);
  // The compositor answers the commit at once; the round trip carries its answer.
  wl_display_roundtrip_queue(display, activation.Queue);
  xdg_activation_token_v1_destroy(request);
  return token;
}

bool Activate(const TWaylandWindow& window, const TActivation& activation, const QString& token) {
  if (token.isEmpty()) return false;
  xdg_activation_v1_activate(activation.Manager, token.toUtf8().constData(), window.Surface);
  wl_display_flush(window.Display);
  return true;
}

}  // namespace

bool RequestActivation(QWidget& window) {
  const TWaylandWindow wayland = WaylandWindowOf(window);
  if (!wayland.Display || !wayland.Surface) return false;
  const TActivation& activation = ActivationOf(wayland.Display);
  if (!activation.Manager) return false;
  return Activate(wayland, activation, NewToken(activation, wayland.Display, wayland.Surface));
}

bool ActivateWithToken(QWidget& window, const QString& token) {
  const TWaylandWindow wayland = WaylandWindowOf(window);
  if (token.isEmpty() || !wayland.Display || !wayland.Surface) return false;
  const TActivation& activation = ActivationOf(wayland.Display);
  return activation.Manager && Activate(wayland, activation, token);
}
