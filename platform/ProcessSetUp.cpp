#include "ProcessSetUp.h"

#include <sys/resource.h>

#include <QSettings>

#include "Memory.h"
#include "NameService.h"

void SetUpProcess() {
  ReturnLargeBlocks();
  RaiseDescriptorLimit();
  BoundNameLookups();
  // Qt's own pickers would remember folders and custom colours in a settings file of the
  // toolkit's; the program keeps nothing but its own files, so that store leads nowhere.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QStringLiteral("/dev/null/none"));
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}
