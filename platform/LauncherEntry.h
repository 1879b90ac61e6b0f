#pragma once

#include <QString>
#include <QVariantMap>

// The program's entry in the docks and task managers that follow launcher entries over the
// session bus (the com.canonical.Unity.LauncherEntry signals): the mark that asks for the
// user's attention and the count of lines waiting. Each change goes out as one signal naming
// the desktop entry; without a session bus nothing goes and nothing is reported.
class TLauncherEntry {
 public:
  // The desktop entry's id, as "org.example.Parlvox".
  explicit TLauncherEntry(const QString& desktopEntry);

  // Tells the desktop only of what changed, in one signal: the count shows while above zero.
  void Show(bool urgent, qint64 count);

 private:
  // Sends the properties that changed; the desktop keeps the others.
  void Update(const QVariantMap& properties) const;

  QString ApplicationUri;
  QString ObjectPath;
  bool IsUrgent = false;
  qint64 ShownCount = 0;
};
