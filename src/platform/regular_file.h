#pragma once

// Reading a file the user chose, which may be anything a name can stand for: a link to a
// device that never ends (/dev/zero), a FIFO whose open waits for a writer that never comes, a
// file whose size reads 0 while it yields bytes without end (/proc). Only a regular file is
// opened, and the reader never takes more than it asked for, whatever the size claims.

#include <QFile>
#include <QString>

namespace platform {

/// Opens `file` (not yet open) read-only on `path` when that is a regular file, links followed.
/// It never waits: the kind is checked before the open (a socket cannot be opened at all) and
/// again on the handle, which is opened without blocking, so a FIFO, a device or a socket put in
/// its place meanwhile is refused too. Throws FileError (ReadFile):
/// reason NotAFile for those, IsFolder for a folder, the system's reason when it cannot be opened.
void open_regular_file(QFile& file, const QString& path);

} // namespace platform
