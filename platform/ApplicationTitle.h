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

  // A new title (a text arrived, the program's own) or a step of the scrolling one.
  enum class TChange { New, Scrolled };

  // As the desktop gives it back: at most MaxLength characters.
  static QByteArray Title();
  static void SetTitle(const QByteArray& title, TChange change = TChange::New);

  // Whoever shows the title on the desktop (the main window) is told of every change.
  using TShower = std::function<void(const QByteArray& title, TChange change)>;
  static void SetShower(TShower shower);
};
