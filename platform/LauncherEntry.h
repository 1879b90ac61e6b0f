#pragma once

#include <QString>
#include <QVariantMap>

// The program's entry in the docks and task managers that follow launcher entries over the
// session bus (the com.canonical.Unity.LauncherEntry signals): the mark that asks for the
// user's attention. Each change goes out as one signal naming the desktop entry; without a
// session bus nothing goes and nothing is reported.
class TLauncherEntry {
 public:
  // The desktop entry's id, as "org.example.Parlvox".
  explicit TLauncherEntry(const QString& desktopEntry);

  // Tells the desktop only of a change.
  void SetUrgent(bool urgent);

 private:
  // Sends the properties that changed; the desktop keeps the others.
  void Update(const QVariantMap& properties) const;

  QString ApplicationUri;
  QString ObjectPath;
  bool IsUrgent = false;
};
