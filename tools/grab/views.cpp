// tarvello-grab-views: renders the section views and dialogs offscreen in the dark and the light
// theme and writes one PNG per view and theme, to look at after a change:
//   tarvello-grab-views [--lang de|en] [--size WxH] [--empty] OUTPUT_FOLDER
// It always works in a temporary HOME of its own, filled with a small seeded data set plus
// records that carry the texts views get wrong most easily ("&", markup, a dozen tags, amounts
// in the tens of millions); the caller's data are never touched. Each picture of a view is the
// whole main window (1280 x 768 by default), so anything cut off shows; dialogs open at the size
// they choose themselves on a screen of that size.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/setlist_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "ui/backup/backup_view.h"
#include "ui/contacts/contact_detail_panel.h"
#include "ui/contacts/contact_dialog.h"
#include "ui/contacts/contacts_view.h"
#include "ui/dashboard/dashboard_view.h"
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
#include "ui/setlists/setlist_view.h"
#include "ui/setlists/track_dialog.h"
#include "ui/settings/settings_view.h"
#include "ui/widgets/activity_report.h"
#include "ui/widgets/search_choice.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>

#include <cstdio>
#include <set>

/// The setlists section in both themes: a setlist of a dozen tracks linked to a gig, the track
/// database, the picker, the gig choice of a new setlist and the track dialog.
void grab_setlists(ui::MainWindow& window, qint64 profile, const QString& out)
{
    // A fresh setlists view replaces the window's one, so it reads the data seeded before this
    // call.
    auto* view = new ui::setlists::SetlistView(profile);
    window.replace_view(QStringLiteral("setlists"), view);
    window.sidebar()->select(QStringLiteral("setlists"));
    // The first confirmed gig, if there is one, is linked to the new setlist; with none, the
    // setlist has no gig.
    const auto gigs = gig_controller::get_all_gigs(profile, QStringLiteral("confirmed"), true);
    const auto tracks = setlist_controller::get_all_tracks(profile, QStringLiteral("House"));
    // A new setlist is created on every call, and its note fills the editor.
    auto setlist = setlist_controller::create_setlist(profile, QStringLiteral("Sommerfest Warm-up"),
                                                      gigs.empty() ? std::nullopt : std::optional<qint64>(gigs.front().id),
                                                      QStringLiteral("Ab 22 Uhr Peak-Time, Zugabe bereithalten."));
    // Adds up to 14 tracks, stepping through the list by 7 to spread them out. With 20 tracks the
    // indices are 0, 7, 14, 1, 8, 15, 2, 9, 16, 3, 10, 17, 4, 11; with fewer than 14 tracks the
    // loop stops at the track count.
    for (std::size_t i = 0; i < tracks.size() && i < 14; ++i)
        setlist_controller::add_track_to_setlist(setlist.id, tracks[i * 7 % tracks.size()].id);
    // The list is refreshed so it shows the new setlist; the editor then loads it and the first
    // row is selected.
    view->list_panel()->refresh();
    view->editor()->load(*setlist_controller::get_setlist(setlist.id));
    view->list_panel()->view()->setCurrentIndex(view->list_panel()->model()->index(0));
    // Events are processed before each grab, so pending layout and painting appear in the picture.
    const auto save = [&](QWidget& w, const QString& name) {
        QCoreApplication::processEvents();
        w.grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
        std::printf("%s\n", qPrintable(name));
    };
    for (const bool dark : {true, false}) {
        // Applies the theme's style sheet to the window; each dialog below copies it, so it is
        // drawn in the same theme.
        window._load_stylesheet(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        view->tabs()->setCurrentIndex(ui::setlists::SetlistView::IDX_SETLISTS);
        save(window, QStringLiteral("setlists_") + theme);
        view->tabs()->setCurrentIndex(ui::setlists::SetlistView::IDX_TRACK_DB);
        // A selected row shows the selection colour in the track table.
        view->track_db()->table()->selectRow(2);
        save(window, QStringLiteral("setlists_tracks_") + theme);
        view->tabs()->setCurrentIndex(ui::setlists::SetlistView::IDX_SETLISTS);

        // The tracks already in the setlist, read back from the database, are passed to the picker
        // so it can tell them from the rest.
        std::set<qint64> already_in;
        const auto shown = setlist_controller::get_setlist(setlist.id);
        for (const auto& entry : shown->tracks.get())
            already_in.insert(entry.track_id);
        // The picker is built fresh for each theme, at a fixed size of 640 x 480.
        ui::setlists::TrackPickerDialog picker(profile, already_in, &window);
        picker.setStyleSheet(window.styleSheet());
        picker.resize(640, 480);
        picker.show();
        picker.table()->selectRow(1);
        save(picker, QStringLiteral("setlist_picker_") + theme);
        // Each dialog is hidden before the next one opens, so only one is open when it is grabbed.
        picker.hide();
        // The gig choice of a new setlist: as it opens, and narrowed by a typed text.
        ui::SearchChoiceDialog choice(i18n::_("setl_link_gig_title"), i18n::_("setl_link_gig_label"),
                                      i18n::_("setl_link_gig_search_ph"), ui::setlists::gig_link_search(profile),
                                      &window);
        choice.setStyleSheet(window.styleSheet());
        choice.show();
        save(choice, QStringLiteral("setlist_gig_choice_") + theme);
        // Typed text narrows the list before the second grab.
        choice.search_field()->setText(QStringLiteral("hoch"));
        save(choice, QStringLiteral("setlist_gig_choice_search_") + theme);
        choice.hide();
        // Opens on the first track when there is one, otherwise as a new track.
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
    // Fresh dashboard, backup and settings views, which read the data as it stands now.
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
        // One picture per settings tab, numbered from 0.
        for (int tab = 0; tab < settings->tabs()->count(); ++tab) {
            settings->tabs()->setCurrentIndex(tab);
            save(QStringLiteral("settings_tab%1_").arg(tab) + theme);
        }
        // The report is a dialog and is grabbed by itself, not as part of the window.
        ui::ActivityReportDialog report(profile, &window);
        report.setStyleSheet(window.styleSheet());
        report.show();
        QCoreApplication::processEvents();
        report.grab().save(QDir(out).filePath(QStringLiteral("activity_report_") + theme + QStringLiteral(".png")));
        report.hide();
    }
}

namespace {

// True when the contact has no communication log entries yet.
bool cc_empty(qint64 contact_id) { return contact_controller::get_comm_log(contact_id).empty(); }

/// The contacts view (list, each detail tab) and the contact dialog, in the current theme.
void grab_contacts(ui::MainWindow& window, qint64 profile, const QString& out, const QString& theme)
{
    // This runs once per theme. The first call creates the contacts view, and the second finds it
    // and reuses it.
    auto* view = window.findChild<ui::contacts::ContactsView*>();
    if (!view) {
        view = new ui::contacts::ContactsView(profile);
        window.replace_view(QStringLiteral("contacts"), view);
    }
    window.sidebar()->select(QStringLiteral("contacts"));
    // The contact of the hard texts (markup in its name, a dozen tags), else the one with the
    // most gigs: either shows the fullest detail panel.
    qint64 shown = 0;
    // Holds the highest gig count so far. The first contact is taken at once, because shown is
    // still 0.
    std::size_t most = 0;
    for (const models::Contact& c : contact_controller::get_all_contacts(profile)) {
        // A name starting with "<b>" marks the contact seeded with the hard texts; it wins over
        // any gig count and ends the search.
        if (c.name.startsWith(QStringLiteral("<b>"))) {
            shown = c.id;
            break;
        }
        // Replaces the current choice only on strictly more gigs, so on a tie the earlier contact
        // stays.
        if (const std::size_t n = gig_controller::get_gigs_for_contact(c.id).size(); !shown || n > most) {
            shown = c.id;
            most = n;
        }
    }
    // The grab runs in a seeded temporary HOME: give the contact tags and an entry of each list.
    if (shown && cc_empty(shown)) {
        // A rating of 4, plus two tags only when the contact has none, so the seeded dozen tags
        // are left alone.
        QVariantMap more{{QStringLiteral("rating"), 4}};
        if (contact_controller::get_contact(shown)->tags.get().empty())
            more[QStringLiteral("tag_names")] = QStringList{QStringLiteral("Stammkunde"), QStringLiteral("Techno")};
        contact_controller::update_contact(shown, more);
        // One entry with a subject and text and one without either, so both kinds of row appear.
        contact_controller::add_comm_entry(shown, QStringLiteral("out"), QStringLiteral("email"), QStringLiteral("Angebot Sommerfest & Technik"),
                                           QStringLiteral("Rider und Gage geschickt, Rückmeldung bis Freitag."));
        contact_controller::add_comm_entry(shown, QStringLiteral("in"), QStringLiteral("call"), QString(), QString());
    }
    if (shown)
        view->_list_panel->select_contact(shown);
    // The theme is appended to each name, so "contacts_tab0_" becomes "contacts_tab0_dark".
    auto save = [&](const QString& name, QWidget& widget) {
        QCoreApplication::processEvents();
        widget.grab().save(QDir(out).filePath(name + theme + QStringLiteral(".png")));
        std::printf("%s%s\n", qPrintable(name), qPrintable(theme));
    };
    // Each tab of the detail panel gives one picture of the whole window.
    QTabWidget* tabs = view->_detail_panel->tabs();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        save(QStringLiteral("contacts_tab%1_").arg(tab), window);
    }
    // Back to the first tab, so the next theme starts from the same state.
    tabs->setCurrentIndex(0);
    // The dialog edits the contact that was shown, or opens as a new contact when none was found.
    ui::contacts::ContactDialog dialog(shown ? contact_controller::get_contact(shown) : std::nullopt, &window);
    dialog.setStyleSheet(window.styleSheet());
    dialog.show();
    save(QStringLiteral("contact_dialog_"), dialog);
    dialog.hide();
    // Leaves the window on the gigs section, where main goes on.
    window.sidebar()->select(QStringLiteral("gigs"));
}

} // namespace

