// Times a refresh of the gig list (the rules' listing, the filters and the model reset) on the
// default data set of tools/seed, and the pipeline board's and calendar's refreshes beside it.
// Run in a Release build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BENCH=ON
//   ninja -C build-release bench_gig_list tarvello-seed && build-release/bin/bench_gig_list [rounds] [--scale N]
// It seeds a temporary HOME of its own with the tarvello-seed beside it and removes it at the end.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "ui/gigs/calendar_view.h"
#include "ui/gigs/gig_list.h"
#include "ui/gigs/pipeline_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include "support/view_bench.h"

#include <cstdio>
#include <cstdlib>
#include <vector>


int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    setenv("HOME", qPrintable(home.path()), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const auto args = bench_support::bench_args(argc, argv, 15);

    const auto seeded_profile = bench_support::seed_and_open(args.scale);
    if (!seeded_profile)
        return 2;
    const qint64 profile = *seeded_profile;

    // Every view is shown and every refresh followed by the events it posts, so that the
    // delayed item layout and the first paint are part of the figure.
    ui::gigs::GigListPanel list(profile);
    list.resize(320, 700);
    list.show();
    ui::gigs::PipelineBoard board(profile);
    board.resize(1100, 700);
    board.show();
    ui::gigs::CalendarView month(profile);
    month.resize(1000, 700);
    month.show();
    const auto settled = [](auto&& step) {
        return bench_support::time_ms([&] {
            step();
            QCoreApplication::processEvents();
        });
    };
    std::vector<double> list_ms, search_ms, end_ms, board_ms, month_ms, rules_ms;
    for (int i = 0; i < args.rounds; ++i) {
        list_ms.push_back(settled([&] { list.refresh(); }));
        end_ms.push_back(settled([&] { list.view()->scrollToBottom(); }));
        search_ms.push_back(settled([&] { list.search_field()->setText(QStringLiteral("fest")); }));
        list.search_field()->clear();
        rules_ms.push_back(bench_support::time_ms([&] { (void)gig_controller::get_all_gigs(profile); }));
        board_ms.push_back(settled([&] { board.refresh(); }));
        month_ms.push_back(settled([&] { month.refresh(); }));
    }
    std::printf("scale %d, gigs listed: %d (%d rounds; one 60 Hz frame is 16.7 ms)\n", args.scale,
                list.model()->rowCount(), args.rounds);
    std::printf("gig list refresh:        median %.1f ms, min %.1f ms\n", bench_support::median(list_ms),
                *std::min_element(list_ms.begin(), list_ms.end()));
    std::printf("  scroll to the end:     median %.1f ms\n", bench_support::median(end_ms));
    std::printf("  search keystroke:      median %.1f ms\n", bench_support::median(search_ms));
    std::printf("  the rule get_all_gigs: median %.1f ms\n", bench_support::median(rules_ms));
    std::printf("pipeline refresh:        median %.1f ms\n", bench_support::median(board_ms));
    std::printf("month refresh:           median %.1f ms\n", bench_support::median(month_ms));
    return 0;
}
