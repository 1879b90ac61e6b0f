#pragma once

#include <QPixmap>
#include <QString>

// A picture from the program's resources, drawn at the size given in pixels at 96 dots per
// inch and sharp on the screen's real density.
QPixmap StoredPicture(const QString& resourcePath, int size);
