#pragma once

#include <QPixmap>
#include <QString>

// The program's own picture: the window's icon and the About box's.
inline const QString ProgramPicture = QStringLiteral(":/images/parlvox.svg");

// A picture from the program's resources, drawn at the size given in pixels at 96 dots per
// inch and sharp on the screen's real density.
QPixmap StoredPicture(const QString& resourcePath, int size);
// The same, drawn for the given device pixel ratio: a window passes its own, which may differ
// from the densest screen's.
QPixmap StoredPicture(const QString& resourcePath, int size, qreal ratio);
