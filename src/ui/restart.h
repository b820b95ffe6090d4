#pragma once

// Starting the program afresh after its data was replaced (a restore): the running process
// holds snapshots of the old data in every view, so it must not go on writing. Tests install a
// recording handler so that no second program is started.

#include <functional>

namespace ui {

/// Starts this executable again with the same arguments (directly, without a command
/// interpreter) and ends the running event loop. Throws std::runtime_error when the new process
/// cannot be started; the running one ends all the same, since its views hold stale data.
void restart_application();

/// Replaces what restart_application() does (an empty function restores the real restart).
void set_restart_handler(std::function<void()> handler);

} // namespace ui
