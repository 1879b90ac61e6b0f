#pragma once

// Gives assistive technology the roles Qt cannot tell from a class: the main window, a plain
// QWidget to Qt, is the application's frame, a plain QFrame a panel inside a window, and the
// conversation view a text (ConversationAccessible); the input lines and spin boxes get a text
// interface of ours (LineEditAccessible), the status bar its role, an announcement the
// notification's (Announcer.h). Installed once, before the first window
// shows, and by the first conversation view.
void InstallAccessibleRoles();
