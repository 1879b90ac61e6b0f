#pragma once

#include <QByteArray>

// The application title: the text of the program's task-bar entry, apart from the main
// window's caption. It holds code-page bytes, since received texts are set as the title.
class TApplicationTitle {
 public:
  static QByteArray Title();
  // As the desktop shows it: at most 255 characters.
  static QByteArray ShownTitle();
  static void SetTitle(const QByteArray& title);
};
