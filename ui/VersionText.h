#pragma once

#include <QString>

// The program's version text: the main window's status bar and the About box show it.
inline const QString VersionText = QStringLiteral("Korvane's Parlvox 1.0.3.2");

// The installed desktop entry's name, which is also the program's icon name: desktops find
// the program's name and icon for its window and its notifications by it.
inline const QString DesktopEntryName = QStringLiteral("org.example.Parlvox");
