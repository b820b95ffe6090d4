// Times the views outside the gigs section, each on its own and shown, every step with the events
// it posts (layout, paint): the finance tabs (figures, offers, invoices) and the refresh after a
// save and after a payment, the dashboard, the setlist list, the track search, the contract list,
// the contact search, the opening of the invoice, offer and new-contract dialogs by their
// views' buttons, and the gig choice of a new setlist with its search keystrokes.
//   build-release/bin/bench_finance_views [rounds] [--scale N]
// Seeds each scale once into $TARVELLO_BENCH_SEEDS (else the temporary folder) and works on a
// copy in a temporary HOME.

#include "controllers/contact_controller.h"
#include "controllers/contract_controller.h"
#include "controllers/dashboard_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/next_action_controller.h"
#include "controllers/setlist_controller.h"
#include "i18n.h"
#include "support/view_bench.h"
#include "ui/contacts/contacts_view.h"
#include "ui/contracts/contracts_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/finance/dashboard_tab.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/invoice_panels.h"
#include "ui/finance/offer_panels.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/setlists/setlist_view.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/search_choice.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

int g_rounds = 5;

/// With TARVELLO_BENCH_ONLY set (e.g. "dialog"), only the groups of that name run: for profiling.
bool wanted(const char* group)
{
    const QString only = qEnvironmentVariable("TARVELLO_BENCH_ONLY");
    return only.isEmpty() || only == QLatin1String(group);
}

/// Runs `step` `g_rounds` times (after `before` each time, untimed) and prints the median. With
/// TARVELLO_BENCH_STEP set, only the steps whose name holds it run: for profiling one step.
void report(const char* name, const std::function<void()>& step, const std::function<void()>& before = {})
{
    const QString only = qEnvironmentVariable("TARVELLO_BENCH_STEP");
    if (!only.isEmpty() && !QString::fromUtf8(name).contains(only))
        return;
    std::vector<double> times;
    for (int i = 0; i < g_rounds; ++i) {
        if (before)
            before();
        QCoreApplication::processEvents();
        times.push_back(bench_support::time_ms([&] {
            step();
            QCoreApplication::processEvents();
        }));
    }
    std::printf("%-52s %9.1f ms\n", name, bench_support::median(times));
    std::fflush(stdout);
}

