#include "ui/startup.h"

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/errors.h"
#include "services/backup_service.h"
#include "ui/backup/backup_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/contacts/contacts_view.h"
#include "ui/finance/finance_view.h"
#include "ui/gigs/gigs_view.h"
#include "ui/setlists/setlist_view.h"
#include "ui/settings/settings_view.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/topbar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStyleFactory>

#include <cstdio>

namespace ui {
namespace {

// Steps 3 to 6: nothing is translated before the language is loaded, and nothing reads data
// before the tables exist.
void prepare_data()
{
    i18n::load_lang();
    i18n::apply_default_locale();
    try {
        database::init_db();
    } catch (const std::exception& e) {
        throw std::runtime_error(QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden: %2")
                                     .arg(QDir::toNativeSeparators(config::DB_PATH()), platform::error_text(e))
                                     .toStdString());
    }
    settings_controller::load_currency();
}

} // namespace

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
    try {
        config::init();
        // Before anything opens the database: a restore or backup cut short by a crash or a
        // power cut is rolled back or cleared away, so that the previous data is in place.
        backup_service::recover_unfinished_work();
        return true;
    } catch (const std::exception& e) {
        report_startup_error(platform::error_text(e));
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
        prepare_data();

        // Step 7: the business rules beyond the settings and the section views come in from
        // here; their translated label tables are built on first use, so after the language.
        auto shell = std::make_unique<Shell>();

        // Step 8: the main window with placeholder pages, dark theme, dashboard selected.
        const QString icon = QDir(config::ASSETS_DIR()).filePath(QStringLiteral("icon.png"));
        if (QFileInfo::exists(icon))
            QApplication::setWindowIcon(QIcon(icon));
        shell->window = std::make_unique<MainWindow>();

        // Step 9: the active profile, settled once.
        shell->profile_id = contact_controller::get_default_profile_id();

        // Steps 10 to 12: the section views join here as they are built, each with
        // shell->profile_id and put in with replace_view (gigs, dashboard, contacts, finance,
        // then setlists, contracts, backup, settings).
        auto* gigs = new gigs::GigsView(shell->profile_id);
        shell->window->replace_view(QStringLiteral("gigs"), gigs);
        shell->window->replace_view(QStringLiteral("dashboard"), new dashboard::DashboardView(shell->profile_id));
        auto* contacts = new contacts::ContactsView(shell->profile_id);
        shell->window->replace_view(QStringLiteral("contacts"), contacts);
        auto* finance = new finance::FinanceView(shell->profile_id);
        shell->window->replace_view(QStringLiteral("finance"), finance);
        shell->window->replace_view(QStringLiteral("setlists"), new setlists::SetlistView(shell->profile_id));
        shell->window->replace_view(QStringLiteral("backup"), new backup::BackupView(shell->profile_id));
        shell->window->replace_view(QStringLiteral("settings"), new settings::SettingsView(shell->profile_id));

        // Step 13: the cross-view wiring. The calendar entry shows the gigs view's calendar tab.
        shell->window->sidebar_alias(QStringLiteral("calendar"), QStringLiteral("gigs"), gigs::GigsView::IDX_CAL);
        MainWindow* window = shell->window.get();
        window->topbar()->register_quick_add(QStringLiteral("gig"), [window, gigs] {
            window->sidebar()->select(QStringLiteral("gigs"));
            guarded(gigs, [gigs] { gigs->_on_new_gig(); });
        });
        window->topbar()->register_quick_add(QStringLiteral("rechnung"), [window, finance] {
            window->sidebar()->select(QStringLiteral("finance"));
            guarded(finance, [finance] { finance->_new_invoice(); });
        });
        window->topbar()->register_quick_add(QStringLiteral("angebot"), [window, finance] {
            window->sidebar()->select(QStringLiteral("finance"));
            guarded(finance, [finance] { finance->_new_offer(); });
        });

        // Steps 14 and 15.
        shell->window->sidebar()->select(QStringLiteral("dashboard"));
        shell->window->show();

        // Steps 16 to 20 (start-up reminder dialog, due-action timer) join with their services.
        return shell;
    } catch (const std::exception& e) {
        report_startup_error(platform::error_text(e));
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
