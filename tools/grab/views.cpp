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
        grab_contacts(window, profile, out, theme);
    }
    return 0;
}
