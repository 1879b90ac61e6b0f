#pragma once

// Gives assistive technology the roles Qt cannot tell from a class: the main window, a plain
// QWidget to Qt, is the application's frame. Installed once, before the first window shows.
void InstallAccessibleRoles();
