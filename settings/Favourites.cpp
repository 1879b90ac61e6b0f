#include "Favourites.h"

#include <QFile>
#include <QFileInfo>

#include "IniFile.h"

namespace {

QByteArray ComputerKey(qsizetype position) {
  return "Computer" + QByteArray::number(position);
}

QByteArray StoredForm(const QByteArray& computer) {
  // An empty value would end the list at the next load; a quoted blank keeps the later items.
  if (ProfileValue(computer).isEmpty()) return "\" \"";
  return computer;
}

}  // namespace

QString FavouritesFilePath(const QString& executablePath) {
  return PathWithExtension(executablePath, ".fav");
}

QList<QByteArray> LoadFavoriteComputers(const QString& path) {
  const TIniFile ini(path);
  QList<QByteArray> computers;
  for (qsizetype position = 0;; ++position) {
    QByteArray computer = ini.ReadString(FavouritesSection, ComputerKey(position), {});
    if (computer.isEmpty()) return computers;
    computers.append(std::move(computer));
  }
}

void SaveFavoriteComputers(const QString& path, const QList<QByteArray>& computers) {
  // Whatever stays behind (the folder may not let the file go) is overwritten key by key.
  // Only a file is ours to replace: a pipe, a device or a folder in its place stays, and the
  // write refuses it.
  const QFileInfo existing(path);
  if (!existing.exists() || existing.isFile()) QFile::remove(path);
  if (computers.isEmpty()) return;
  TIniFile::TEntries entries;
  entries.reserve(computers.size());
  for (qsizetype i = 0; i < computers.size(); ++i) {
    entries.append({ComputerKey(i), StoredForm(computers[i])});
  }
  // The whole list in one write of the file rather than one rewrite per item. Should the
  // system refuse it, WriteStrings goes on key by key, so that exactly the items before the
  // refused write are in the file, as with a write per item.
  TIniFile(path).WriteStrings(FavouritesSection, entries);
}
