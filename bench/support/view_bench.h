// What the view benchmarks share: a seeded data folder in a temporary HOME, a timer and the
// median of the rounds.
#pragma once

#include "config.h"
#include "controllers/contact_controller.h"
#include "database/engine.h"
#include "seed_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace bench_support {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

/// The CPU time of the calling thread that `f` takes, in ms. Views, queries and paints run on
/// this one thread; CPU time rather than wall time keeps the figures steady on a machine shared
/// with other work, where a thread waits for a core a good part of the time.
template <class F> double time_ms(F&& f)
{
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    const double start = now();
    f();
    return now() - start;
}

/// Turns the event loop for `ms` of wall time, as the window turns it between a person's
/// keystrokes: the work a view leaves for such moments runs.
inline void idle_ms(int ms)
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms)
        QCoreApplication::processEvents();
}

/// Points HOME at `home`, a fresh temporary folder, and the platform at offscreen unless one is
/// set; false when the folder could not be made. Call it before the application object.
inline bool use_private_home(const QTemporaryDir& home)
{
    if (!home.isValid())
        return false;
    setenv("HOME", qPrintable(home.path()), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}

/// Reads "--scale N" out of the arguments (1 when absent) and the first other argument as the
/// number of rounds (`fallback` when absent).
struct BenchArgs {
    int scale = 1;
    int rounds = 15;
    QString seeded_home; ///< "--data HOME": a HOME seeded before, copied instead of seeding
};
inline BenchArgs bench_args(int argc, char** argv, int fallback_rounds)
{
    BenchArgs args;
    args.rounds = fallback_rounds;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            args.scale = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            args.seeded_home = QString::fromLocal8Bit(argv[++i]);
        else if (argv[i][0] != '-')
            args.rounds = std::max(1, std::atoi(argv[i]));
    }
    return args;
}

/// Fills the data folder of the current HOME with a copy of the one in `seeded_home` (a HOME
/// that tarvello-seed filled before; seeding ten times the default takes a minute) and opens
/// it; the default profile's id, or no value when the copy failed.
inline std::optional<qint64> copy_and_open(const QString& seeded_home)
{
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), seeded_home + QStringLiteral("/.local"), home + QStringLiteral("/")}) != 0) {
        std::fprintf(stderr, "copying the seeded data failed\n");
        return std::nullopt;
    }
    config::init();
    database::init_db();
    return contact_controller::get_default_profile_id();
}

/// Fills the data folder of the current HOME with the data set of the tarvello-seed beside this
/// program, `scale` times its default size, and opens it; the default profile's id, or no value
/// when seeding failed.
inline std::optional<qint64> seed_and_open(int scale = 1)
{
    QProcess seed;
    seed.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/tarvello-seed"));
    if (scale > 1) {
        const seed::Options defaults;
        QStringList args;
        for (const auto& [name, count] :
             {std::pair{"contacts", defaults.contacts}, std::pair{"gigs", defaults.gigs},
              std::pair{"invoices", defaults.invoices}, std::pair{"offers", defaults.offers},
              std::pair{"tracks", defaults.tracks}})
            args << QStringLiteral("--%1").arg(QString::fromLatin1(name)) << QString::number(count * scale);
        seed.setArguments(args);
    }
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    seed.start();
    if (!seed.waitForFinished(-1) || seed.exitCode() != 0) {
        std::fprintf(stderr, "tarvello-seed failed\n");
        return std::nullopt;
    }
    config::init();
    database::init_db();
    return contact_controller::get_default_profile_id();
}

/// As seed_and_open(), but seeds each scale once: the seeded HOME is kept in
/// $TARVELLO_BENCH_SEEDS (else the temporary folder) under "tarvello-seed-<scale>x" and copied
/// into the current HOME for each run, so the changes a run makes never reach the next one.
inline std::optional<qint64> seed_once_and_open(int scale = 1)
{
    const QString root = qEnvironmentVariableIsSet("TARVELLO_BENCH_SEEDS") ? qEnvironmentVariable("TARVELLO_BENCH_SEEDS")
                                                                           : QDir::tempPath();
    const QString cache = QDir(root).filePath(QStringLiteral("tarvello-seed-%1x").arg(scale));
    const QString home = QDir::homePath();
    if (!QFileInfo::exists(cache + QStringLiteral("/.complete"))) {
        QDir(cache).removeRecursively();
        QDir().mkpath(cache);
        qputenv("HOME", cache.toLocal8Bit());
        const auto seeded = seed_and_open(scale);
        database::dispose_engine();
        qputenv("HOME", home.toLocal8Bit());
        if (!seeded)
            return std::nullopt;
        QFile marker(cache + QStringLiteral("/.complete"));
        if (!marker.open(QIODevice::WriteOnly))
            return std::nullopt;
    }
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), cache + QStringLiteral("/."), home}) != 0) {
        std::fprintf(stderr, "copying the seeded data failed\n");
        return std::nullopt;
    }
    config::init();
    database::init_db();
    return contact_controller::get_default_profile_id();
}

/// The profile of the data the arguments ask for: a copy of the HOME given with "--data", else
/// the seed tool's data at the asked scale.
inline std::optional<qint64> open_bench_data(const BenchArgs& args)
{
    return args.seeded_home.isEmpty() ? seed_and_open(args.scale) : copy_and_open(args.seeded_home);
}

} // namespace bench_support
