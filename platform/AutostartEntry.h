#pragma once

#include <QByteArray>
#include <QString>

// The desktop entry in the user's XDG autostart folder ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) that starts the program when the user logs in. It starts the
// installed launcher where the program runs from an install (PREFIX/bin/parlvox leads to
// it), else the executable itself: a copy that keeps its settings beside it is that copy.
class TAutostartEntry {
 public:
  // The desktop entry's id (the file is "<id>.desktop") and the running executable's path.
  TAutostartEntry(const QString& desktopEntry, const QString& executablePath);

  // Where the entry is, or would be; empty when the user has no home folder.
  const QString& Path() const { return EntryPath; }
  bool Exists() const;
  // Raises "Cannot create file <path>" when the folder or the file cannot be written.
  void Write() const;
  // Raises "Cannot delete file <path>" when the entry stays.
  void Remove() const;

  // What the entry's Exec starts: the launcher that leads to the executable, or the
  // executable itself.
  static QString ProgramToStart(const QString& executablePath);
  // The entry's text, which starts the program at the path.
  static QByteArray EntryText(const QString& program);

 private:
  QString FileName;
  QString EntryPath;
  QString Program;
};
