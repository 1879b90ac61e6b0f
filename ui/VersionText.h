#pragma once

#include <QString>

// The version text of the status bar and the About box.
inline const QString VersionText = QStringLiteral("Korvane's Parlvox 1.0.3.2");
