#include "ui/startup.h"

#include "config.h"
#include "controllers/attachment_store.h"
#include "controllers/contact_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/errors.h"
#include "platform/free_space.h"
#include "platform/instance_lock.h"
#include "services/backup_service.h"
#include "ui/backup/backup_view.h"
#include "ui/contacts/contacts_view.h"
#include "ui/contracts/contracts_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/finance/finance_view.h"
#include "ui/gigs/gigs_view.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/setlists/setlist_view.h"
#include "ui/settings/settings_view.h"
#include "ui/startup_reminder_dialog.h"
#include "ui/topbar.h"
#include "ui/widgets/first_read.h"
#include "ui/wiring.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace ui {
namespace {

/// Every instance holds the running-instance guard of its data folder for its whole life; a
/// start that takes it alone, with no other instance running, finishes or removes the copies
/// into the attachment store that a killed process left in flight. Beside a running instance it
/// leaves them alone: they may be that instance's copies, whose records are still to come. So
/// does a start where the file system gives no working lock: it goes on without the guard, and
/// says nothing about it, since nothing has gone wrong.
std::unique_ptr<platform::InstanceLock> take_running_instance_lock()
{
    auto lock = std::make_unique<platform::InstanceLock>(config::DATA_DIR());
    if (lock->alone())
        attachment_store::finish_pending_copies();
    lock->share();
    return lock;
}

/// Why the database could not be opened, in the user's language. Where SQLite names no cause
/// of its own the system is asked: on a read-only disk SQLite's last system error is about a
/// journal file it could not make, and of a database this user may not open (another user's,
/// or one without permissions) it says only "unable to open database file".
QString open_failure_cause(const std::exception& error)
{
    if (platform::on_read_only_file_system(config::DATA_DIR()))
        return i18n::reason_text(platform::reason_from_errno(EROFS));
    const auto* database_error = dynamic_cast<const SQLite::Exception*>(&error);
    if (database_error &&
        platform::reason_from_database_error(*database_error).code == platform::SystemReason::Code::Other) {
        if (const std::optional<platform::SystemReason> refusal = platform::read_write_refusal(config::DB_PATH()))
            return i18n::reason_text(*refusal);
    }
    return i18n::error_message(error);
}

// Steps 3 to 6: nothing is translated before the language is loaded, and nothing reads data
// before the tables exist. The language reaches the toolkit too: its standard buttons and file
// dialogs speak it.
std::unique_ptr<platform::InstanceLock> prepare_data()
{
    i18n::load_lang();
    i18n::apply_default_locale();
    i18n::apply_toolkit_language();
    try {
        database::init_db();
    } catch (const std::exception& e) {
        throw std::runtime_error(
            i18n::_("common_db_open_failed",
                    {{"path", QDir::toNativeSeparators(config::DB_PATH())}, {"error", open_failure_cause(e)}})
                .toStdString());
    }
    // A copy into the attachment store that a killed process left in flight gets its name when
    // its record was stored, and goes when it was not.
    auto running = take_running_instance_lock();
    settings_controller::load_currency();
    return running;
}

/// Lets the shown window paint its first frame now, rather than after the rest of the start-up:
/// the window system's events are handled (user input left waiting) until the window has
/// painted, for at most a quarter of a second.
void paint_first_frame(QWidget& window)
{
    struct PaintWatch : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } watch;
    window.installEventFilter(&watch);
    QTimer give_up;
    give_up.setSingleShot(true);
    give_up.start(250);
    while (!watch.painted && give_up.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    window.removeEventFilter(&watch);
}

} // namespace

Shell::Shell() = default;

Shell::~Shell()
{
    window.reset();
}

void report_startup_error(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(config::APP_NAME), qUtf8Printable(text));
    std::fflush(stderr);
    std::unique_ptr<QApplication> own_app;
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "tarvello";
        static char* argv[] = {name, nullptr};
        own_app = std::make_unique<QApplication>(argc, argv);
    }
    prompter().critical(nullptr, config::APP_NAME, text);
}

bool init_data_folder()
{
    // The language first: the folder's own errors are then said in it.
    i18n::load_lang();
    try {
        config::init();
        // Before anything opens the database: a restore or backup cut short by a crash or a
        // power cut is rolled back or cleared away, so that the previous data is in place.
        backup_service::recover_unfinished_work();
        return true;
    } catch (const std::exception& e) {
        report_startup_error(i18n::error_message(e));
        return false;
    }
}

