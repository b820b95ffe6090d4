// Times the gigs view's lists on the data set of tools/seed (--scale N: N times its default
// size): the gig list's refresh, scrolling it to the end and a search keystroke; the pipeline
// board's refresh and scrolling its columns through; the month calendar's refresh; and the read
// functions beneath them. Each view is shown and each step includes the events it posts, its
// paint included; times are the CPU time of the one thread all of it runs on.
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
#include "ui/setlists/setlist_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include "support/view_bench.h"

#include <cstdio>
#include <cstdlib>
#include <vector>


int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!bench_support::use_private_home(home))
        return 2;
    QApplication app(argc, argv);
    const auto args = bench_support::bench_args(argc, argv, 15);

    const auto seeded_profile = bench_support::open_bench_data(args);
    if (!seeded_profile)
        return 2;
    const qint64 profile = *seeded_profile;

    // Each view is timed on its own, shown, and every step includes the events it posts, so
    // that the delayed item layout and the paint are part of the figure.
    const auto settled = [](auto&& step) {
        return bench_support::time_ms([&] {
            step();
            QCoreApplication::processEvents();
        });
    };
    std::vector<double> list_ms, search_ms, search_ids_ms, end_ms, board_ms, board_full_ms, board_shown_ms, month_ms,
        rules_ms, ids_ms, page_ms, board_ids_ms, board_reads_ms, changed_search_ms, global_ms, choice_ms;

    ui::gigs::GigListPanel list(profile);
    list.resize(320, 700);
    list.show();
    QCoreApplication::processEvents();
    for (int i = 0; i < args.rounds; ++i) {
        list_ms.push_back(settled([&] { list.refresh(); }));
        end_ms.push_back(settled([&] { list.view()->scrollToBottom(); }));
        search_ms.push_back(settled([&] { list.search_field()->setText(QStringLiteral("fest")); }));
        list.search_field()->clear();
        QCoreApplication::processEvents();
    }
    list.hide();

    const auto all_ids = gig_controller::get_gig_ids(profile, std::nullopt);
    const std::vector<qint64> first_page(all_ids.begin(), all_ids.begin() + std::min<std::size_t>(ui::PagedRows<int>::PAGE_SIZE, all_ids.size()));
    for (int i = 0; i < args.rounds; ++i) {
        rules_ms.push_back(bench_support::time_ms([&] { (void)gig_controller::get_all_gigs(profile); }));
        ids_ms.push_back(bench_support::time_ms([&] { (void)gig_controller::get_gig_ids(profile, std::nullopt); }));
        gig_controller::GigListFilter search;
        search.search = QStringLiteral("fest");
        search_ids_ms.push_back(
            bench_support::time_ms([&] { (void)gig_controller::get_gig_ids(profile, std::nullopt, search); }));
        global_ms.push_back(bench_support::time_ms([&] { (void)gig_controller::search_gigs(profile, search.search); }));
        choice_ms.push_back(bench_support::time_ms([&] {
            (void)gig_controller::find_gig_choices(profile, search.search, ui::setlists::GIG_CHOICE_LIMIT + 1);
        }));
        // A gig written (to what it held) before the search: the search reads the list's order anew.
        database::db_session([&](database::Session& s) {
            s.exec(QStringLiteral("UPDATE gigs SET title = title WHERE id = ?"), {all_ids.front()});
        });
        changed_search_ms.push_back(
            bench_support::time_ms([&] { (void)gig_controller::get_gig_ids(profile, std::nullopt, search); }));
        page_ms.push_back(bench_support::time_ms([&] { (void)gig_controller::get_gigs_by_ids(first_page); }));
        board_ids_ms.push_back(bench_support::time_ms([&] {
            (void)gig_controller::get_gig_ids_by_status(profile);
            (void)gig_controller::get_status_totals(profile);
        }));
        // What a refresh reads: the totals and the first stretch of each column's ids.
        board_reads_ms.push_back(bench_support::time_ms([&] {
            (void)gig_controller::get_status_totals(profile);
            for (models::GigStatus status : gig_controller::STATUS_PIPELINE())
                (void)gig_controller::get_gig_ids_of_status(profile, status, 0, ui::PagedRows<int>::PAGE_SIZE + 1);
        }));
    }

    // The first refresh measures every card's texts; later ones find the unchanged ones measured.
    std::optional<ui::gigs::PipelineBoard> board_holder;
    const double board_first_ms = settled([&] {
        board_holder.emplace(profile);
        board_holder->resize(1100, 700);
        board_holder->show();
    });
    ui::gigs::PipelineBoard& board = *board_holder;
    // The columns hold the first page of cards and fetch the next ones as they are scrolled to
    // the end: scrolling through a column fetches and lays out all of its cards.
    const auto scroll_through = [&] {
        for (models::GigStatus status : gig_controller::STATUS_PIPELINE()) {
            ui::gigs::PipelineColumn* column = board.column(status)->column();
            while (column->model()->rowCount() < column->count()) {
                column->scrollToBottom();
                QCoreApplication::processEvents();
            }
        }
    };
    const double board_first_full_ms = bench_support::time_ms(scroll_through);
    for (int i = 0; i < args.rounds; ++i) {
        board_ms.push_back(settled([&] { board.refresh(); }));
        if (i == 0)
            board_full_ms.push_back(bench_support::time_ms(scroll_through));
    }
    // The refreshes of a board whose columns hold their first page, as after a refresh.
    for (int i = 0; i < args.rounds; ++i)
        board_shown_ms.push_back(settled([&] { board.refresh(); }));
    board.hide();

    ui::gigs::CalendarView month(profile);
    month.resize(1000, 700);
    month.show();
    QCoreApplication::processEvents();
    for (int i = 0; i < args.rounds; ++i)
        month_ms.push_back(settled([&] { month.refresh(); }));

    std::printf("scale %d, gigs listed: %d (%d rounds; one 60 Hz frame is 16.7 ms)\n", args.scale,
                list.model()->rowCount(), args.rounds);
    std::printf("gig list refresh:        median %.1f ms, min %.1f ms\n", bench_support::median(list_ms),
                *std::min_element(list_ms.begin(), list_ms.end()));
    std::printf("  scroll to the end:     median %.1f ms\n", bench_support::median(end_ms));
    std::printf("  search keystroke:      median %.1f ms\n", bench_support::median(search_ms));
    std::printf("  the rule get_all_gigs: median %.1f ms\n", bench_support::median(rules_ms));
    std::printf("  the ids get_gig_ids:   median %.1f ms\n", bench_support::median(ids_ms));
    std::printf("  the search's ids:      median %.1f ms\n", bench_support::median(search_ids_ms));
    std::printf("    after a gig changed: median %.1f ms\n", bench_support::median(changed_search_ms));
    std::printf("  global search's gigs:  median %.1f ms\n", bench_support::median(global_ms));
    std::printf("  gig choice, \"fest\":   median %.1f ms\n", bench_support::median(choice_ms));
    std::printf("  a page of gigs:     median %.1f ms\n", bench_support::median(page_ms));
    std::printf("pipeline ids and totals: median %.1f ms (every id of each status and the totals)\n",
                bench_support::median(board_ids_ms));
    std::printf("  what a refresh reads:  median %.1f ms (the totals, the first ids of each column)\n",
                bench_support::median(board_reads_ms));
    std::printf("pipeline refresh:        median %.1f ms\n", bench_support::median(board_ms));
    std::printf("  of columns at their first page: median %.1f ms\n", bench_support::median(board_shown_ms));
    std::printf("  first refresh, no text measured yet: %.1f ms\n", board_first_ms);
    std::printf("  scrolling every column through to its last card: %.1f ms the first time, %.1f ms again\n",
                board_first_full_ms, board_full_ms.front());
    std::printf("month refresh:           median %.1f ms\n", bench_support::median(month_ms));
    return 0;
}