void type_keys(QLineEdit* field, const QStringList& texts, const char* name)
{
    std::vector<double> times;
    for (int i = 0; i < g_rounds; ++i) {
        for (const QString& text : texts)
            times.push_back(bench_support::time_ms([&] {
                field->setText(text);
                QCoreApplication::processEvents();
            }));
        field->clear();
        QCoreApplication::processEvents();
    }
    std::printf("%-52s %9.1f ms (max %.1f)\n", name, bench_support::median(times),
                *std::max_element(times.begin(), times.end()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!bench_support::use_private_home(home))
        return 2;
    QApplication app(argc, argv);
    const auto args = bench_support::bench_args(argc, argv, 5);
    g_rounds = args.rounds;
    const auto seeded = bench_support::seed_once_and_open(args.scale);
    if (!seeded)
        return 2;
    const qint64 profile = *seeded;
    std::printf("scale %dx, %d rounds, GUI-thread CPU ms, median\n", args.scale, g_rounds);

    if (wanted("finance")) {
        ui::finance::FinanceView finance(profile);
        finance.resize(1280, 800);
        finance.show();
        QCoreApplication::processEvents();
        QTabWidget* tabs = finance.tabs();
        const auto go_to = [&](int index) {
            return [tabs, index] { tabs->setCurrentIndex(index); };
        };
        const auto away = [tabs] { tabs->setCurrentIndex(ui::finance::FinanceView::IDX_EXPORT); };
        report("finance: key figures (rule)", [&] { finance_controller::get_finance_kpis(profile); });
        report("finance: key figures, the overdue by id (rule, what the tab reads)",
               [&] { finance_controller::get_finance_kpis(profile, false); });
        report("finance: revenue by month (rule)",
               [&] { finance_controller::get_revenue_by_month(profile, QDate::currentDate().year()); });
        report("finance: invoice ids (rule)", [&] { finance_controller::get_invoice_ids(profile); });
        report("finance: offer ids (rule)", [&] { finance_controller::get_offer_ids(profile); });
        {
            const auto ids = finance_controller::get_invoice_ids(profile);
            const std::vector<qint64> page(ids.begin(), ids.begin() + std::min<std::size_t>(32, ids.size()));
            report("finance: a page of 32 invoices (rule)", [&] { finance_controller::get_invoices_by_ids(page); });
        }
        report("finance: figures tab shown", go_to(ui::finance::FinanceView::IDX_DASHBOARD), away);
        report("finance: figures refresh", [&] { finance.dashboard()->_refresh(); });
        report("finance: offers tab shown", go_to(ui::finance::FinanceView::IDX_OFFERS), away);
        report("finance: invoices tab shown", go_to(ui::finance::FinanceView::IDX_INVOICES), away);
        tabs->setCurrentIndex(ui::finance::FinanceView::IDX_INVOICES);
        auto* invoices = finance.invoice_list();
        report("finance: invoice filter 'overdue'", [&] { invoices->filters()->set_current(QStringLiteral("overdue")); invoices->refresh(); },
               [&] { invoices->filters()->set_current(QStringLiteral("all")); invoices->refresh(); });
        invoices->filters()->set_current(QStringLiteral("all"));
        invoices->refresh();
        QCoreApplication::processEvents();
        report("finance: select an invoice", [&] { invoices->view()->selectRow(3); }, [&] { invoices->view()->selectRow(1); });
        auto* detail = finance.invoice_detail();
        const qint64 invoice_id = detail->invoice()->id;
        // The change itself is untimed: what is timed is the refresh the detail runs after it.
        const auto save_invoice = [&] {
            auto stored = finance_controller::get_invoice(invoice_id);
            finance_controller::ItemMaps items;
            for (const auto& item : stored->items.get())
                items.append(QVariantMap{{QStringLiteral("description"), item.description},
                                         {QStringLiteral("quantity"), item.quantity.value_or(1.0)},
                                         {QStringLiteral("unit_price"), item.unit_price},
                                         {QStringLiteral("tax_rate"), item.tax_rate.value_or(19.0)}});
            finance_controller::update_invoice(invoice_id, {{QStringLiteral("notes"), QStringLiteral("bench")}}, items);
        };
        report("finance: refresh after an invoice save", [&] { detail->_reload(); }, save_invoice);
        report("finance: refresh after a payment", [&] { detail->_reload(); },
               [&] { finance_controller::add_payment(invoice_id, 0.01, QDate::currentDate()); });
        // With the change itself, as a click on the dialog's save button costs it.
        report("finance: an invoice save with its refresh", [&] {
            save_invoice();
            detail->_reload();
        });
        report("finance: a payment with its refresh", [&] {
            finance_controller::add_payment(invoice_id, 0.01, QDate::currentDate());
            detail->_reload();
        });
        tabs->setCurrentIndex(ui::finance::FinanceView::IDX_OFFERS);
        QCoreApplication::processEvents();
        auto* offers = finance.offer_list();
        report("finance: offer filter 'sent'", [&] { offers->filters()->set_current(QStringLiteral("sent")); offers->refresh(); },
               [&] { offers->filters()->set_current(QStringLiteral("all")); offers->refresh(); });
    }
    if (wanted("dashboard")) {
        ui::dashboard::DashboardView dashboard(profile);
        dashboard.resize(1280, 800);
        dashboard.show();
        QCoreApplication::processEvents();
        report("dashboard: figures and lists (rule)", [&] { dashboard_controller::get_dashboard_data(profile); });
        report("dashboard: figures and the rows shown (rule)", [&] {
            dashboard_controller::get_dashboard_data(profile, {8, 6});
        });
        report("dashboard: gigs needing action (rule)", [&] { gig_controller::get_gigs_needing_action(profile); });
        report("dashboard: first 8 gig next steps (rule)",
               [&] { gig_controller::get_next_gig_actions(profile, QDate::currentDate().addDays(14), 8); });
        report("dashboard: other records needing action (rules)", [&] {
            contact_controller::get_contacts_needing_action(profile);
            finance_controller::get_invoices_needing_action(profile);
            finance_controller::get_offers_needing_action(profile);
        });
        report("dashboard: first 8 other next steps (rule)",
               [&] { dashboard_controller::get_next_record_actions(profile, QDate::currentDate().addDays(14), 8); });
        report("dashboard: recent activity (rule)", [&] { next_action_controller::get_recent_activity(profile, 8); });
        report("dashboard: refresh", [&] { dashboard.refresh(); });
    }
    if (wanted("setlists")) {
        ui::setlists::SetlistView setlists(profile);
        setlists.resize(1280, 800);
        setlists.show();
        QCoreApplication::processEvents();
        auto* list = setlists.findChild<ui::setlists::SetlistListPanel*>();
        report("setlists: list refresh", [&] { list->refresh(); });
        auto* tracks = setlists.findChild<ui::setlists::TrackDatabaseTab*>();
        if (auto* tabs = setlists.findChild<QTabWidget*>())
            tabs->setCurrentWidget(tracks);
        QCoreApplication::processEvents();
        report("tracks: refresh", [&] { tracks->refresh(); });
        for (const char* text : {"h", "hou"})
            report(qPrintable(QStringLiteral("tracks: ids of the search \"%1\" (rule)").arg(QLatin1String(text))),
                   [&] { (void)setlist_controller::get_track_ids(profile, QLatin1String(text)); });
        type_keys(tracks->search_field(), {QStringLiteral("h"), QStringLiteral("ho"), QStringLiteral("hou"), QStringLiteral("hous")},
                  "tracks: search keystroke");
    }
    if (wanted("contracts")) {
        ui::contracts::ContractsView contracts(profile);
        contracts.resize(1280, 800);
        contracts.show();
        QCoreApplication::processEvents();
        auto* list = contracts.findChild<ui::contracts::ContractListTab*>();
        report("contracts: list refresh", [&] { list->refresh(); });
    }
    if (wanted("contacts")) {
        ui::contacts::ContactListPanel contacts(profile);
        contacts.resize(300, 700);
        contacts.show();
        QCoreApplication::processEvents();
        report("contacts: list refresh", [&] { contacts.refresh(); });
        for (const char* text : {"m", "mar"})
            report(qPrintable(QStringLiteral("contacts: rows of the search \"%1\" (rule)").arg(QLatin1String(text))),
                   [&] { (void)contact_controller::get_contact_rows(profile, QLatin1String(text)); });
        type_keys(contacts.search_field(), {QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("mar"), QStringLiteral("mari")},
                  "contacts: search keystroke");
    }
    if (wanted("dialog")) {
        // Each dialog opens as a click on its view's button opens it, with what the view reads
        // first, inside the program's own window, which carries the theme's style sheet: its
        // polish of every field of a form is the larger part of the opening. The scripted
        // prompter shows the dialog, lets it lay out and paint, and closes it.
        ui::ScriptedPrompter prompter;
        ui::MainWindow window;
        window.resize(1280, 800);
        auto* finance = new ui::finance::FinanceView(profile);
        auto* contracts = new ui::contracts::ContractsView(profile);
        window.replace_view(QStringLiteral("finance"), finance);
        window.replace_view(QStringLiteral("contracts"), contracts);
        window.show();
        QCoreApplication::processEvents();
        // The view's page is shown before the rounds; a round is the click and the dialog.
        const auto click = [&prompter](QPushButton* button) {
            return [&prompter, button] {
                prompter.dialogs.push_back([](QDialog&) {
                    QCoreApplication::processEvents();
                    return int(QDialog::Rejected);
                });
                button->click();
            };
        };
        const auto show_page = [&window](QWidget* view) {
            window.stack()->setCurrentWidget(view);
            QCoreApplication::processEvents();
        };
        report("dialog: its gig ids read (rule)", [&] { (void)gig_controller::get_gig_choice_ids(profile); });
        report("dialog: its contact ids read (rule)",
               [&] { (void)contact_controller::get_contact_choice_ids(profile); });
        report("dialog: whether a gig exists (rule)", [&] { (void)gig_controller::has_gigs(profile); });
        show_page(finance);
        finance->tabs()->setCurrentIndex(ui::finance::FinanceView::IDX_INVOICES);
        report("dialog: new invoice opens (its button)", click(finance->invoice_list()->new_button()));
        finance->tabs()->setCurrentIndex(ui::finance::FinanceView::IDX_OFFERS);
        report("dialog: new offer opens (its button)", click(finance->offer_list()->new_button()));
        show_page(contracts);
        report("dialog: new contract opens (its button)", click(contracts->list()->new_button()));
        // The longest contract there can be, in one line: the template first by name is the one
        // the preview shows as the dialog opens.
        contract_controller::create_template(QStringLiteral("0 eine Zeile"),
                                             QString(contract_controller::MAX_CONTRACT_CHARS, QLatin1Char('x')));
        report("dialog: new contract opens, 1 M characters in one line", click(contracts->list()->new_button()));
        if (prompter.calls_of(QStringLiteral("exec_dialog")).size() != std::size_t(4 * g_rounds))
            std::fprintf(stderr, "not every click opened its dialog\n");
    }
    if (wanted("gig_choice")) {
        // The gig choice of a new setlist inside the program's window and its style sheet: the
        // real chooser, shown, laid out and painted, then closed without a choice.
        ui::ScriptedPrompter prompter;
        ui::MainWindow window;
        window.resize(1280, 800);
        auto* setlists = new ui::setlists::SetlistView(profile);
        window.replace_view(QStringLiteral("setlists"), setlists);
        window.show();
        window.stack()->setCurrentWidget(setlists);
        QCoreApplication::processEvents();
        const auto choose = [&](const std::function<void(ui::SearchChoiceDialog&)>& handler) {
            prompter.search_dialogs.push_back(handler);
            (void)ui::prompter().get_searched_item(setlists->list_panel(), i18n::_("setl_link_gig_title"),
                                                   i18n::_("setl_link_gig_label"), i18n::_("setl_link_gig_search_ph"),
                                                   ui::setlists::gig_link_search(profile));
        };
        const auto shown = [](ui::SearchChoiceDialog&) { QCoreApplication::processEvents(); };
        // Once untimed: the view's own first reads after its first paint, and the copied file
        // read into the cache, are no part of the choice.
        choose(shown);
        report("gig choice: its first search (rule)",
               [&] { (void)gig_controller::find_gig_choices(profile, {}, ui::setlists::GIG_CHOICE_LIMIT + 1); });
        report("gig choice: opens", [&] { choose(shown); });
        choose([](ui::SearchChoiceDialog& dialog) {
            QCoreApplication::processEvents();
            type_keys(dialog.search_field(),
                      {QStringLiteral("h"), QStringLiteral("ho"), QStringLiteral("hoc"), QStringLiteral("hoch")},
                      "gig choice: search keystroke");
            type_keys(dialog.search_field(), {QStringLiteral("x"), QStringLiteral("xq")},
                      "gig choice: search keystroke, no match");
        });
        // The whole flow as the button runs it: the name (scripted), the choice, the setlist
        // created without a gig, the list refreshed and the new setlist shown.
        report("gig choice: new setlist by its button", [&] {
            prompter.texts.push_back(QStringLiteral("Bench"));
            prompter.search_dialogs.push_back(shown);
            setlists->list_panel()->new_button()->click();
        });
    }
    return 0;
}
