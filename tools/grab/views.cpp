// tarvello-grab-views: renders the section views offscreen in the dark and the light theme and writes one PNG
// per view and theme, to look at after a change. Run it in a HOME that tools/seed has filled:
//   tools/grab/grab_views.sh [output folder]
// Each picture is the whole main window at 1280 x 800, so anything cut off shows.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "ui/contacts/contact_detail_panel.h"
#include "ui/contacts/contact_dialog.h"
#include "ui/contacts/contacts_view.h"
#include "ui/finance/dashboard_tab.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/invoice_dialog.h"
#include "ui/finance/invoice_panels.h"
#include "ui/finance/offer_panels.h"
#include "ui/gigs/calendar_view.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/gigs/gigs_view.h"
#include "ui/main_window.h"
#include "controllers/setlist_controller.h"
#include "ui/setlists/setlist_view.h"
#include "ui/setlists/track_dialog.h"
#include "ui/backup/backup_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/settings/settings_view.h"
#include "ui/widgets/activity_report.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>

#include <cstdio>
#include <set>

/// The setlists section in both themes: a setlist of a dozen tracks linked to a gig, the track
/// database, the picker and the track dialog.
void grab_setlists(ui::MainWindow& window, qint64 profile, const QString& out)
{
    auto* view = new ui::setlists::SetlistView(profile);
    window.replace_view(QStringLiteral("setlists"), view);
    window.sidebar()->select(QStringLiteral("setlists"));
    const auto gigs = gig_controller::get_all_gigs(profile, QStringLiteral("confirmed"), true);
    const auto tracks = setlist_controller::get_all_tracks(profile, QStringLiteral("House"));
    auto setlist = setlist_controller::create_setlist(profile, QStringLiteral("Sommerfest Warm-up"),
                                                      gigs.empty() ? std::nullopt : std::optional<qint64>(gigs.front().id),
                                                      QStringLiteral("Ab 22 Uhr Peak-Time, Zugabe bereithalten."));
    for (std::size_t i = 0; i < tracks.size() && i < 14; ++i)
        setlist_controller::add_track_to_setlist(setlist.id, tracks[i * 7 % tracks.size()].id);
    view->list_panel()->refresh();
    view->editor()->load(*setlist_controller::get_setlist(setlist.id));
    view->list_panel()->view()->setCurrentIndex(view->list_panel()->model()->index(0));
    const auto save = [&](QWidget& w, const QString& name) {
        QCoreApplication::processEvents();
        w.grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
        std::printf("%s\n", qPrintable(name));
    };
    for (const bool dark : {true, false}) {
        window._load_stylesheet(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        view->tabs()->setCurrentIndex(ui::setlists::SetlistView::IDX_SETLISTS);
        save(window, QStringLiteral("setlists_") + theme);
        view->tabs()->setCurrentIndex(ui::setlists::SetlistView::IDX_TRACK_DB);
        view->track_db()->table()->selectRow(2);
        save(window, QStringLiteral("setlists_tracks_") + theme);
        view->tabs()->setCurrentIndex(ui::setlists::SetlistView::IDX_SETLISTS);

        std::set<qint64> already_in;
        const auto shown = setlist_controller::get_setlist(setlist.id);
        for (const auto& entry : shown->tracks.get())
            already_in.insert(entry.track_id);
        ui::setlists::TrackPickerDialog picker(profile, already_in, &window);
        picker.setStyleSheet(window.styleSheet());
        picker.resize(640, 480);
        picker.show();
        picker.table()->selectRow(1);
        save(picker, QStringLiteral("setlist_picker_") + theme);
        picker.hide();
        ui::setlists::TrackDialog dialog(tracks.empty() ? std::nullopt : std::optional<models::Track>(tracks.front()), &window);
        dialog.setStyleSheet(window.styleSheet());
        dialog.show();
        save(dialog, QStringLiteral("track_dialog_") + theme);
        dialog.hide();
    }
}

/// The dashboard, the backup page, every settings tab and the activity report, in both themes.
static void grab_admin_views(ui::MainWindow& window, qint64 profile, const QString& out)
{
    window.replace_view(QStringLiteral("dashboard"), new ui::dashboard::DashboardView(profile));
    window.replace_view(QStringLiteral("backup"), new ui::backup::BackupView(profile));
    auto* settings = new ui::settings::SettingsView(profile);
    window.replace_view(QStringLiteral("settings"), settings);
    auto save = [&](const QString& name) {
        QCoreApplication::processEvents();
        window.grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
        std::printf("%s\n", qPrintable(name));
    };
    for (const bool dark : {true, false}) {
        window._load_stylesheet(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        window.sidebar()->select(QStringLiteral("dashboard"));
        save(QStringLiteral("dashboard_") + theme);
        window.sidebar()->select(QStringLiteral("backup"));
        save(QStringLiteral("backup_") + theme);
        window.sidebar()->select(QStringLiteral("settings"));
        for (int tab = 0; tab < settings->tabs()->count(); ++tab) {
            settings->tabs()->setCurrentIndex(tab);
            save(QStringLiteral("settings_tab%1_").arg(tab) + theme);
        }
        ui::ActivityReportDialog report(profile, &window);
        report.setStyleSheet(window.styleSheet());
        report.show();
        QCoreApplication::processEvents();
        report.grab().save(QDir(out).filePath(QStringLiteral("activity_report_") + theme + QStringLiteral(".png")));
        report.hide();
    }
}

namespace {

bool cc_empty(qint64 contact_id) { return contact_controller::get_comm_log(contact_id).empty(); }

/// The contacts view (list, each detail tab) and the contact dialog, in the current theme.
void grab_contacts(ui::MainWindow& window, qint64 profile, const QString& out, const QString& theme)
{
    auto* view = window.findChild<ui::contacts::ContactsView*>();
    if (!view) {
        view = new ui::contacts::ContactsView(profile);
        window.replace_view(QStringLiteral("contacts"), view);
    }
    window.sidebar()->select(QStringLiteral("contacts"));
    // The contact with the most gigs shows the fullest detail panel.
    qint64 shown = 0;
    std::size_t most = 0;
    for (const models::Contact& c : contact_controller::get_all_contacts(profile))
        if (const std::size_t n = gig_controller::get_gigs_for_contact(c.id).size(); !shown || n > most) {
            shown = c.id;
            most = n;
        }
    // The grab runs in a seeded temporary HOME: give the contact tags and an entry of each list.
    if (shown && cc_empty(shown)) {
        contact_controller::update_contact(shown, {{QStringLiteral("tag_names"), QStringList{QStringLiteral("Stammkunde"), QStringLiteral("Techno")}},
                                                   {QStringLiteral("rating"), 4}});
        contact_controller::add_comm_entry(shown, QStringLiteral("out"), QStringLiteral("email"), QStringLiteral("Angebot Sommerfest & Technik"),
                                           QStringLiteral("Rider und Gage geschickt, Rückmeldung bis Freitag."));
        contact_controller::add_comm_entry(shown, QStringLiteral("in"), QStringLiteral("call"), QString(), QString());
    }
    if (shown)
        view->_list_panel->select_contact(shown);
    auto save = [&](const QString& name, QWidget& widget) {
        QCoreApplication::processEvents();
        widget.grab().save(QDir(out).filePath(name + theme + QStringLiteral(".png")));
        std::printf("%s%s\n", qPrintable(name), qPrintable(theme));
    };
    QTabWidget* tabs = view->_detail_panel->tabs();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        save(QStringLiteral("contacts_tab%1_").arg(tab), window);
    }
    tabs->setCurrentIndex(0);
    ui::contacts::ContactDialog dialog(shown ? contact_controller::get_contact(shown) : std::nullopt, &window);
    dialog.setStyleSheet(window.styleSheet());
    dialog.resize(560, 760);
    dialog.show();
    save(QStringLiteral("contact_dialog_"), dialog);
    dialog.hide();
    window.sidebar()->select(QStringLiteral("gigs"));
}

} // namespace

#include "controllers/finance_controller.h"

#include <QTableView>

// The finance view's five tabs with an invoice and an offer shown, and its dialogs, in both themes.
static void grab_finance(ui::MainWindow& window, qint64 profile, const QString& out)
{
    auto* finance = new ui::finance::FinanceView(profile);
    window.replace_view(QStringLiteral("finance"), finance);
    window.sidebar()->select(QStringLiteral("finance"));
    auto shot = [&](QWidget* w, const QString& name) {
        QCoreApplication::processEvents();
        w->grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
        std::printf("%s\n", qPrintable(name));
    };
    const auto invoices = finance_controller::get_all_invoices(profile);
    const auto offers = finance_controller::get_all_offers(profile);
    for (const bool dark : {true, false}) {
        window._load_stylesheet(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (int tab = 0; tab < finance->tabs()->count(); ++tab) {
            finance->tabs()->setCurrentIndex(tab);
            if (tab == ui::finance::FinanceView::IDX_OFFERS && !offers.empty())
                finance->open_offer(offers.front().id);
            if (tab == ui::finance::FinanceView::IDX_INVOICES && !invoices.empty())
                finance->open_invoice(invoices.front().id);
            shot(&window, QStringLiteral("finance_tab%1_").arg(tab) + theme);
        }
        finance->tabs()->setCurrentIndex(ui::finance::FinanceView::IDX_INVOICES);
        for (int tab = 1; tab < finance->invoice_detail()->tabs()->count(); ++tab) {
            finance->invoice_detail()->tabs()->setCurrentIndex(tab);
            shot(&window, QStringLiteral("finance_invoice_tab%1_").arg(tab) + theme);
        }
        finance->invoice_detail()->tabs()->setCurrentIndex(0);
        if (!invoices.empty()) {
            ui::finance::InvoiceDialog dialog(profile, finance_controller::get_invoice(invoices.front().id), &window);
            dialog.setStyleSheet(window.styleSheet());
            dialog.resize(dialog.minimumSize());
            dialog.show();
            shot(&dialog, QStringLiteral("finance_invoice_dialog_") + theme);
        }
        ui::finance::PaymentDialog payment(250.5, &window);
        payment.setStyleSheet(window.styleSheet());
        payment.show();
        shot(&payment, QStringLiteral("finance_payment_dialog_") + theme);
    }
}


#include "ui/startup_reminder_dialog.h"

#include <QDialog>

/// The window size of the grabs: TARVELLO_GRAB_SIZE as WIDTHxHEIGHT (e.g. 1024x680), 1280 x 800 without it.
static QSize grab_window_size()
{
    const QStringList parts = qEnvironmentVariable("TARVELLO_GRAB_SIZE").split(QLatin1Char('x'));
    const int w = parts.size() == 2 ? parts[0].toInt() : 0;
    const int h = parts.size() == 2 ? parts[1].toInt() : 0;
    return w > 0 && h > 0 ? QSize(w, h) : QSize(1280, 800);
}

/// The dialogs a new user meets first, in both themes: a new contact, a new gig, a new invoice and
/// offer, and the start-up reminder dialog over what the profile has pending.
static void grab_dialogs(ui::MainWindow& window, qint64 profile, const QString& out)
{
    const auto shot = [&](QDialog& dialog, const QString& name) {
        dialog.setStyleSheet(window.styleSheet());
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
        std::printf("%s\n", qPrintable(name));
        dialog.hide();
    };
    for (const bool dark : {true, false}) {
        window._load_stylesheet(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        ui::contacts::ContactDialog contact(std::nullopt, &window);
        shot(contact, QStringLiteral("dialog_new_contact_") + theme);
        ui::gigs::GigDialog gig(profile, std::nullopt, std::nullopt, std::nullopt, &window);
        shot(gig, QStringLiteral("dialog_new_gig_") + theme);
        ui::finance::InvoiceDialog invoice(profile, std::nullopt, &window);
        shot(invoice, QStringLiteral("dialog_new_invoice_") + theme);
        ui::finance::OfferDialog offer(profile, std::nullopt, &window);
        shot(offer, QStringLiteral("dialog_new_offer_") + theme);
        ui::setlists::TrackDialog track(std::nullopt, &window);
        shot(track, QStringLiteral("dialog_new_track_") + theme);
        const auto alerts = reminder_service::get_startup_alerts(profile);
        if (!alerts.empty()) {
            const auto reminder = ui::build_startup_dialog(alerts, &window);
            shot(*reminder, QStringLiteral("dialog_startup_reminder_") + theme);
        }
    }
}

/// Every section and tab with nothing stored yet (a fresh HOME), so the empty states show; in both themes.
static void grab_empty_sections(ui::MainWindow& window, qint64 profile, const QString& out)
{
    window.replace_view(QStringLiteral("dashboard"), new ui::dashboard::DashboardView(profile));
    window.replace_view(QStringLiteral("contacts"), new ui::contacts::ContactsView(profile));
    auto* finance = new ui::finance::FinanceView(profile);
    window.replace_view(QStringLiteral("finance"), finance);
    auto* setlists = new ui::setlists::SetlistView(profile);
    window.replace_view(QStringLiteral("setlists"), setlists);
    window.replace_view(QStringLiteral("backup"), new ui::backup::BackupView(profile));
    auto* settings = new ui::settings::SettingsView(profile);
    window.replace_view(QStringLiteral("settings"), settings);
    auto* gigs = window.findChild<ui::gigs::GigsView*>();
    const auto save = [&](const QString& name) {
        QCoreApplication::processEvents();
        window.grab().save(QDir(out).filePath(QStringLiteral("empty_") + name + QStringLiteral(".png")));
        std::printf("empty_%s\n", qPrintable(name));
    };
    const auto each_tab = [&](const QString& section, QTabWidget* tabs, const QString& theme) {
        window.sidebar()->select(section);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            save(section + QStringLiteral("_tab%1_").arg(tab) + theme);
        }
        tabs->setCurrentIndex(0);
    };
    for (const bool dark : {true, false}) {
        window._load_stylesheet(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const char* section : {"dashboard", "contacts", "backup"}) {
            window.sidebar()->select(QString::fromLatin1(section));
            save(QString::fromLatin1(section) + QLatin1Char('_') + theme);
        }
        if (gigs) {
            each_tab(QStringLiteral("gigs"), gigs->tabs(), theme);
            gigs->tabs()->setCurrentIndex(ui::gigs::GigsView::IDX_CAL);
            gigs->calendar()->tabs()->setCurrentIndex(1);
            save(QStringLiteral("gigs_agenda_") + theme);
            gigs->calendar()->tabs()->setCurrentIndex(0);
            gigs->tabs()->setCurrentIndex(0);
        }
        each_tab(QStringLiteral("finance"), finance->tabs(), theme);
        each_tab(QStringLiteral("setlists"), setlists->tabs(), theme);
        each_tab(QStringLiteral("settings"), settings->tabs(), theme);
    }
    grab_dialogs(window, profile, out);
}

#include "controllers/contract_controller.h"
#include "services/email_service.h"
#include "ui/contracts/contract_dialogs.h"
#include "ui/contracts/contracts_view.h"

// The contracts view's two tabs with a contract selected, and its two dialogs, in both themes.
static void grab_contracts(ui::MainWindow& window, qint64 profile, const QString& out)
{
    contract_controller::ensure_default_template();
    const auto gigs = gig_controller::get_all_gigs(profile, QStringLiteral("confirmed"), true);
    const auto templates = contract_controller::get_all_templates();
    if (!gigs.empty() && !templates.empty()) {
        const auto& gig = gigs.front();
        const QString text = contract_controller::render_template(
            templates.front().content, contract_controller::build_context(gig, settings_controller::get_profile(profile)));
        contract_controller::create_contract(gig.id, templates.front().id, text);
        if (gigs.size() > 1)
            contract_controller::set_contract_status(
                contract_controller::create_contract(gigs[1].id, templates.front().id, text).id,
                models::ContractStatus::SENT);
    }
    auto* view = new ui::contracts::ContractsView(profile);
    window.replace_view(QStringLiteral("contracts"), view);
    window.sidebar()->select(QStringLiteral("contracts"));
    auto shot = [&](QWidget* w, const QString& name) {
        QCoreApplication::processEvents();
        w->grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
        std::printf("%s\n", qPrintable(name));
    };
    for (const bool dark : {true, false}) {
        window._load_stylesheet(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        view->_tabs->setCurrentIndex(ui::contracts::ContractsView::IDX_CONTRACTS);
        if (view->list()->model()->rowCount() > 0)
            view->list()->view()->setCurrentIndex(view->list()->model()->index(0, 0));
        shot(&window, QStringLiteral("contracts_tab0_") + theme);
        view->_tabs->setCurrentIndex(ui::contracts::ContractsView::IDX_TEMPLATES);
        shot(&window, QStringLiteral("contracts_tab1_") + theme);
        view->_tabs->setCurrentIndex(ui::contracts::ContractsView::IDX_CONTRACTS);

        ui::contracts::NewContractDialog dialog(profile, &window);
        dialog.setStyleSheet(window.styleSheet());
        dialog.show();
        shot(&dialog, QStringLiteral("contracts_new_dialog_") + theme);
        dialog.hide();
        if (const auto contract = view->detail()->contract()) {
            const auto [subject, body] = email_service::build_contract_email(*contract, QStringLiteral("DJ Nachtfalter"));
            ui::contracts::EmailSendDialog mail(QStringLiteral("booking@club.example"), subject, body,
                                                ui::contracts::contract_pdf_path(*contract), &window);
            mail.setStyleSheet(window.styleSheet());
            mail.show();
            shot(&mail, QStringLiteral("contracts_email_dialog_") + theme);
        }
    }
}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grabs");
    QDir().mkpath(out);
    config::init();
    i18n::load_lang();
    i18n::apply_default_locale();
    database::init_db();
    settings_controller::load_currency();
    const qint64 profile = contact_controller::get_default_profile_id();

    ui::MainWindow window;
    auto* gigs = new ui::gigs::GigsView(profile);
    window.replace_view(QStringLiteral("gigs"), gigs);
    window.resize(grab_window_size());
    window.show();
    window.sidebar()->select(QStringLiteral("gigs"));
    if (qEnvironmentVariableIsSet("TARVELLO_GRAB_EMPTY")) {
        grab_empty_sections(window, profile, out);
        return 0;
    }

    // A gig with notes, a next action, checklists and reminders for the detail panel.
    const auto upcoming = gig_controller::get_all_gigs(profile, QStringLiteral("confirmed"), true);
    const qint64 shown = upcoming.empty() ? 0 : upcoming.front().id;

    auto save = [&](const QString& name) {
        QCoreApplication::processEvents();
        window.grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
        std::printf("%s\n", qPrintable(name));
    };
    for (const bool dark : {true, false}) {
        window._load_stylesheet(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QTabWidget* tabs = gigs->tabs();
        tabs->setCurrentIndex(ui::gigs::GigsView::IDX_PIPELINE);
        save(QStringLiteral("gigs_pipeline_") + theme);
        tabs->setCurrentIndex(ui::gigs::GigsView::IDX_LIST);
        if (shown)
            gigs->open_gig(shown);
        save(QStringLiteral("gigs_list_") + theme);
        for (int tab = 1; tab < gigs->detail()->tabs()->count(); ++tab) {
            gigs->detail()->tabs()->setCurrentIndex(tab);
            save(QStringLiteral("gigs_list_tab%1_").arg(tab) + theme);
        }
        gigs->detail()->tabs()->setCurrentIndex(0);
        tabs->setCurrentIndex(ui::gigs::GigsView::IDX_CAL);
        gigs->calendar()->tabs()->setCurrentIndex(0);
        save(QStringLiteral("gigs_calendar_") + theme);
        gigs->calendar()->tabs()->setCurrentIndex(1);
        save(QStringLiteral("gigs_agenda_") + theme);
        gigs->calendar()->tabs()->setCurrentIndex(0);
        tabs->setCurrentIndex(ui::gigs::GigsView::IDX_EXPORT);
        save(QStringLiteral("gigs_exports_") + theme);

        ui::gigs::GigDialog dialog(profile, shown ? gig_controller::get_gig(shown) : std::nullopt, std::nullopt, std::nullopt, &window);
        dialog.setStyleSheet(window.styleSheet());
        dialog.resize(560, 760);
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(QDir(out).filePath(QStringLiteral("gig_dialog_") + theme + QStringLiteral(".png")));
        dialog.hide();
        grab_contacts(window, profile, out, theme);
    }
    grab_setlists(window, profile, out);
    grab_admin_views(window, profile, out);
    grab_finance(window, profile, out);
    grab_dialogs(window, profile, out);
    grab_contracts(window, profile, out);
    return 0;
}
