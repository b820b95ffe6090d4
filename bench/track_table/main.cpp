// Times the track database tab's refresh, scrolling it to the end, one search keystroke and one
// key typed while the table has the focus (it goes on in the search field), then one search
// keystroke for each of a row of texts, each with the events it posts and its paint, on the data
// set of tools/seed (20,000 tracks; --scale N for N times as many). Run in a Release build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BENCH=ON
//   ninja -C build-release bench_track_table tarvello-seed && build-release/bin/bench_track_table [rounds] [--scale N]
// It seeds a temporary HOME of its own with the tarvello-seed beside it and removes it at the end;
// with "--data HOME" it copies a HOME seeded before instead.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/setlist_controller.h"
#include "database/engine.h"
#include "ui/setlists/setlist_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include "support/view_bench.h"
#include <algorithm>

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
    const int rounds = args.rounds;

    const auto seeded_profile = bench_support::open_bench_data(args);
    if (!seeded_profile)
        return 2;
    const qint64 profile = *seeded_profile;

    ui::setlists::TrackDatabaseTab tab(profile);
    tab.resize(1000, 700);
    tab.show();
    bench_support::idle_ms(1000);
    std::vector<double> refresh_ms, rules_ms, search_ms, end_ms, typed_ms;
    for (int i = 0; i < rounds; ++i) {
        refresh_ms.push_back(bench_support::time_ms([&] {
            tab.refresh();
            QCoreApplication::processEvents();
        }));
        end_ms.push_back(bench_support::time_ms([&] {
            tab.table()->scrollToBottom();
            QCoreApplication::processEvents();
        }));
        rules_ms.push_back(bench_support::time_ms([&] { (void)setlist_controller::get_all_tracks(profile); }));
        search_ms.push_back(bench_support::time_ms([&] {
            tab.search_field()->setText(QStringLiteral("hou"));
            QCoreApplication::processEvents();
        }));
        tab.search_field()->clear();
        QCoreApplication::processEvents();
        // The current cell in the duration column, whose texts the item view would format.
        tab.table()->setCurrentIndex(tab.model()->index(3, tab.model()->columnCount() - 1));
        typed_ms.push_back(bench_support::time_ms([&] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
            QCoreApplication::sendEvent(tab.table(), &key);
            QCoreApplication::processEvents();
        }));
        tab.search_field()->clear();
        QCoreApplication::processEvents();
    }
    std::printf("scale %d, tracks: %d (%d rounds)\n", args.scale,
                int(setlist_controller::get_all_tracks(profile).size()), rounds);
    std::printf("tab refresh (all tracks), median ms: %.1f\n", bench_support::median(refresh_ms));
    std::printf("  scroll to the end, median ms: %.1f\n", bench_support::median(end_ms));
    std::printf("  the rule get_all_tracks, median ms: %.1f\n", bench_support::median(rules_ms));
    std::printf("search keystroke \"hou\", median ms: %.1f\n", bench_support::median(search_ms));
    std::printf("a key typed in the table, median ms: %.1f\n", bench_support::median(typed_ms));

    // One keystroke per text, from an empty field: one and two letters, the common "hou" and
    // "house", a rare text and texts that find nothing.
    const std::vector<QString> texts{QStringLiteral("h"),     QStringLiteral("ho"),           QStringLiteral("hou"),
                                     QStringLiteral("house"), QStringLiteral("rush fernweh"), QStringLiteral("xq"),
                                     QStringLiteral("quarz")};
    for (const QString& text : texts) {
        std::vector<double> ms;
        for (int i = 0; i < rounds; ++i) {
            ms.push_back(bench_support::time_ms([&] {
                tab.search_field()->setText(text);
                QCoreApplication::processEvents();
            }));
            tab.search_field()->clear();
            QCoreApplication::processEvents();
        }
        tab.search_field()->setText(text);
        QCoreApplication::processEvents();
        std::printf("  search keystroke \"%s\" (%d tracks), median ms: %.1f\n", qPrintable(text),
                    tab.model()->rowCount(), bench_support::median(ms));
        tab.search_field()->clear();
        QCoreApplication::processEvents();
    }

    // A track written (to what it held), then a one-letter keystroke: at once, and after the
    // table's refresh (as after its own writes) and the steps that prepare the search while the
    // window has nothing else to do, each step timed.
    const auto write_a_track = [] {
        database::db_session([&](database::Session& s) {
            s.exec(QStringLiteral("UPDATE tracks SET title = title WHERE id = (SELECT min(id) FROM tracks)"));
        });
    };
    std::vector<double> changed_ms, prepared_ms, step_ms, refreshed_ms;
    for (int i = 0; i < rounds; ++i) {
        write_a_track();
        refreshed_ms.push_back(bench_support::time_ms([&] {
            tab.refresh();
            QCoreApplication::processEvents();
        }));
        bench_support::idle_ms(1000);
        write_a_track();
        changed_ms.push_back(bench_support::time_ms([&] {
            tab.search_field()->setText(QStringLiteral("h"));
            QCoreApplication::processEvents();
        }));
        tab.search_field()->clear();
        QCoreApplication::processEvents();
        write_a_track();
        tab.refresh();
        for (bool prepared = false; !prepared;)
            step_ms.push_back(
                bench_support::time_ms([&] { prepared = setlist_controller::prepare_track_search(profile); }));
        prepared_ms.push_back(bench_support::time_ms([&] {
            tab.search_field()->setText(QStringLiteral("h"));
            QCoreApplication::processEvents();
        }));
        tab.search_field()->clear();
        QCoreApplication::processEvents();
    }
    std::printf("tab refresh after a track changed, median ms: %.1f\n", bench_support::median(refreshed_ms));
    std::printf("  search keystroke \"h\" right after a track changed, median ms: %.1f\n",
                bench_support::median(changed_ms));
    std::printf("  search keystroke \"h\" after a track changed and the window had a moment, median ms: %.1f\n",
                bench_support::median(prepared_ms));
    std::printf("    a step preparing the search, median %.1f ms, longest %.1f ms\n", bench_support::median(step_ms),
                *std::max_element(step_ms.begin(), step_ms.end()));
    return 0;
}
