#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The favourite computers of the Connect-to dialog: an INI file beside the executable, with
// its name and the extension ".fav", holding the list as Computer0, Computer1, ... in one
// section.

inline constexpr char FavouritesSection[] = "FavoriteComputers";

QString FavouritesFilePath(const QString& executablePath);

// The list ends at the first missing or empty value; a missing or unreadable file, or
// anything other than a regular file, gives none.
QList<QByteArray> LoadFavoriteComputers(const QString& path);

// Replaces the file by the list; an empty list leaves no file. A pipe, a device or a folder
// in the file's place stays. A refused write raises
// "Unable to write to <path>", with the items before it in the file.
void SaveFavoriteComputers(const QString& path, const QList<QByteArray>& computers);
