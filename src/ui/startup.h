#pragma once

// Bringing the program up in its fixed order: data folder, application object, language and
// locale, tables and upgrade, currency, main window, active profile, section views, wiring.

#include <QString>

#include <memory>

namespace ui {

class MainWindow;

/// What the running program holds for the lifetime of the event loop.
struct Shell {
    std::unique_ptr<MainWindow> window;
    qint64 profile_id = 0; ///< the active profile, settled once at start-up
};

/// Shows a start-up error on standard error and in a message box (creating the application
/// object when none exists yet).
void report_startup_error(const QString& text);

/// Step 1: locates and creates the data folder and its subfolders, and rolls back or clears
/// away what an interrupted restore or backup left in it. Reports and returns false when that
/// fails.
bool init_data_folder();

/// Step 2's names on the application object: product name, version, organisation.
void set_application_identity();

/// Steps 3 to 20 on an existing application object: language and locale, tables and upgrade,
/// currency, the main window, the active profile, the views and their wiring, and shows the
/// window. On any error nothing is shown: the error is reported and nullptr returned.
std::unique_ptr<Shell> start_shell();

/// Starts the program; returns the exit code of the event loop.
int run_application(int argc, char** argv);

} // namespace ui