#include "controllers/finance_controller.h"

#include <QTableView>

// The finance view's five tabs with an invoice and an offer shown, and its dialogs, in both themes.
static void grab_finance(ui::MainWindow& window, qint64 profile, const QString& out)
{
    // A fresh finance view, so it holds the invoices and offers read below.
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
            // The offers and invoices tabs open their first record so the detail panel is filled;
            // with no record, the empty tab is grabbed.
            if (tab == ui::finance::FinanceView::IDX_OFFERS && !offers.empty())
                finance->open_offer(offers.front().id);
            if (tab == ui::finance::FinanceView::IDX_INVOICES && !invoices.empty())
                finance->open_invoice(invoices.front().id);
            shot(&window, QStringLiteral("finance_tab%1_").arg(tab) + theme);
        }
        finance->tabs()->setCurrentIndex(ui::finance::FinanceView::IDX_INVOICES);
        // Invoice detail tabs are grabbed from 1 on, because tab 0 already appears in the picture
        // of the invoices tab.
        for (int tab = 1; tab < finance->invoice_detail()->tabs()->count(); ++tab) {
            finance->invoice_detail()->tabs()->setCurrentIndex(tab);
            shot(&window, QStringLiteral("finance_invoice_tab%1_").arg(tab) + theme);
        }
        finance->invoice_detail()->tabs()->setCurrentIndex(0);
        if (!invoices.empty()) {
            ui::finance::InvoiceDialog dialog(profile, finance_controller::get_invoice(invoices.front().id), &window);
            dialog.setStyleSheet(window.styleSheet());
            // Shrinks the dialog to its minimum size, so any crowding at its smallest shows.
            dialog.resize(dialog.minimumSize());
            dialog.show();
            shot(&dialog, QStringLiteral("finance_invoice_dialog_") + theme);
        }
        // A payment dialog for an amount of 250.5.
        ui::finance::PaymentDialog payment(250.5, &window);
        payment.setStyleSheet(window.styleSheet());
        payment.show();
        shot(&payment, QStringLiteral("finance_payment_dialog_") + theme);
    }
}


