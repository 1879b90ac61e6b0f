#pragma once

#include <QByteArray>
#include <functional>

// The application title: the text of the program's task-bar entry, apart from the main
// window's caption. It holds code-page bytes, since received texts are set as the title.
class TApplicationTitle {
 public:
  // The title at start, which never scrolls.
  static constexpr char ProgramTitle[] = "Parlvox";
  // The desktop holds no more of a title than this; a received text may be megabytes long.
  static constexpr qsizetype MaxLength = 255;

  // As the desktop gives it back: at most MaxLength characters.
  static QByteArray Title();
  static void SetTitle(const QByteArray& title);

  // Whoever shows the title on the desktop (the main window) is told of every change.
  using TShower = std::function<void(const QByteArray& title)>;
  static void SetShower(TShower shower);
};
