// How the documents' time and memory grow with their rows: the mileage log of the fullest year
// of the seeded data at 1x, 3x and 10x the default size, and of every year at 1x and 10x; an
// invoice of 2,000, 6,000 and 20,000 items; a setlist of 500, 1,500 and 5,000 tracks; an activity
// report of 2,000, 6,000 and 20,000 rows. Each line gives the rows, the pages, the CPU time of the
// one thread the document is made on (median of the rounds), that time per 1,000 rows, which
// stays flat when the growth is linear, the peak of the process's resident memory while the
// document was made, and the most the allocations held beyond what they held before at the end
// of any page (the layout's own share, which stays flat when the pages are let go of as they are
// written). Run in a Release build (scripts/bench):
//   bench_pdf_growth [rounds] [--only mileage|invoice|setlist|activity] [--keep DIR]
// --keep writes the documents into DIR (mileage_1x.pdf, invoice_2000.pdf, ...), to compare their
// text with pdftotext between two builds. The seeded data sets are kept in $TARVELLO_BENCH_SEEDS
// (else the temporary folder) and copied into a temporary HOME for each run.

#include "document_data.h"
#include "support/document_bench.h"
#include "support/view_bench.h"

#include "database/engine.h"
#include "services/export_service.h"
#include "services/mileage_log.h"
#include "services/pdf_frame.h"
#include "services/pdf_service.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <malloc.h>
#include <map>
#include <optional>
#include <vector>

using bench_support::median;
using bench_support::time_ms;

namespace {

struct Options {
    int rounds = 3;
    QString only;
    QString keep;
};

Options options(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            o.only = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            o.keep = QString::fromLocal8Bit(argv[++i]);
        else if (argv[i][0] != '-')
            o.rounds = std::max(1, std::atoi(argv[i]));
    }
    return o;
}

class Report {
  public:
    explicit Report(const Options& o) : _options(o), _folder(o.keep.isEmpty() ? _temp.path() : o.keep)
    {
        QDir().mkpath(_folder);
        std::printf("%-36s %8s %6s %12s %14s %9s %9s   (CPU ms, median of up to %d rounds)\n", "document", "rows",
                    "pages", "ms", "ms/1000 rows", "peak MB", "heap MB", o.rounds);
    }

    bool wanted(const char* group) const { return _options.only.isEmpty() || _options.only == QLatin1String(group); }

    /// Times `write` (which writes the file named `name` and returns its rows) over the rounds;
    /// a document that takes longer than 20 s is timed once.
    void time(const QString& label, const QString& name, const std::function<int(const QString&)>& write)
    {
        const QString path = QDir(_folder).filePath(name + QStringLiteral(".pdf"));
        std::vector<double> ms;
        int rows = 0;
        reset_peak_memory();
        double heap_mb = 0;
        try {
            for (int r = 0; r < _options.rounds; ++r) {
                ms.push_back(time_ms([&] { rows = write(path); }));
                if (ms.back() > 20000)
                    break;
            }
            heap_mb = heap_growth_mb([&] { write(path); });
        } catch (const std::exception& e) { // out of memory, say, under a limit of the shell's
            pdf_frame::set_page_observer({});
            std::printf("%-36s failed after %.0f MB: %s\n", qPrintable(label), peak_memory_mb(), e.what());
            std::fflush(stdout);
            return;
        }
        const double m = median(ms);
        const QString pages = QString::number(page_count(path));
        std::printf("%-36s %8d %6s %12.1f %14.1f %9.0f %9.1f\n", qPrintable(label), rows, qPrintable(pages), m,
                    rows > 0 ? m * 1000.0 / rows : 0.0, peak_memory_mb(), heap_mb);
        std::fflush(stdout);
    }

  private:
    // The kernel's peak of resident memory starts again from what the process holds now, after
    // the allocator has handed back what the documents before left free.
    static void reset_peak_memory()
    {
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }

    // The most the allocations held beyond what they held before, at the end of any page of one
    // more, untimed round: the allocator's count walks its free lists, which takes time.
    static double heap_growth_mb(const std::function<void()>& write)
    {
        const std::size_t before = mallinfo2().uordblks;
        std::size_t peak = before;
        pdf_frame::set_page_observer([&] { peak = std::max(peak, std::size_t(mallinfo2().uordblks)); });
        write();
        pdf_frame::set_page_observer({});
        return double(peak - before) / 1048576.0;
    }

    static double peak_memory_mb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return 0;
    }

    static int page_count(const QString& path)
    {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        info.waitForFinished();
        for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n'))
            if (line.startsWith(QStringLiteral("Pages:")))
                return line.mid(6).trimmed().toInt();
        return 0;
    }

    Options _options;
    QTemporaryDir _temp;
    QString _folder;
};

