#pragma once

#include <QString>
#include <exception>
#include <functional>

// The standard error box and the boundary where every handler's error is shown.
//
// An error is a std::runtime_error whose what() is the text for the user, in UTF-8.
// It ends the handler that raised it; the boundary around each entry point from the event
// loop catches it and shows it, so no exception ever crosses Qt code.

// The error box's text: the message, with a full stop added when its last character sorts
// after "." (so none after ".", "!", "," or a blank).
QString ErrorBoxText(const QString& message);

// Shows the standard error box for the message, captioned with the application title.
// While start-up holds errors, the box waits until ReleaseHeldErrors. While a box with the
// same text is open, and for a few seconds after the user closed it, nothing more is shown.
void ShowStandardErrorBox(const QString& message);

// Forgets which boxes were closed lately, so that each text shows again at once: for a new
// person at the boxes (a test's answerer), who has closed none.
void ForgetClosedErrorBoxes();

// Raises the error that shows the message to the user.
[[noreturn]] void RaiseError(const QString& message);

// Runs one handler, catching and showing whatever error it raises.
void RunHandler(const std::function<void()>& handler);

// During start-up no box may open (its modal loop would let socket events and ticks run
// before every window exists): errors raised meanwhile are kept, in order.
void HoldErrors();
// Shows the errors kept since HoldErrors, oldest first, and shows later ones at once.
void ReleaseHeldErrors();
