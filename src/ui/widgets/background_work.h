#pragma once

// Long work of a view, such as writing an export or a document of many pages, done off the
// window's thread: the window keeps painting meanwhile, and a progress dialog says what runs
// once it takes longer than a moment.

#include <QString>

#include <functional>

class QWidget;

namespace ui {

/// How long the work runs before its progress dialog shows, in milliseconds.
inline constexpr int WORK_PROGRESS_AFTER_MS = 300;

/// Runs `work` on a thread of its own and returns when it has ended. Meanwhile the window keeps
/// painting and its timers run; after WORK_PROGRESS_AFTER_MS a window-modal progress dialog over
/// `parent` shows `label` until the work ends (Escape does not close it). What the user does
/// meanwhile (clicks, keys, the window's close button) is dropped, not held back for later, so
/// nothing starts under the work or right after it. What `work` throws is thrown here, in the
/// window's thread, where the view's guard shows it. `work` touches no widget; what it reads
/// from the database it reads in units of work of its own (each db_session takes a connection
/// of its own), and what it needs of the view it gets as copies.
void run_in_background(QWidget* parent, const QString& label, const std::function<void()>& work);

/// Writes the file at `path` by `write` through run_in_background, under the label
/// "„Fahrtenbuch_2026.pdf“ wird geschrieben …", and returns what `write` returns: the path
/// written.
QString write_in_background(QWidget* parent, const QString& path, const std::function<QString()>& write);

/// Test seam: `hook` runs on the work's thread right before each work, so that a test can hold
/// the work there until it has seen what it checks. An empty function removes it.
void set_work_hook_for_tests(std::function<void()> hook);

} // namespace ui
