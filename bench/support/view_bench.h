// What the view benchmarks share: a seeded data folder in a temporary HOME, a timer and the
// median of the rounds.
#pragma once

#include "config.h"
#include "controllers/contact_controller.h"
#include "database/engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace bench_support {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <class F> double time_ms(F&& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

/// Fills the data folder of the current HOME with the default data set of the tarvello-seed
/// beside this program and opens it; the default profile's id, or no value when seeding failed.
inline std::optional<qint64> seed_and_open()
{
    QProcess seed;
    seed.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/tarvello-seed"));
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

} // namespace bench_support