#include "ui/startup_reminder_dialog.h"

#include <QDialog>

/// A size written WIDTHxHEIGHT ("1280x768"); an empty size when the text is not one.
static QSize parse_size(const QString& text)
{
    // Splits on 'x', so "1280x768" gives 1280 and 768. A text with no 'x' or more than one, a part
    // that is not a number, or a side of zero or less gives an empty QSize, which main refuses.
    const QStringList parts = text.split(QLatin1Char('x'));
    const int w = parts.size() == 2 ? parts[0].toInt() : 0;
    const int h = parts.size() == 2 ? parts[1].toInt() : 0;
    return w > 0 && h > 0 ? QSize(w, h) : QSize();
}

/// The dialogs a new user meets first, in both themes: a new contact, a new gig, a new invoice and
/// offer, and the start-up reminder dialog over what the profile has pending.
static void grab_dialogs(ui::MainWindow& window, qint64 profile, const QString& out)
{
    // Each dialog gets the current theme's sheet, is shown so it takes its own size, and is hidden
    // again after the grab.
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
        // A new gig: no existing gig is passed, and none of the other optional arguments either.
        ui::gigs::GigDialog gig(profile, std::nullopt, std::nullopt, std::nullopt, &window);
        shot(gig, QStringLiteral("dialog_new_gig_") + theme);
        // Texts the fields refuse, as a save leaves them: kept as typed, marked.
        ui::gigs::GigDialog refused(profile, std::nullopt, std::nullopt, std::nullopt, &window);
        refused.date_field()->text_field()->setText(QStringLiteral("31.02.2027"));
        refused.fee_field()->text_field()->setText(QStringLiteral("1,2,3"));
        refused.organizer_box()->setEditText(QStringLiteral("Club K"));
        for (ui::InputField* field : std::initializer_list<ui::InputField*>{refused.date_field(), refused.fee_field(),
                                                                            refused.organizer_box()})
            field->take_typed();
        shot(refused, QStringLiteral("dialog_gig_refused_") + theme);
        ui::finance::InvoiceDialog invoice(profile, std::nullopt, &window);
        shot(invoice, QStringLiteral("dialog_new_invoice_") + theme);
        // A price refused far down the items, as a save leaves it: its row scrolled into view.
        ui::finance::InvoiceDialog long_invoice(profile, std::nullopt, &window);
        // Thirty extra rows make the item list long enough to scroll.
        for (int row = 0; row < 30; ++row)
            long_invoice.editor()->_add_row(QStringLiteral("Position %1").arg(row + 2), 1.0, 10.0, 19.0);
        long_invoice.setStyleSheet(window.styleSheet());
        // The dialog is shown and laid out before the refused price is set, so scrolling that row
        // into view has a real viewport to work in.
        long_invoice.show();
        QCoreApplication::processEvents();
        // Row index 30 lies far down, at the end of the added rows.
        long_invoice.editor()->price_field(30)->text_field()->setText(QStringLiteral("1,2,3"));
        // Takes the typed values of every field in the dialog at once, as a save does.
        ui::take_typed_values(&long_invoice);
        shot(long_invoice, QStringLiteral("dialog_invoice_refused_row_") + theme);
        ui::finance::OfferDialog offer(profile, std::nullopt, &window);
        shot(offer, QStringLiteral("dialog_new_offer_") + theme);
        ui::setlists::TrackDialog track(std::nullopt, &window);
        shot(track, QStringLiteral("dialog_new_track_") + theme);
        // The reminder dialog is grabbed only when the profile has start-up alerts.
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
    // Every section gets a fresh view over the empty database. The gigs view, created in main, is
    // looked up instead.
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
    // Every name gets the "empty_" prefix, so these pictures never overwrite those of a seeded run
    // in the same folder.
    const auto save = [&](const QString& name) {
        QCoreApplication::processEvents();
        window.grab().save(QDir(out).filePath(QStringLiteral("empty_") + name + QStringLiteral(".png")));
        std::printf("empty_%s\n", qPrintable(name));
    };
    // One picture per tab of the section, then back to the first tab for the next theme.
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
        // Sections without tabs give one picture each.
        for (const char* section : {"dashboard", "contacts", "backup"}) {
            window.sidebar()->select(QString::fromLatin1(section));
            save(QString::fromLatin1(section) + QLatin1Char('_') + theme);
        }
        if (gigs) {
            each_tab(QStringLiteral("gigs"), gigs->tabs(), theme);
            gigs->tabs()->setCurrentIndex(ui::gigs::GigsView::IDX_CAL);
            // The calendar's second tab, the agenda, gets a picture of its own; then both tab
            // widgets go back to their first tab.
            gigs->calendar()->tabs()->setCurrentIndex(1);
            save(QStringLiteral("gigs_agenda_") + theme);
            gigs->calendar()->tabs()->setCurrentIndex(0);
            gigs->tabs()->setCurrentIndex(0);
        }
        each_tab(QStringLiteral("finance"), finance->tabs(), theme);
        each_tab(QStringLiteral("setlists"), setlists->tabs(), theme);
        each_tab(QStringLiteral("settings"), settings->tabs(), theme);
    }
    // The dialogs a new user meets follow, with nothing stored, in both themes.
    grab_dialogs(window, profile, out);
}

