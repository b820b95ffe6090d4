#pragma once

// Bringing the program up in its fixed order: data folder, application object, language and
// locale, tables and upgrade, currency, main window, active profile, section views, wiring.

#include <QString>

#include <memory>
#include <set>
#include <utility>
#include <vector>

class QTimer;

namespace platform {
class InstanceLock;
}

namespace ui {

class MainWindow;

namespace contacts {
class ContactsView;
}
namespace dashboard {
class DashboardView;
}
namespace finance {
class FinanceView;
}
namespace gigs {
class GigsView;
}
namespace settings {
class SettingsView;
}

/// A record as the wiring names it: kind ("gig", "contact", "invoice", "offer") and id.
using RecordKey = std::pair<QString, qint64>;

/// What the running program holds for the lifetime of the event loop.
struct Shell {
    Shell();
    /// The window goes first, while the state its connections use still exists.
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    std::unique_ptr<MainWindow> window;
    qint64 profile_id = 0; ///< the active profile, settled once at start-up

    // The views the wiring addresses; the window owns them.
    gigs::GigsView* gigs_view = nullptr;
    dashboard::DashboardView* dash_view = nullptr;
    contacts::ContactsView* contacts_view = nullptr;
    finance::FinanceView* finance_view = nullptr;
    settings::SettingsView* settings_view = nullptr;

    /// The records behind the "open_action" and "activity" results of the latest search.
    std::vector<RecordKey> _activity_targets;
    /// The due next actions already notified in this run; it only grows.
    std::set<RecordKey> _notified_action_keys;
    /// The due-action timer; the window owns it.
    QTimer* _due_timer = nullptr;

    /// The data folder's running-instance guard, held while the program runs: a start beside
    /// this one leaves its copies into the attachment store alone.
    std::unique_ptr<platform::InstanceLock> running_instance;
};

/// Shows a start-up error on standard error and in a message box (creating the application
/// object when none exists yet).
void report_startup_error(const QString& text);

/// Step 1: reads the language choice from where the data folder lies, then locates and creates
/// the data folder and its subfolders, and rolls back or clears away what an interrupted
/// restore or backup left in it. Reports (in the chosen language) and returns false when that
/// fails.
bool init_data_folder();

/// Step 2's names on the application object: product name, version, organisation.
void set_application_identity();

/// Steps 3 to 20 on an existing application object: language and locale, tables and upgrade,
/// currency, the main window, the active profile, the views and their wiring; shows the window,
/// then the start-up reminder dialog when something is pending (waiting until it is closed), and
/// arms the due-action timer. On an error before the window is shown nothing is shown: the
/// error is reported and nullptr returned.
std::unique_ptr<Shell> start_shell();

/// Starts the program; returns the exit code of the event loop.
int run_application(int argc, char** argv);

} // namespace ui
