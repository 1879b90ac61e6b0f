#pragma once

#include <QString>

class QWidget;

// The Wayland way of bringing a window forward (xdg-activation): the compositor decides, from a
// token, whether the window gets the focus or is marked as wanting attention. Each call is
// false where nothing could be asked: another platform, a window not yet on the display, or a
// compositor that does not offer the protocol.

// Asks for the window with a token of its own, made without any input of the user's: a
// compositor then marks the window as wanting attention rather than handing it the focus.
bool RequestActivation(QWidget& window);

// Activates the window with a token that another program handed over with the user's click
// (a notification server's, for one), so that the window really comes to the front.
bool ActivateWithToken(QWidget& window, const QString& token);
