// Times create_local_backup against `zip -r -6` of the same data folder, alternating within one
// run, and reports the median ratios (plain, and encrypted with the fixed key-derivation cost
// taken off) and the peak memory above the base. Run in a Release build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELLO_BENCH=ON
//   ninja -C build-release bench_backup && build-release/bin/bench_backup [megabytes] [rounds]
// It works in a temporary HOME of its own and removes it at the end.

#include "config.h"
#include "database/engine.h"
#include "platform/crypto.h"
#include "services/backup_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

long max_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void write_chunks(const QString& path, qint64 size, const std::function<void(QByteArray&)>& fill)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
    QByteArray chunk;
    for (qint64 left = size; left > 0;) {
        chunk.resize(std::min<qint64>(left, 1 << 20));
        fill(chunk);
        file.write(chunk);
        left -= chunk.size();
    }
}

/// Half text that deflates well, half random bytes, in files of mixed sizes.
void make_attachments(qint64 total_bytes)
{
    QRandomGenerator random(20260314);
    const char* words[] = {
        "Gage ",    "Vertrag ", "Soundcheck ", "Technik ", "Rechnung ", "Club ", "Bühne ",
        "Anfahrt ", "Setlist ", "2026 ",       "Berlin ",  "Hamburg ",  "\n",    "Summe: 1.234,56 EUR ",
        "Ablauf ",  "Licht ",   "Ton "};
    const auto text = [&](QByteArray& chunk) {
        qsizetype at = 0;
        while (at < chunk.size()) {
            const char* word = words[random.bounded(int(std::size(words)))];
            for (const char* c = word; *c && at < chunk.size(); ++c)
                chunk[at++] = *c;
        }
    };
    const auto noise = [&](QByteArray& chunk) {
        random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
    };
    const QDir attachments(config::ATTACHMENTS_DIR());
    const qint64 half = total_bytes / 2;
    // Sizes cycle through small documents, photos and a few large recordings.
    const qint64 sizes[] = {24 << 10, 180 << 10, 1 << 20, 3 << 20, 12 << 20};
    int n = 0;
    for (int kind = 0; kind < 2; ++kind) {
        for (qint64 made = 0; made < half; ++n) {
            const qint64 size = std::min(sizes[n % 5], half - made);
            const QString name = QStringLiteral("%1/%2/file_%3.%4")
                                     .arg(kind ? QStringLiteral("gig_files") : QStringLiteral("contacts"))
                                     .arg(n % 37)
                                     .arg(n)
                                     .arg(kind ? QStringLiteral("jpg") : QStringLiteral("txt"));
            write_chunks(attachments.filePath(name), size, kind ? std::function<void(QByteArray&)>(noise) : text);
            made += size;
        }
    }
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

double time_zip(const QString& out)
{
    QFile::remove(out);
    QProcess zip;
    zip.setWorkingDirectory(config::DATA_DIR());
    QElapsedTimer timer;
    timer.start();
    zip.start(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"), out,
                                      QStringLiteral("tarvello.db"), QStringLiteral("attachments")});
    if (!zip.waitForFinished(-1) || zip.exitCode() != 0) {
        std::fprintf(stderr, "zip failed: %s\n", zip.readAllStandardError().constData());
        std::exit(2);
    }
    const double t = seconds(timer);
    QFile::remove(out);
    return t;
}

double time_backup(bool encrypt)
{
    QElapsedTimer timer;
    timer.start();
    const QString path = backup_service::create_local_backup(encrypt, encrypt ? QStringLiteral("bench") : QString());
    const double t = seconds(timer);
    QFile::remove(path);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    std::string home_template = (std::filesystem::temp_directory_path() / "tarvello-bench-XXXXXX").string();
    const char* home = mkdtemp(home_template.data());
    if (!home)
        return 2;
    setenv("HOME", home, 1);
    unsetenv("XDG_DATA_HOME");

    QCoreApplication app(argc, argv);
    config::init();
    database::init_db();
    database::db_session([](database::Session& s) {
        for (int i = 0; i < 5000; ++i)
            s.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"),
                   {QStringLiteral("bench_%1").arg(i), QStringLiteral("Wert %1 ").repeated(8).arg(i)});
    });
    make_attachments(megabytes << 20);
    database::close_all_connections();
    const QString zip_out = QDir(QString::fromLocal8Bit(home)).filePath(QStringLiteral("reference.zip"));

    // The high-water mark before any backup ran: what the backups add shows above it.
    const long base_kb = max_rss_kb();

    // Warm the page cache and the code paths for both sides before anything counts.
    time_zip(zip_out);
    time_backup(false);

    // The fixed cost of one key derivation, taken off the encrypted times.
    std::vector<double> kdf;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        platform::crypto::pbkdf2_sha256("bench", QByteArray(16, 's'), backup_service::KDF_ITERATIONS);
        kdf.push_back(seconds(timer));
    }
    const double kdf_s = median(kdf);

    std::vector<double> plain_ratio, enc_ratio;
    std::printf("data: %lld MB attachments (half text, half random), rounds: %d\n", static_cast<long long>(megabytes),
                rounds);
    std::printf("key derivation (600000 rounds): %.3f s\n", kdf_s);
    std::printf("%5s %10s %10s %10s %8s %8s\n", "round", "zip -6 s", "plain s", "enc s", "plain/z", "enc/z");
    for (int round = 0; round < rounds; ++round) {
        // Alternate the order so neither side always runs on a cache the other just warmed.
        double zip_s, plain_s, enc_s;
        if (round % 2 == 0) {
            zip_s = time_zip(zip_out);
            plain_s = time_backup(false);
            enc_s = time_backup(true);
        } else {
            enc_s = time_backup(true);
            plain_s = time_backup(false);
            zip_s = time_zip(zip_out);
        }
        plain_ratio.push_back(plain_s / zip_s);
        enc_ratio.push_back((enc_s - kdf_s) / zip_s);
        std::printf("%5d %10.3f %10.3f %10.3f %8.3f %8.3f\n", round + 1, zip_s, plain_s, enc_s, plain_ratio.back(),
                    enc_ratio.back());
    }
    const double peak_mb = double(max_rss_kb() - base_kb) / 1024.0;
    const double plain = median(plain_ratio);
    const double enc = median(enc_ratio);
    std::printf("median plain / zip:                 %.3f  (target <= 1.2)  %s\n", plain,
                plain <= 1.2 ? "ok" : "MISSED");
    std::printf("median encrypted (less KDF) / zip:  %.3f  (target <= 1.3)  %s\n", enc, enc <= 1.3 ? "ok" : "MISSED");
    std::printf("peak memory above base:             %.1f MB (target < 64)  %s\n", peak_mb,
                peak_mb < 64 ? "ok" : "MISSED");

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
