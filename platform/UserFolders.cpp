/*
 * Looks only at the environment: a relative value counts as unset, and no folder is created or
 * checked.
 */
#include "UserFolders.h"

#include <QDir>

QString XdgUserFolder(const char* variable, const QString& underHome) {
  QString set = qEnvironmentVariable(variable);
  if (QDir::isAbsolutePath(set)) return set;
  const QString home = qEnvironmentVariable("HOME");
  if (!QDir::isAbsolutePath(home)) return {};
  return home + underHome;
}