#include "controllers/contract_controller.h"
#include "services/email_service.h"
#include "ui/contracts/contract_dialogs.h"
#include "ui/contracts/contracts_view.h"

// The contracts view's two tabs with a contract selected, and its two dialogs, in both themes.
static void grab_contracts(ui::MainWindow& window, qint64 profile, const QString& out)
{
    // Makes sure a template exists, so contracts can be created from it below.
    contract_controller::ensure_default_template();
    const auto gigs = gig_controller::get_all_gigs(profile, QStringLiteral("confirmed"), true);
    const auto templates = contract_controller::get_all_templates();
    // With at least one confirmed gig and a template, the first gig gets a contract rendered from
    // the template and the profile. A second gig, if there is one, gets the same text and is
    // marked sent, so two statuses show in the list.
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
        // Selects the first contract so the detail shows it; with no rows, nothing is selected.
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
        // The email dialog needs a contract in the detail, so it is left out when there is none.
        if (const auto contract = view->detail()->contract()) {
            // A fixed sender name and recipient address keep the pictures the same from run to
            // run.
            const auto [subject, body] = email_service::build_contract_email(*contract, QStringLiteral("DJ Nachtfalter"));
            ui::contracts::EmailSendDialog mail(QStringLiteral("booking@club.example"), subject, body,
                                                ui::contracts::contract_pdf_path(*contract), &window);
            mail.setStyleSheet(window.styleSheet());
            mail.show();
            shot(&mail, QStringLiteral("contracts_email_dialog_") + theme);
        }
    }
}

