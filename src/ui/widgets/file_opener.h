#pragma once

// Opening a file with the desktop's default program for its type: xdg-open on Linux and other
// Unix desktops, open on macOS, the shell's open action on Windows. Every view opens files
// through _open_file(); tests install a recording opener so that no viewer is ever started.

#include "config.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace ui {

/// The opener in use. The real one starts the desktop's program and does not wait for it.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    /// Opens `path`; throws std::runtime_error when the opener cannot be started.
    virtual void open(const QString& path) = 0;
};

/// Opens the file at `path` with the program the desktop registers for its type and returns
/// as soon as that program has been started. The path is passed as one argument, without a
/// command interpreter; a relative path that begins with "-" is passed in its absolute form,
/// so that it cannot be read as an option. Throws std::runtime_error naming the file when the
/// opener cannot be started (the command is missing).
void _open_file(const QString& path);

/// The command and its arguments that open `path` on `platform` (Linux and macOS; Windows
/// uses the shell's open action instead).
std::pair<QString, QStringList> opener_command(config::Platform platform, const QString& path);

/// Installs `replacement` (nullptr restores the real opener). The caller keeps ownership.
void set_file_opener(FileOpener* replacement);

/// An opener for tests: records the paths and starts nothing. It installs itself while it lives.
class RecordingFileOpener : public FileOpener {
public:
    RecordingFileOpener();
    ~RecordingFileOpener() override;
    RecordingFileOpener(const RecordingFileOpener&) = delete;
    RecordingFileOpener& operator=(const RecordingFileOpener&) = delete;

    void open(const QString& path) override;

    std::vector<QString> opened;
};

} // namespace ui
