#pragma once

#include <QString>

// Opens a path only when it names a regular file (or nothing, where the flags create it):
// the open never waits, as that of a pipe does for its other end, and the type checked is
// that of the file opened, not of whatever the path names a moment later. The descriptor is
// non-blocking and closed on exec; -1 when the open fails (errno says why) or the file is of
// another kind (errno is EINVAL).
int OpenRegularFile(const QString& path, int flags, int mode = 0);