#include "seed_data.h"
#include "platform/clock.h"
#include "ui/gigs/gig_checklists.h"
#include "ui/prompter.h"

#include <QCommandLineParser>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Printed on a usage error; --help prints the parser's own text instead.
const QString kUsage = QStringLiteral("tarvello-grab-views [--lang de|en] [--size WxH] [--empty] OUTPUT_FOLDER");

/// The records whose texts views most easily get wrong: "&" (a shortcut marker in buttons),
/// markup (rich text in labels and tooltips), a dozen tags, eight-digit amounts and a crowded day.
void seed_hard_texts(qint64 profile)
{
    // Twelve tags: two contain "&" and one contains markup.
    QStringList tags;
    for (const char* tag : {"Agentur-Partner", "Firmenfeier", "Drum & Bass", "Stammkunde", "Hochzeit", "Festival",
                            "Open Air", "Techno", "House", "Premium", "R&B", "<b>VIP</b>"})
        tags << QString::fromUtf8(tag);
    // The contact's name starts with "<b>", which grab_contacts looks for.
    const models::Contact contact = contact_controller::create_contact(
        profile, {{QStringLiteral("name"), QStringLiteral("<b>Bold</b> <font color=red>Red</font> & Co")},
                  {QStringLiteral("company"), QStringLiteral("R&B Kiste")},
                  {QStringLiteral("contact_type"), QStringLiteral("CLUB")},
                  {QStringLiteral("phone"), QStringLiteral("+49 30 1234567")},
                  {QStringLiteral("email"), QStringLiteral("booking@rb-kiste.example")},
                  {QStringLiteral("address"), QStringLiteral("Hof & Halle 12")},
                  {QStringLiteral("postal_code"), QStringLiteral("10115")},
                  {QStringLiteral("city"), QStringLiteral("Berlin")},
                  {QStringLiteral("tag_names"), tags}});
    // All five gigs fall on the same day, two days ahead, which makes a crowded day. Their start
    // times are 20, 21, 22, 23 and 20 o'clock (20 plus i mod 4).
    const QDate day = platform::clock::today().addDays(2);
    qint64 gig_id = 0;
    for (int i = 0; i < 5; ++i) {
        // Only the first gig has the "Drum & Bass" title that main looks for.
        const QString title = i == 0 ? QStringLiteral("Drum & Bass Night <b>Late</b>") : QStringLiteral("Mixer & Friends %1").arg(i);
        const auto saved = gig_controller::create_gig(
            profile, {{QStringLiteral("title"), title},
                      {QStringLiteral("date"), day},
                      {QStringLiteral("start_time"), QTime(20 + i % 4, 0)},
                      {QStringLiteral("status"), QStringLiteral("CONFIRMED")},
                      {QStringLiteral("contact_id"), contact.id},
                      {QStringLiteral("location_name"), QStringLiteral("Halle & Hof <i>Süd</i>")},
                      {QStringLiteral("location_city"), QStringLiteral("Berlin")},
                      {QStringLiteral("fee_net"), 10374520.08},
                      {QStringLiteral("fee_gross"), 12345678.90},
                      {QStringLiteral("travel_km"), 120.0},
                      {QStringLiteral("next_action"), QStringLiteral("Rider & Vertrag <b>schicken</b>")},
                      {QStringLiteral("next_action_date"), day}});
        // Only the first gig's id is kept; the checklists, the first invoice and the offer attach
        // to it.
        if (i == 0)
            gig_id = saved.gig.id;
    }
    // The checklist entries go in through the tab, as a user types them.
    ui::ScriptedPrompter prompter;
    // Each click on the add button takes the next text from the prompter's queue, so one text is
    // queued before each click, three per checklist.
    for (const char* type : {"tech", "equipment"}) {
        ui::gigs::ChecklistTab tab(QString::fromLatin1(type));
        tab.set_gig(gig_id);
        for (const char* entry : {"Mixer & DJM-900", "R&B Kiste", "<b>2x</b> CDJ-3000"}) {
            prompter.texts.push_back(QString::fromUtf8(entry));
            tab.add_button()->click();
        }
    }
    // One item with an eight-digit unit price and 19 percent tax, used for both the first invoice
    // and the offer.
    const finance_controller::ItemMaps items{QVariantMap{{QStringLiteral("description"), QStringLiteral("Gage & Technik <b>brutto</b>")},
                                                         {QStringLiteral("quantity"), 1.0},
                                                         {QStringLiteral("unit_price"), 10374520.08},
                                                         {QStringLiteral("tax_rate"), 19.0}}};
    finance_controller::create_invoice(profile, {{QStringLiteral("contact_id"), contact.id}, {QStringLiteral("gig_id"), gig_id}}, items);
    // A second invoice with an empty item list.
    finance_controller::create_invoice(profile, {{QStringLiteral("contact_id"), contact.id}}, {});
    finance_controller::create_offer(profile, {{QStringLiteral("contact_id"), contact.id}, {QStringLiteral("gig_id"), gig_id}}, items);
}

