// tarvello-seed: fills an empty data folder (that of the HOME it runs in) with a realistic data
// set for development and performance work (seed_data.h says what it holds).
//
// The same seed and reference day give the same data on every platform: the random numbers come
// from std::mt19937 alone (the standard distributions and std::shuffle differ between standard
// libraries, so they are not used), and the clock is fixed while the data are written.
//
// Contacts, gigs, tracks, tags, reminders, setlists and completed next actions are written
// straight into their tables in batches. Invoices, offers, payments, dunning records and their
// next actions go through the finance rules, with the clock set to the day each step happens, so
// numbers, totals, due dates and statuses are the rules' own.

#include "seed_data.h"

#include "config.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

using seed::Options;

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

/// Reads a count option into `target` when it is given; false when it is not a whole number >= 0.
bool read_count(const QCommandLineParser& parser, const QString& name, int& target)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < 0)
        return false;
    target = value;
    return true;
}

int run(const Options& o)
{
    QElapsedTimer timer;
    timer.start();
    config::init();
    const seed::Counts counts = seed::fill(o);
    out() << "Data folder: " << config::DATA_DIR() << "\n"
          << "Seed " << o.seed << ", reference day " << o.today.toString(Qt::ISODate) << "\n"
          << "Contacts: " << counts.contacts << ", gigs: " << counts.gigs << ", tracks: " << counts.tracks << "\n"
          << "Invoices: " << counts.invoices << ", payments: " << counts.payments << ", dunning: " << counts.dunning
          << ", offers: " << counts.offers << "\n"
          << "Tag links: " << counts.tag_links << ", reminders: " << counts.reminders
          << ", setlists: " << counts.setlists << ", completed actions: " << counts.log_rows << "\n"
          << "Done in " << timer.elapsed() / 1000.0 << " s\n";
    out().flush();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvello-seed"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Fills the empty Tarvello data folder of the current HOME with a reproducible development data set."));
    parser.addHelpOption();
    const auto number = [](const char* name, const char* what, int fallback) {
        return QCommandLineOption(QString::fromLatin1(name),
                                  QStringLiteral("%1 (default %2).").arg(QString::fromLatin1(what)).arg(fallback),
                                  QStringLiteral("n"));
    };
    const Options defaults;
    parser.addOption(number("seed", "Seed of the random numbers", int(defaults.seed)));
    parser.addOption(number("contacts", "Number of contacts", defaults.contacts));
    parser.addOption(number("gigs", "Number of gigs", defaults.gigs));
    parser.addOption(number("invoices", "Number of invoices", defaults.invoices));
    parser.addOption(number("offers", "Number of offers", defaults.offers));
    parser.addOption(number("tracks", "Number of tracks", defaults.tracks));
    parser.addOption(number("years", "Years the gigs span, ending half a year ahead", defaults.years));
    parser.addOption(QCommandLineOption(
        QStringLiteral("today"), QStringLiteral("Reference day YYYY-MM-DD (default: today)."), QStringLiteral("date")));
    parser.process(app);

    Options o;
    int seed = int(o.seed);
    for (auto [name, target] :
         {std::pair{"seed", &seed}, std::pair{"contacts", &o.contacts}, std::pair{"gigs", &o.gigs},
          std::pair{"invoices", &o.invoices}, std::pair{"offers", &o.offers}, std::pair{"tracks", &o.tracks},
          std::pair{"years", &o.years}}) {
        if (!read_count(parser, QString::fromLatin1(name), *target)) {
            std::fprintf(stderr, "tarvello-seed: --%s needs a whole number of 0 or more.\n", name);
            return 2;
        }
    }
    o.seed = quint32(seed);
    if (o.years < 1) {
        std::fprintf(stderr, "tarvello-seed: --years needs at least 1.\n");
        return 2;
    }
    o.today = parser.isSet(QStringLiteral("today"))
                  ? QDate::fromString(parser.value(QStringLiteral("today")), QStringLiteral("yyyy-MM-dd"))
                  : platform::clock::today();
    if (!o.today.isValid()) {
        std::fprintf(stderr, "tarvello-seed: --today needs a date YYYY-MM-DD.\n");
        return 2;
    }
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarvello-seed: %s\n", qPrintable(platform::error_text(e)));
        return 1;
    }
}
