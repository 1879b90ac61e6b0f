#pragma once

#include <QString>

// The program's version text: the main window's status bar and the About box show it.
inline const QString VersionText = QStringLiteral("Korvane's Parlvox 1.0.3.2");
