#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

// The program's own picture: the window's icon and the About box's.
inline const QString ProgramPicture = QStringLiteral(":/images/parlvox.svg");

// A picture from the program's resources, drawn at the size given in pixels at 96 dots per
// inch and sharp on the screen's real density.
QPixmap StoredPicture(const QString& resourcePath, int size);
// The same, drawn for the given device pixel ratio: a window passes its own, which may differ
// from the densest screen's.
QPixmap StoredPicture(const QString& resourcePath, int size, qreal ratio);

// A picture file and the largest size, in device pixels, that it is drawn at.
struct TSizedPicture {
  QString ResourcePath;
  int UpTo;
};

// An icon drawn from the program's pictures at the sizes asked for only, when they are first
// asked for: each file is read once and each size drawn once. A size goes to the first file
// that is drawn up to it, the last file drawing every larger one. The sizes offered are those
// a desktop may choose from (none: any size).
QIcon StoredIcon(const QList<TSizedPicture>& pictures, const QList<QSize>& offered = {});
// One file for every size.
QIcon StoredIcon(const QString& resourcePath);
