/*
 * Opens the path first, then checks the type on the descriptor itself.
 */
#include "RegularFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

int OpenRegularFile(const QString& path, int flags, int mode) {
  const int descriptor =
      ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (descriptor < 0) return -1;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    // Set after the close, which could overwrite errno; a failed fstat gives EINVAL too.
    errno = EINVAL;
    return -1;
  }
  return descriptor;
}
