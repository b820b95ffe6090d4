// The desktop file opener: the real opener against a fake xdg-open first on PATH, the command
// per platform, and the recording seam the view tests use.

#include "ui/widgets/file_opener.h"

#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

/// Puts a fake `xdg-open` first on PATH that writes the number of its arguments and each
/// argument on a line of its own into `log`, then stays open as a viewer would, until the test
/// lets it go (a minute at most), and notes that it ended.
class FakeOpener {
  public:
    FakeOpener()
    {
        log = dir.filePath(QStringLiteral("args.log"));
        const QString script = dir.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$FAKE_OPENER_LOG.tmp\"\n"
            "mv \"$FAKE_OPENER_LOG.tmp\" \"$FAKE_OPENER_LOG\"\n"
            "i=0\nwhile [ ! -e \"$FAKE_OPENER_LOG.go\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done\n"
            "touch \"$FAKE_OPENER_LOG.ended\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        old_path = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + old_path);
        qputenv("FAKE_OPENER_LOG", log.toLocal8Bit());
    }
    ~FakeOpener()
    {
        let_go();
        qputenv("PATH", old_path);
        qunsetenv("FAKE_OPENER_LOG");
    }

    /// Ends the fakes that stay open.
    void let_go() const
    {
        QFile go(log + QStringLiteral(".go"));
        go.open(QIODevice::WriteOnly);
    }

    /// Whether a fake has ended.
    bool ended() const { return QFile::exists(log + QStringLiteral(".ended")); }

    /// The lines the fake wrote, once it has written them (at most 10 s).
    QStringList received() const
    {
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(log) && timer.elapsed() < 10000)
            QThread::msleep(20);
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir dir;
    QString log;
    QByteArray old_path;
};

} // namespace

TEST(FileOpener, ThePathReachesTheOpenerAsOneArgumentAndTheCallDoesNotWait)
{
    if (config::current_platform() != config::Platform::Linux)
        GTEST_SKIP() << "xdg-open is the Linux opener";
    FakeOpener fake;
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("Rechnung \"RE-2026\" & 'Kopie' 100% ^ $(touch x).pdf"));
    ui::_open_file(path);
    EXPECT_EQ(fake.received(), (QStringList{QStringLiteral("1"), path}));
    EXPECT_FALSE(fake.ended()) << "the opener is not awaited: it stays open until it is let go";
    fake.let_go();

    // A relative name that begins with "-" arrives as its absolute path, never as an option.
    QFile::remove(fake.log);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(files.path()));
    ui::_open_file(QStringLiteral("-x 'Angebot' \"1\".pdf"));
    QDir::setCurrent(before);
    EXPECT_EQ(fake.received(),
              (QStringList{QStringLiteral("1"), files.filePath(QStringLiteral("-x 'Angebot' \"1\".pdf"))}));
    EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("x"))));
}

TEST(FileOpener, AMissingOpenerIsReportedToTheCaller)
{
    if (config::current_platform() != config::Platform::Linux)
        GTEST_SKIP() << "xdg-open is the Linux opener";
    QTemporaryDir empty;
    const QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    try {
        ui::_open_file(QStringLiteral("/tmp/setlist.pdf"));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("/tmp/setlist.pdf"))) << e.what();
    }
    qputenv("PATH", old_path);
}

TEST(FileOpener, CommandPerPlatformAndTheRecordingSeam)
{
    EXPECT_EQ(ui::opener_command(config::Platform::MacOS, QStringLiteral("/a b.pdf")),
              (std::pair<QString, QStringList>{QStringLiteral("open"), {QStringLiteral("/a b.pdf")}}));
    EXPECT_EQ(ui::opener_command(config::Platform::Linux, QStringLiteral("/a b.pdf")).first,
              QStringLiteral("xdg-open"));

    {
        ui::RecordingFileOpener recorder;
        ui::_open_file(QStringLiteral("/data/pdfs/Setlist_Warm-up.pdf"));
        EXPECT_EQ(recorder.opened, std::vector<QString>{QStringLiteral("/data/pdfs/Setlist_Warm-up.pdf")});
    }
}
