// Draws picture files ahead, at build time, at one size, as the program itself draws them.
//
// Usage: parlvox_draw_ahead <output folder> <pixels> <picture file>...
// Each file's drawing goes to <output folder>/<name without extension>.<pixels>.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSvgRenderer>
#include <cstdio>

#include "DrawnPicture.h"

int main(int argc, char** argv) {
  // Drawing needs no screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  bool sized = false;
  const int pixels = arguments.size() > 3 ? arguments[2].toInt(&sized) : 0;
  if (!sized || pixels <= 0) {
    std::fprintf(stderr, "usage: parlvox_draw_ahead <output folder> <pixels> <picture file>...\n");
    return 2;
  }
  const QDir output(arguments[1]);
  if (!output.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(arguments[1]));
    return 1;
  }
  for (const QString& path : arguments.mid(3)) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
      std::fprintf(stderr, "cannot read the picture %s\n", qPrintable(path));
      return 1;
    }
    QFile kept(output.filePath(QFileInfo(DrawnAheadName(path, pixels)).fileName()));
    const QByteArray bytes = DrawnAheadBytes(DrawnPicture(renderer, QSize(pixels, pixels)));
    if (!kept.open(QIODevice::WriteOnly) || kept.write(bytes) != bytes.size() || !kept.flush()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(kept.fileName()));
      return 1;
    }
  }
  return 0;
}
