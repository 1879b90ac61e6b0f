#include "WindowNames.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdlib>

namespace {

struct TAtoms {
  xcb_atom_t Name = XCB_ATOM_NONE;
  xcb_atom_t IconName = XCB_ATOM_NONE;
  xcb_atom_t Utf8 = XCB_ATOM_NONE;
  xcb_atom_t CompoundText = XCB_ATOM_NONE;
  xcb_atom_t Supported = XCB_ATOM_NONE;
};

// Asked once per connection: the requests go out together, then one round trip.
const TAtoms& AtomsOf(xcb_connection_t* connection) {
  static xcb_connection_t* askedOn = nullptr;
  static TAtoms atoms;
  if (askedOn == connection) return atoms;
  askedOn = connection;
  const std::array<const char*, 5> names{"_NET_WM_NAME", "_NET_WM_ICON_NAME", "UTF8_STRING",
                                         "COMPOUND_TEXT", "_NET_SUPPORTED"};
  std::array<xcb_intern_atom_cookie_t, 5> cookies{};
  for (size_t i = 0; i < names.size(); ++i) {
    cookies[i] = xcb_intern_atom(connection, 0, uint16_t(qstrlen(names[i])), names[i]);
  }
  std::array<xcb_atom_t, 5> found{};
  for (size_t i = 0; i < cookies.size(); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
    found[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
  }
  atoms = {found[0], found[1], found[2], found[3], found[4]};
  return atoms;
}

// The X11 connection and the window's id, once the window exists there; none elsewhere.
struct TX11Window {
  xcb_connection_t* Connection = nullptr;
  xcb_window_t Id = 0;
  QWindow* Handle = nullptr;
};

// The application's X11 connection, asked once: the names are shown five times a second.
xcb_connection_t* X11Connection() {
  static QPointer<QGuiApplication> askedOf;
  static xcb_connection_t* connection = nullptr;
  if (askedOf && askedOf == qGuiApp) return connection;
  askedOf = qGuiApp;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // The offscreen platform answers too, without a connection.
  connection = x11 ? x11->connection() : nullptr;
  return connection;
}

TX11Window X11WindowOf(QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  QWindow* handle = window.windowHandle();
  if (!connection || !handle || !window.testAttribute(Qt::WA_WState_Created)) return {};
  return {connection, xcb_window_t(handle->winId()), handle};
}

// One name of a window: the standard property, which a window manager that lists it in
// _NET_SUPPORTED reads, and the old one beside it for those that do not (and whoever reads
// it once).
struct TNameState {
  bool ManagerReadsStandard = false;
  bool OldSet = false;
};
struct TNamesState {
  TNameState Caption;
  TNameState IconName;
};

// What the window manager that runs as a window is first named reads, one round trip then.
TNamesState AskManager(xcb_connection_t* connection, const TAtoms& atoms) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, atoms.Supported, XCB_ATOM_ATOM, 0, 4096),
      nullptr);
  TNamesState state;
  if (reply && reply->format == 32) {
    const auto* listed = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
      if (listed[i] == atoms.Name) state.Caption.ManagerReadsStandard = true;
      if (listed[i] == atoms.IconName) state.IconName.ManagerReadsStandard = true;
    }
  }
  std::free(reply);
  return state;
}

// Kept for each window while it lives.
TNamesState& NamesStateOf(const TX11Window& window) {
  static QHash<QWindow*, TNamesState> states;
  auto found = states.find(window.Handle);
  if (found == states.end()) {
    QObject::connect(window.Handle, &QObject::destroyed,
                     [handle = window.Handle] { states.remove(handle); });
    found = states.insert(window.Handle, AskManager(window.Connection, AtomsOf(window.Connection)));
  }
  return *found;
}

void SetProperty(const TX11Window& window, xcb_atom_t property, xcb_atom_t type,
                 const QByteArray& value) {
  xcb_change_property(window.Connection, XCB_PROP_MODE_REPLACE, window.Id, property, type, 8,
                      uint32_t(value.size()), value.constData());
}

// The standard name in UTF-8 at every change; the old one, in compound text, only where the
// window manager does not read the standard one, or while it was not set yet: each property
// written wakes every client that watches the window.
void SetNames(const TX11Window& window, xcb_atom_t standard, xcb_atom_t old, TNameState& state,
              const QString& name) {
  const TAtoms& atoms = AtomsOf(window.Connection);
  SetProperty(window, standard, atoms.Utf8, name.toUtf8());
  if (state.ManagerReadsStandard && state.OldSet) return;
  SetProperty(window, old, atoms.CompoundText, CompoundText(name));
  state.OldSet = true;
}

}  // namespace

QByteArray CompoundText(const QString& text) {
  // Latin-1 is the encoding's own (ASCII left, Latin-1's upper half right); other characters
  // go in UTF-8 segments. Controls other than tab and newline have no place in it: an escape
  // would start a sequence.
  constexpr char Utf8Begins[] = "\x1b%G";
  constexpr char Utf8Ends[] = "\x1b%@";
  QByteArray encoded;
  encoded.reserve(text.size());
  bool inUtf8 = false;
  for (const char32_t character : text.toUcs4()) {
    const bool control = (character < 0x20 && character != '\t' && character != '\n') ||
                         (character >= 0x7f && character < 0xa0);
    const bool latin1 = character < 0x100;
    if (inUtf8 == (latin1 || control)) {
      encoded += inUtf8 ? Utf8Ends : Utf8Begins;
      inUtf8 = !inUtf8;
    }
    if (control) {
      encoded += '?';
    } else if (latin1) {
      encoded += char(character);
    } else {
      encoded += QString::fromUcs4(&character, 1).toUtf8();
    }
  }
  if (inUtf8) encoded += Utf8Ends;
  return encoded;
}

namespace {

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
    window.setWindowTitle(LiteralTitle(caption));
    return;
  }
  TNamesState& state = NamesStateOf(x11);
  // Qt writes its title, both names of the caption, only when it changes; ours follows it at
  // once, the old one too.
  const QString steady = LiteralTitle(steadyCaption);
  if (window.windowTitle() != steady) state.Caption.OldSet = false;
  window.setWindowTitle(steady);
  const TAtoms& atoms = AtomsOf(x11.Connection);
  SetNames(x11, atoms.Name, XCB_ATOM_WM_NAME, state.Caption, caption);
  SetNames(x11, atoms.IconName, XCB_ATOM_WM_ICON_NAME, state.IconName, iconName);
  xcb_flush(x11.Connection);
}

void ShowIconName(QWidget& window, const QString& iconName) {
  const TX11Window x11 = X11WindowOf(window);
  if (!x11.Connection) return window.setWindowIconText(iconName);
  SetNames(x11, AtomsOf(x11.Connection).IconName, XCB_ATOM_WM_ICON_NAME, NamesStateOf(x11).IconName,
           iconName);
  xcb_flush(x11.Connection);
}
