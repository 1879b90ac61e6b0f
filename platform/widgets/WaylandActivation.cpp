/*
 * Asks the compositor to activate a window through the xdg-activation protocol, with a token
 * requested here or one handed in by the caller. Both entry points first look up the window's
 * surface and return false if it or the activation global is missing; Activate then sends the
 * request. True means that the request went out, not that the compositor granted it.
 */
#include "WaylandActivation.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "WaylandGlobals.h"
#include "xdg-activation-v1-client-protocol.h"

namespace {

// Qt's connection and the window's surface, once the window is on a Wayland display.
struct TWaylandWindow {
  const TWaylandGlobals* Globals = nullptr;
  wl_surface* Surface = nullptr;
};

// Surface is set only together with Globals, so a caller that has found Surface non-null may read
// through Globals.
TWaylandWindow WaylandWindowOf(QWidget& window) {
  const TWaylandGlobals* globals = WaylandGlobals();
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  QWindow* handle = window.windowHandle();
  if (!globals || !native || !handle || !window.isVisible()) return {};
  return {globals, static_cast<wl_surface*>(native->nativeResourceForWindow("surface", handle))};
}

void OnTokenDone(void* data, xdg_activation_token_v1*, const char* token) {
  *static_cast<QString*>(data) = QString::fromUtf8(token);
}

// Kept for the program's whole life, because libwayland stores the pointer to a listener and does
// not copy it.
const xdg_activation_token_v1_listener TokenListener{OnTokenDone};

// A token for the surface, asked for without an input event's serial; empty when none came.
QString NewToken(const TWaylandGlobals& globals, wl_surface* surface) {
  xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(globals.Activation);
  QString token;
  // The callback writes into the local token, so the request must be destroyed before this
  // function returns.
  xdg_activation_token_v1_add_listener(request, &TokenListener, &token);
  xdg_activation_token_v1_set_surface(request, surface);
  const QByteArray appId = QGuiApplication::desktopFileName().toUtf8();
  if (!appId.isEmpty()) xdg_activation_token_v1_set_app_id(request, appId.constData());
  xdg_activation_token_v1_commit(request);
  // The compositor answers the commit at once; the round trip carries its answer.
  wl_display_roundtrip_queue(globals.Display, globals.Queue);
  xdg_activation_token_v1_destroy(request);
  return token;
}

bool Activate(const TWaylandWindow& window, const QString& token) {
  if (token.isEmpty()) return false;
  xdg_activation_v1_activate(window.Globals->Activation, token.toUtf8().constData(),
                             window.Surface);
  // A request waits in the client's buffer; no reply is awaited here, so the flush sends it
  // without waiting for later traffic.
  wl_display_flush(window.Globals->Display);
  return true;
}

}  // namespace

bool RequestActivation(QWidget& window) {
  const TWaylandWindow wayland = WaylandWindowOf(window);
  if (!wayland.Surface || !wayland.Globals->Activation) return false;
  return Activate(wayland, NewToken(*wayland.Globals, wayland.Surface));
}

bool ActivateWithToken(QWidget& window, const QString& token) {
  const TWaylandWindow wayland = WaylandWindowOf(window);
  if (token.isEmpty() || !wayland.Surface || !wayland.Globals->Activation) return false;
  return Activate(wayland, token);
}