void set_application_identity()
{
    QApplication::setApplicationName(config::APP_NAME);
    QApplication::setApplicationVersion(config::APP_VERSION);
    QApplication::setOrganizationName(config::ORGANIZATION_NAME);
}

std::unique_ptr<Shell> start_shell()
{
    try {
        auto running = prepare_data();

        // Step 7: the business rules beyond the settings and the section views come in from
        // here; their translated label tables are built on first use, so after the language.
        auto shell = std::make_unique<Shell>();
        shell->running_instance = std::move(running);

        // Step 8: the main window with placeholder pages, dark theme, dashboard selected.
        const QString icon = QDir(config::ASSETS_DIR()).filePath(QStringLiteral("icon.png"));
        if (QFileInfo::exists(icon))
            QApplication::setWindowIcon(QIcon(icon));
        shell->window = std::make_unique<MainWindow>();

        // Step 9: the active profile, settled once.
        shell->profile_id = contact_controller::get_default_profile_id();

        // The dashboard, the page shown first, is built, shown and painted before the other
        // seven views are built: the window is on the screen as soon as its first page can be.
        // Each view reads its data when it is first shown; the dashboard reads its rows right
        // after the first paint, so the window shows the page's frame at once and the page fills
        // in the next moment.
        const qint64 profile_id = shell->profile_id;
        MainWindow& window = *shell->window;
        std::optional<DeferFirstReads> defer_reads(std::in_place);
        shell->dash_view = new dashboard::DashboardView(profile_id);
        const std::function<void()> fill_dashboard = take_first_read(shell->dash_view);
        window.replace_view(QStringLiteral("dashboard"), shell->dash_view);
        window.sidebar()->select(QStringLiteral("dashboard"));
        window.show();
        paint_first_frame(window);
        if (fill_dashboard)
            guarded(shell->dash_view, fill_dashboard);

        // Steps 10 to 12: the gigs view first, then the others, each put in right after it is built.
        shell->gigs_view = new gigs::GigsView(profile_id);
        shell->contacts_view = new contacts::ContactsView(profile_id);
        shell->finance_view = new finance::FinanceView(profile_id);
        window.replace_view(QStringLiteral("contacts"), shell->contacts_view);
        window.replace_view(QStringLiteral("gigs"), shell->gigs_view);
        window.replace_view(QStringLiteral("finance"), shell->finance_view);
        window.replace_view(QStringLiteral("setlists"), new setlists::SetlistView(profile_id));
        window.replace_view(QStringLiteral("contracts"), new contracts::ContractsView(profile_id));
        window.replace_view(QStringLiteral("backup"), new backup::BackupView(profile_id));
        shell->settings_view = new settings::SettingsView(profile_id);
        window.replace_view(QStringLiteral("settings"), shell->settings_view);

        // Step 13: the cross-view wiring.
        wiring::wire_views(*shell);
        defer_reads.reset();

        // Step 14: the dashboard stays the visible page.
        window.sidebar()->select(QStringLiteral("dashboard"));

        // Step 16: what is pending, once, over the window; waits until the dialog is closed.
        show_startup_dialog(profile_id, &window);

        // Steps 17 to 20: what the dialog just showed is not notified again; the first check
        // comes one interval from now.
        wiring::remember_due_actions(*shell);
        wiring::create_due_timer(*shell);
        wiring::_apply_notification_settings(*shell);
        Shell* held = shell.get();
        QObject::connect(shell->settings_view, &settings::SettingsView::notifications_changed, &window, [held] {
            guarded(held->window.get(), [held] { wiring::_apply_notification_settings(*held); });
        });
        return shell;
    } catch (const std::exception& e) {
        report_startup_error(i18n::error_message(e));
        return nullptr;
    }
}

int run_application(int argc, char** argv)
{
    if (!init_data_folder())
        return 1;
    QApplication app(argc, argv);
    set_application_identity();
    // One style on every platform, so the theme style sheets look the same everywhere.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    std::unique_ptr<Shell> shell = start_shell();
    if (!shell)
        return 1;
    return app.exec();
}

} // namespace ui