/// Writes the offscreen platform's screen of `size` into `folder` and points Qt at it: dialogs
/// fit themselves into the screen they open on.
bool use_screen(const QString& folder, const QSize& size)
{
    // The file is placed in the temporary HOME, so nothing is written outside it.
    const QString path = QDir(folder).filePath(QStringLiteral("screens.json"));
    QFile file(path);
    const QByteArray json = QStringLiteral(R"({"screens": [{"name": "grab", "x": 0, "y": 0, "width": %1, "height": %2,
        "logicalDpi": 96, "dpr": 1}]})").arg(size.width()).arg(size.height()).toUtf8();
    // A short write also counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return false;
    file.close();
    // This must be set before the QApplication is built, because Qt reads the platform when it
    // starts.
    qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(path).toUtf8());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The options are read before anything is written, so that --help or a wrong option leaves
    // no trace. A core application is enough for that; the GUI one follows once the screen is set.
    QString out;
    QString lang;
    QSize size;
    bool empty = false;
    {
        // A scoped core application: it is destroyed at the end of the block, before the
        // QApplication below, because Qt allows only one application object at a time.
        QCoreApplication probe(argc, argv);
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral("Renders every view and dialog into PNG files, in a temporary HOME of its own."));
        parser.addHelpOption();
        const QCommandLineOption lang_opt(QStringLiteral("lang"), QStringLiteral("Interface language: de or en."),
                                          QStringLiteral("lang"), QStringLiteral("de"));
        const QCommandLineOption size_opt(QStringLiteral("size"), QStringLiteral("Window and screen size (default 1280x768)."),
                                          QStringLiteral("WxH"), QStringLiteral("1280x768"));
        const QCommandLineOption empty_opt(QStringLiteral("empty"), QStringLiteral("Grab the empty states: nothing stored."));
        parser.addOptions({lang_opt, size_opt, empty_opt});
        parser.addPositionalArgument(QStringLiteral("OUTPUT_FOLDER"), QStringLiteral("Folder for the PNG files."));
        parser.process(probe); // prints the help or refuses an unknown option, and ends the program
        lang = parser.value(lang_opt);
        // A size that cannot be read becomes empty here and is refused below.
        size = parse_size(parser.value(size_opt));
        empty = parser.isSet(empty_opt);
        const QStringList rest = parser.positionalArguments();
        // Requires exactly one output folder, a language of de or en, and a valid size; otherwise
        // it prints the usage line and exits with code 2.
        if (rest.size() != 1 || (lang != QLatin1String("de") && lang != QLatin1String("en")) || size.isEmpty()) {
            std::fprintf(stderr, "usage: %s\n", qUtf8Printable(kUsage));
            return 2;
        }
        out = QDir(rest.front()).absolutePath();
    }

    QTemporaryDir home;
    // The screen file goes into the temporary HOME. Either failure ends the program with code 1
    // before any GUI starts.
    if (!home.isValid() || !use_screen(home.path(), size))
        return 1;
    // HOME points at the temporary folder before config and the database are set up, so both use
    // it.
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    if (!QDir().mkpath(out))
        return 1;
    config::init();
    if (!empty) {
        // The seeded set: 60 contacts, 200 gigs, 60 invoices, 30 offers and 300 tracks over two
        // years around today.
        seed::Options options;
        options.contacts = 60;
        options.gigs = 200;
        options.invoices = 60;
        options.offers = 30;
        options.tracks = 300;
        options.years = 2;
        options.today = platform::clock::today();
        seed::fill(options);
    }
    database::init_db();
    i18n::save_lang(lang);
    i18n::load_lang();
    i18n::apply_default_locale();
    settings_controller::load_currency();
    // Every grab below works on the default profile.
    const qint64 profile = contact_controller::get_default_profile_id();
    if (!empty)
        seed_hard_texts(profile);

    ui::MainWindow window;
    // The gigs view is created here; grab_empty_sections finds it again with findChild.
    auto* gigs = new ui::gigs::GigsView(profile);
    window.replace_view(QStringLiteral("gigs"), gigs);
    window.resize(size);
    window.show();
    window.sidebar()->select(QStringLiteral("gigs"));
    // The empty run grabs its own set of pictures and ends.
    if (empty) {
        grab_empty_sections(window, profile, out);
        return 0;
    }

    // The gig of the hard texts, with its checklists, next action and eight-digit fee.
    const auto upcoming = gig_controller::get_all_gigs(profile, QStringLiteral("confirmed"), true);
    // Starts from the first confirmed gig and switches to one whose title begins with "Drum &
    // Bass"; if several do, the last one in the list wins.
    qint64 shown = upcoming.empty() ? 0 : upcoming.front().id;
    for (const models::Gig& g : upcoming)
        if (g.title.startsWith(QStringLiteral("Drum & Bass")))
            shown = g.id;
    auto save = [&](const QString& name) {
        QCoreApplication::processEvents();
        window.grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
        std::printf("%s\n", qPrintable(name));
    };
    // For each theme: the gigs tabs, the gig's detail tabs, calendar and agenda, exports, the gig
    // dialog and then the contacts.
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
        // Detail tabs are grabbed from 1 on, because tab 0 is already in the list picture.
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
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(QDir(out).filePath(QStringLiteral("gig_dialog_") + theme + QStringLiteral(".png")));
        dialog.hide();
        // grab_contacts gets the theme name from here, because it does not switch themes itself.
        grab_contacts(window, profile, out, theme);
    }
    // The remaining sections run after the loop, and each switches through both themes itself.
    grab_setlists(window, profile, out);
    grab_admin_views(window, profile, out);
    grab_finance(window, profile, out);
    grab_dialogs(window, profile, out);
    grab_contracts(window, profile, out);
    return 0;
}
