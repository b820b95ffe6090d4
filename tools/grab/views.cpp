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

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTabWidget>

#include <cstdio>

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
    window.resize(1280, 800);
    window.show();
    window.sidebar()->select(QStringLiteral("gigs"));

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
    }
    grab_finance(window, profile, out);
    return 0;
}
