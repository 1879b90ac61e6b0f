#include "ProcessSetUp.h"

#include <sys/resource.h>

#include <QSettings>
#include <QThreadPool>

#include "Memory.h"
#include "SessionBus.h"

void SetUpProcess() {
  ReturnLargeBlocks();
  RaiseDescriptorLimit();
  KeepSessionBusFromLaunching();
  // Qt's own pickers would remember folders and custom colours in a settings file of the
  // toolkit's; the program keeps nothing but its own files, so that store leads nowhere.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QStringLiteral("/dev/null/none"));
  // Qt's painter hands every fill of more than 95 spans (a gradient the height of a scroll
  // bar, a circle in a picture) to the global thread pool in pieces and waits for them; in
  // windows of this size the pieces are tiny, and a pool of a thread per core started up to
  // fifteen threads during the first frame. The program uses the pool for nothing else.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}
