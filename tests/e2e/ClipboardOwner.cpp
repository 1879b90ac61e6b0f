// Holds the X clipboard with a text of the asked number of characters, as a person who copied
// it: `parlvox_test_clipboard <characters>`, on the display of $DISPLAY. It prints a line once
// the clipboard is its, and serves it until it is ended.

#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <characters>\n", argv[0]);
    return 2;
  }
  const qsizetype characters = QByteArray(argv[1]).toLongLong();
  // Digits in turn, so that a lost or doubled piece shows.
  QString text(characters, QChar('0'));
  for (qsizetype at = 0; at < characters; ++at) text[at] = QChar(char16_t(u'0' + at % 10));
  QGuiApplication::clipboard()->setText(text);
  std::printf("owned\n");
  std::fflush(stdout);
  return QGuiApplication::exec();
}
