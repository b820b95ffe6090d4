#pragma once

// The one way the views open a file with the desktop's default program, with a seam so that
// no test starts a viewer.

#include <QString>

#include <functional>

namespace ui {

/// Opens `path` with the program the desktop registers for its type and returns at once: `open`
/// on macOS, the shell's open action on Windows, `xdg-open` elsewhere, the path passed as one
/// argument without a command interpreter. Throws std::runtime_error when the opener cannot be
/// started.
void _open_file(const QString& path);

/// Replaces the opener (tests record the paths); an empty function restores the desktop's.
void set_file_opener(std::function<void(const QString&)> opener);

} // namespace ui
