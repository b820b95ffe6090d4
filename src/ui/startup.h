#pragma once

#include <QString>

namespace ui {

/// Shows a start-up error in a message box (creating the application object when none exists
/// yet) and on standard error.
void report_startup_error(const QString& text);

/// Starts the program; returns the exit code of the event loop.
int run_application(int argc, char** argv);

} // namespace ui
