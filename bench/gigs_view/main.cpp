// Times the gigs view as a user drives it, on the data set of tools/seed (--scale N: N times
// its default size): each tab change, the refreshes of the agenda (in "upcoming" and "all"),
// the month grid and the pipeline, and the refresh that follows each kind of change: a click
// on the status stepper, a drop on the pipeline, a drop on a day of the month grid, a save of
// the gig dialog and a new gig. Each step includes the events it posts, its paint included;
// times are the CPU time of the one thread all of it runs on.
//   bench_gigs_view [rounds] [--scale N | --data SEEDED_HOME] [--no-all]
// It seeds a temporary HOME of its own with the tarvello-seed beside it and removes it at the end.

#include "controllers/gig_controller.h"
#include "ui/gigs/calendar_view.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/gigs/gig_list.h"
#include "ui/gigs/gigs_view.h"
#include "ui/gigs/pipeline_view.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDialog>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "support/view_bench.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using models::GigStatus;
using namespace ui::gigs;

namespace {

void drop(QWidget* target, const QString& text)
{
    QMimeData data;
    data.setText(text);
    const QPoint pos(5, 5);
    QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent event(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

QString drag_text(qint64 id) { return QStringLiteral("tarvello-gig:") + QString::number(id); }

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!bench_support::use_private_home(home))
        return 2;
    QApplication app(argc, argv);
    const auto args = bench_support::bench_args(argc, argv, 5);
    const auto seeded_profile = bench_support::open_bench_data(args);
    if (!seeded_profile)
        return 2;
    const qint64 profile = *seeded_profile;
    ui::ScriptedPrompter prompter;

    // "--no-all" leaves out the steps with the agenda on "all" (a widget per gig took minutes).
    bool with_all = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-all") == 0)
            with_all = false;
    const auto settled = [](auto&& step) {
        return bench_support::time_ms([&] {
            step();
            QCoreApplication::processEvents();
        });
    };
    std::map<std::string, std::vector<double>> ms;
    std::vector<std::string> order;
    const auto note = [&](const std::string& name, double value) {
        if (!ms.count(name))
            order.push_back(name);
        ms[name].push_back(value);
    };

    double built_ms = 0;
    std::unique_ptr<GigsView> holder;
    built_ms = settled([&] {
        holder = std::make_unique<GigsView>(profile);
        holder->resize(1280, 760);
        holder->show();
    });
    GigsView& view = *holder;
    QTabWidget* tabs = view.tabs();
    CalendarContainer* calendar = view.calendar();
    AgendaView* agenda = calendar->agenda();

    // A gig of the coming days to change: in the list, on the board and in the month shown.
    const QDate today = QDate::currentDate();
    qint64 gig_id = 0;
    for (const auto& g : gig_controller::get_gigs_for_month(profile, today.year(), today.month()))
        if (g.date >= today && g.status != GigStatus::CANCELLED) {
            gig_id = g.id;
            break;
        }
    if (!gig_id) {
        std::fprintf(stderr, "no gig to change in this month\n");
        return 2;
    }
    const QDate gig_day = gig_controller::get_gig(gig_id)->date;

    for (int round = 0; round < args.rounds; ++round) {
        note("tab change: to the pipeline", settled([&] { tabs->setCurrentIndex(GigsView::IDX_LIST); tabs->setCurrentIndex(GigsView::IDX_PIPELINE); }) );
        note("tab change: to the list", settled([&] { tabs->setCurrentIndex(GigsView::IDX_LIST); }));
        note("tab change: to the calendar (month)", settled([&] { tabs->setCurrentIndex(GigsView::IDX_CAL); }));
        note("sub-tab change: to the agenda", settled([&] { calendar->tabs()->setCurrentIndex(1); }));
        note("agenda refresh, upcoming", settled([&] { agenda->refresh(); }));
        if (with_all) {
            note("agenda mode: to all", settled([&] { agenda->mode_box()->setCurrentIndex(2); }));
            note("agenda refresh, all", settled([&] { agenda->refresh(); }));
            if (round == 0)
                std::printf("agenda on all: %s\n", qPrintable(agenda->count_label()->text()));
            note("agenda mode: to upcoming", settled([&] { agenda->mode_box()->setCurrentIndex(0); }));
        }
        calendar->tabs()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        note("month refresh", settled([&] { calendar->month_view()->refresh(); }));
        note("calendar refresh (month and agenda)", settled([&] { calendar->refresh(); }));

        // A drop on the next day of the month grid, and back.
        CalendarView* month = calendar->month_view();
        const QDate other_day = gig_day.addDays(gig_day.day() < gig_day.daysInMonth() ? 1 : -1);
        note("drop on a day of the month", settled([&] { drop(month->cell_of(other_day), drag_text(gig_id)); }));
        settled([&] { drop(month->cell_of(gig_day), drag_text(gig_id)); });

        tabs->setCurrentIndex(GigsView::IDX_PIPELINE);
        QCoreApplication::processEvents();
        note("pipeline refresh", settled([&] { view.pipeline()->refresh(); }));
        const GigStatus status = gig_controller::get_gig(gig_id)->status;
        const GigStatus other = status == GigStatus::CONFIRMED ? GigStatus::OFFER_SENT : GigStatus::CONFIRMED;
        note("drop on the pipeline", settled([&] { drop(view.pipeline()->column(other)->column()->viewport(), drag_text(gig_id)); }));
        settled([&] { drop(view.pipeline()->column(status)->column()->viewport(), drag_text(gig_id)); });

        // On the list tab with the gig open; then with the agenda left on "all".
        for (const bool all : {false, true}) {
            if (all && !with_all)
                break;
            agenda->mode_box()->setCurrentIndex(all ? 2 : 0);
            view.open_gig(gig_id);
            QCoreApplication::processEvents();
            const std::string suffix = all ? " (agenda on all)" : "";
            note("stepper click" + suffix, settled([&] { view.detail()->stepper()->button(other)->click(); }));
            settled([&] { view.detail()->stepper()->button(status)->click(); });
        }
        agenda->mode_box()->setCurrentIndex(0);
        QCoreApplication::processEvents();

        prompter.dialogs.push_back([](QDialog&) { return int(QDialog::Accepted); });
        note("save of the gig dialog", settled([&] { view.detail()->edit_button()->click(); }));

        prompter.dialogs.push_back([](QDialog&) { return int(QDialog::Accepted); });
        note("new gig", settled([&] { view._on_new_gig(today); }));
        prompter.answers.push_back(QMessageBox::No);
    }

    std::printf("%zu gigs, %zu rounds (one 60 Hz frame is 16.7 ms); medians, GUI-thread CPU ms\n",
                gig_controller::get_gig_ids(profile, std::nullopt).size(), std::size_t(args.rounds));
    std::printf("%-42s %9.1f\n", "gigs view built and shown", built_ms);
    for (const std::string& name : order)
        std::printf("%-42s %9.1f\n", name.c_str(), bench_support::median(ms[name]));
    return 0;
}
