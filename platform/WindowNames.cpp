#include "WindowNames.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdlib>

#include "TitleBar.h"

namespace {

struct TAtoms {
  xcb_atom_t Name = XCB_ATOM_NONE;
  xcb_atom_t IconName = XCB_ATOM_NONE;
  xcb_atom_t Utf8 = XCB_ATOM_NONE;
};

// Asked once per connection: the three requests go out together, then one round trip.
const TAtoms& AtomsOf(xcb_connection_t* connection) {
  static xcb_connection_t* askedOn = nullptr;
  static TAtoms atoms;
  if (askedOn == connection) return atoms;
  askedOn = connection;
  const std::array<const char*, 3> names{"_NET_WM_NAME", "_NET_WM_ICON_NAME", "UTF8_STRING"};
  std::array<xcb_intern_atom_cookie_t, 3> cookies{};
  for (size_t i = 0; i < names.size(); ++i) {
    cookies[i] = xcb_intern_atom(connection, 0, uint16_t(qstrlen(names[i])), names[i]);
  }
  std::array<xcb_atom_t, 3> found{};
  for (size_t i = 0; i < cookies.size(); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
    found[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
  }
  atoms = {found[0], found[1], found[2]};
  return atoms;
}

// The X11 connection and the window's id, once the window exists there; none elsewhere.
struct TX11Window {
  xcb_connection_t* Connection = nullptr;
  xcb_window_t Id = 0;
};

TX11Window X11WindowOf(QWidget& window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // The offscreen platform answers too, without a connection.
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  QWindow* handle = window.windowHandle();
  if (!connection || !handle || !window.testAttribute(Qt::WA_WState_Created)) return {};
  return {connection, xcb_window_t(handle->winId())};
}

void SetProperty(const TX11Window& window, xcb_atom_t property, xcb_atom_t type,
                 const QByteArray& value) {
  xcb_change_property(window.Connection, XCB_PROP_MODE_REPLACE, window.Id, property, type, 8,
                      uint32_t(value.size()), value.constData());
}

// The old properties hold Latin-1; what it lacks shows as "?".
void SetNames(const TX11Window& window, xcb_atom_t standard, xcb_atom_t old, const QString& name) {
  SetProperty(window, standard, AtomsOf(window.Connection).Utf8, name.toUtf8());
  SetProperty(window, old, XCB_ATOM_STRING, name.toLatin1());
}

// A title shows "[*]" only when it is written twice; a peer's text may hold it.
QString LiteralTitle(QString text) {
  return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace

void ShowWindowNames(QWidget& window, const QString& steadyCaption, const QString& caption,
                     const QString& iconName) {
  const TX11Window x11 = X11WindowOf(window);
  if (!x11.Connection) {
    window.setWindowIconText(iconName);
    SetCaptionAndTitleBar(window, LiteralTitle(caption));
    return;
  }
  // Qt writes its title only when it changes; ours follows it at once.
  window.setWindowTitle(LiteralTitle(steadyCaption));
  const TAtoms& atoms = AtomsOf(x11.Connection);
  SetNames(x11, atoms.Name, XCB_ATOM_WM_NAME, caption);
  SetNames(x11, atoms.IconName, XCB_ATOM_WM_ICON_NAME, iconName);
  xcb_flush(x11.Connection);
}

void ShowIconName(QWidget& window, const QString& iconName) {
  const TX11Window x11 = X11WindowOf(window);
  if (!x11.Connection) return window.setWindowIconText(iconName);
  SetNames(x11, AtomsOf(x11.Connection).IconName, XCB_ATOM_WM_ICON_NAME, iconName);
  xcb_flush(x11.Connection);
}