/// The year with the most rows of the mileage log.
int fullest_year(qint64 profile_id)
{
    std::map<int, int> per_year;
    for (const mileage_log::Row& row : mileage_log::rows(profile_id, std::nullopt))
        ++per_year[row.date.year()];
    int best = 0, most = -1;
    for (const auto& [year, count] : per_year)
        if (count > most)
            std::tie(best, most) = std::pair{year, count};
    return best;
}

void mileage_logs(Report& report)
{
    for (const int scale : {1, 3, 10}) {
        QTemporaryDir home;
        const QByteArray previous = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        const auto profile = bench_support::seed_once_and_open(scale);
        if (!profile) {
            qputenv("HOME", previous);
            continue;
        }
        const int year = fullest_year(*profile);
        const auto write = [&](std::optional<int> y) {
            return [&, y](const QString& path) {
                export_service::export_fahrtenbuch_pdf(*profile, y, path);
                return int(mileage_log::rows(*profile, y).size());
            };
        };
        report.time(QStringLiteral("mileage log, one year, %1x").arg(scale), QStringLiteral("mileage_%1x").arg(scale),
                    write(year));
        if (scale != 3)
            report.time(QStringLiteral("mileage log, all years, %1x").arg(scale),
                        QStringLiteral("mileage_all_%1x").arg(scale), write(std::nullopt));
        database::dispose_engine();
        qputenv("HOME", previous);
    }
}

void invoices(Report& report, qint64 profile_id)
{
    for (const int count : {2000, 6000, 20000}) {
        std::vector<models::InvoiceItem> items = document_data::line_items_of<models::InvoiceItem>(
            count, QStringLiteral("Leistung %1 mit etwas längerer Beschreibung"));
        for (int i = 0; i < count; ++i) {
            items[std::size_t(i)].quantity = 1 + i % 3;
            items[std::size_t(i)].unit_price = 100 + i % 50;
        }
        const models::Invoice invoice = document_data::invoice_with(std::move(items));
        report.time(QStringLiteral("invoice, %1 items").arg(count), QStringLiteral("invoice_%1").arg(count),
                    [&](const QString& path) {
                        pdf_service::generate_invoice_pdf(invoice, profile_id, path);
                        return count;
                    });
    }
}

void setlists(Report& report, qint64 profile_id)
{
    for (const int count : {500, 1500, 5000}) {
        models::Setlist setlist = document_data::setlist_of(count);
        models::Gig gig;
        gig.title = QStringLiteral("Clubnacht");
        gig.date = QDate(2026, 5, 2);
        gig.location_name = QStringLiteral("Kellerwerk");
        gig.location_city = QStringLiteral("Hamburg");
        setlist.gig = std::optional<models::Gig>(gig);
        report.time(QStringLiteral("setlist, %1 tracks").arg(count), QStringLiteral("setlist_%1").arg(count),
                    [&](const QString& path) {
                        pdf_service::generate_setlist_pdf(setlist, profile_id, path);
                        return count;
                    });
    }
}

void activity_reports(Report& report, qint64 profile_id)
{
    static const char* const kinds[] = {"gig", "contact", "invoice", "offer"};
    for (const int count : {2000, 6000, 20000}) {
        std::vector<next_action_controller::ActivityRow> rows;
        const QDateTime first(QDate(2020, 1, 1), QTime(9, 30), Qt::UTC);
        for (int i = 0; i < count; ++i)
            rows.push_back({first.addSecs(qint64(i) * 3600), QString::fromLatin1(kinds[i % 4]), i + 1,
                            QStringLiteral("Eintrag %1").arg(i + 1), QStringLiteral("Technik und Licht klären"),
                            QDate(2020, 1, 1).addDays(i / 24)});
        report.time(QStringLiteral("activity report, %1 rows").arg(count), QStringLiteral("activity_%1").arg(count),
                    [&](const QString& path) {
                        pdf_service::generate_activity_pdf(rows, profile_id, path);
                        return count;
                    });
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!bench_support::use_private_home(home))
        return 1;
    QGuiApplication app(argc, argv);
    const Options o = options(argc, argv);
    Report report(o);

    if (report.wanted("mileage"))
        mileage_logs(report);

    config::init();
    database::init_db();
    const models::Profile profile = bench_support::add_document_profile();
    if (report.wanted("invoice"))
        invoices(report, profile.id);
    if (report.wanted("setlist"))
        setlists(report, profile.id);
    if (report.wanted("activity"))
        activity_reports(report, profile.id);
    return 0;
}
