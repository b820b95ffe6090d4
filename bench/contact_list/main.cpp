// Times the contact list: a refresh of the default data set of tools/seed, the refreshes of
// typing a search into a list of 20,000 contacts (one refresh per key, as the field runs them),
// and the opening of an import's preview of 298,235 contacts (a CSV near the largest file an
// import takes).
// Run in a Release build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BENCH=ON
//   ninja -C build-release bench_contact_list tarvello-seed && build-release/bin/bench_contact_list [rounds]
// It seeds a temporary HOME of its own with the tarvello-seed beside it and removes it at the end.

#include "config.h"
#include "controllers/contact_controller.h"
#include "database/engine.h"
#include "ui/contacts/contacts_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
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
    if (!bench_support::use_private_home(home))
        return 2;
    QApplication app(argc, argv);
    const int rounds = bench_support::bench_args(argc, argv, 15).rounds;

    const auto seeded_profile = bench_support::seed_and_open();
    if (!seeded_profile)
        return 2;
    const qint64 profile = *seeded_profile;

    ui::contacts::ContactListPanel list(profile);
    list.resize(300, 700);
    list.show();
    std::vector<double> seeded;
    for (int i = 0; i < rounds; ++i)
        seeded.push_back(bench_support::time_ms([&] {
            list.refresh();
            QCoreApplication::processEvents();
        }));
    std::printf("seeded contacts listed: %d, refresh median %.1f ms (one 60 Hz frame is 16.7 ms)\n",
                list.model()->rowCount(), bench_support::median(seeded));

    database::db_session([&](database::Session& s) {
        for (int i = 0; i < 20000; ++i)
            s.exec(QStringLiteral("INSERT INTO contacts (profile_id, name, company, contact_type, city, created_at, updated_at)"
                                  " VALUES (?, ?, ?, 'CLUB', ?, '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000')"),
                   {profile, QStringLiteral("Contact %1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Company %1").arg(i % 97),
                    i % 2 ? QStringLiteral("Berlin") : QStringLiteral("Hamburg")});
    });
    std::vector<double> all, keys;
    for (int i = 0; i < rounds; ++i) {
        all.push_back(bench_support::time_ms([&] {
            list.refresh();
            QCoreApplication::processEvents();
        }));
        for (const QString& typed : {QStringLiteral("b"), QStringLiteral("be"), QStringLiteral("ber"), QStringLiteral("berl")})
            keys.push_back(bench_support::time_ms([&] {
                list.search_field()->setText(typed);
                QCoreApplication::processEvents();
            }));
        list.search_field()->clear();
    }
    std::printf("20000 more contacts: full refresh median %.1f ms; one keystroke of a search median %.1f ms, max %.1f ms\n",
                bench_support::median(all), bench_support::median(keys), *std::max_element(keys.begin(), keys.end()));

    QByteArray csv = "Name;Firma;E-Mail;Telefon;Ort\n";
    for (int i = 0; i < 298235; ++i) {
        const QByteArray n = QByteArray::number(i);
        csv += "Kontakt " + n + ";Agentur " + n + " GmbH;kontakt" + n + "@beispiel.example;+49 30 " + n + ";Berlin\n";
    }
    const import_service::ParsedContacts parsed = import_service::parse_contacts_csv_data(csv);
    std::vector<double> previews;
    for (int i = 0; i < rounds; ++i)
        previews.push_back(bench_support::time_ms([&] {
            ui::contacts::ImportPreviewDialog preview(parsed, &list);
            preview.show();
            QCoreApplication::processEvents();
        }));
    std::printf("import preview of %d contacts (%.1f MB of CSV): open, shown and painted, median %.1f ms\n",
                int(parsed.size()), double(csv.size()) / (1024 * 1024), bench_support::median(previews));
    return 0;
}
