// The cloud copy through rclone: Debian's rclone with a local remote, and stand-in scripts on
// the search path for what the real tool cannot be made to do on demand.

#include "services/backup_service.h"
#include "services/backup_test_helpers.h"

#include "platform/clock.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>

using namespace backup_tests;

namespace {

// The exact text sync_to_cloud must return when no rclone is found on PATH; it is compared for
// equality, so any change to the service's wording breaks the missing-tool test.
const QString RCLONE_MISSING = QStringLiteral("rclone nicht gefunden. Bitte installieren: https://rclone.org/install/");
// The timeout text names 120 seconds even where the limit has been lowered to 1500 ms, so the
// message is fixed and does not follow the limit in effect.
const QString RCLONE_TIMEOUT = QStringLiteral("Timeout: rclone hat nicht innerhalb von 120 Sekunden geantwortet.");

QString home_path(const QString& name)
{
    // The shell scripts write to "$HOME/args.txt" and "$HOME/rclone.pid". On Unix, QDir::home()
    // follows the same HOME variable, so the test reads exactly those files.
    return QDir::home().filePath(name);
}

class BackupCloudTest : public testing_support::DatabaseTest {
  protected:
    void TearDown() override
    {
        // Sets the override back to 0 before the base teardown, so the 1500 ms limit of the
        // timeout test does not carry into later tests.
        backup_service::set_rclone_timeout_for_tests(0);
        DatabaseTest::TearDown();
    }

    /// Puts a shell script named rclone first on the search path.
    void stand_in(const QByteArray& body)
    {
        const QString bin = home_path(QStringLiteral("bin"));
        // The script gets its own "#!/bin/sh" line, so each body passed in only needs shell
        // commands.
        write_file(QDir(bin).filePath(QStringLiteral("rclone")), "#!/bin/sh\n" + body);
        // setPermissions replaces the whole mode, so ExeOwner must be listed here or the script
        // could not be started.
        QFile::setPermissions(QDir(bin).filePath(QStringLiteral("rclone")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prepending, rather than replacing, puts this rclone before the installed one and keeps
        // tools such as sleep reachable for the script's own commands.
        qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
    }

    // A section named dest of type local lets "dest:<path>" resolve to the local disk. Once this
    // file exists, sync_to_cloud adds "--config <path>", as the second half of the argument test
    // shows.
    void write_rclone_conf() { write_file(config::RCLONE_CONFIG(), "[dest]\ntype = local\n"); }

    /// The arguments a recording stand-in received, one per line.
    QStringList recorded_arguments()
    {
        const QString text = QString::fromUtf8(testing_support::read_file(home_path(QStringLiteral("args.txt"))));
        QStringList lines = text.split(QLatin1Char('\n'));
        // The recorder ends every argument with a newline, so the split leaves one empty last
        // element, which is dropped here. An argument that held a newline itself would come back
        // as two lines.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // The script writes each argument on its own line to $HOME/args.txt. It then prints "
    // kopiert" to standard output and "Hinweis  " to standard error, padded so a test can see the
    // result is trimmed and in which order the two streams appear.
    static constexpr const char* RECORDER = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/args.txt\"\n"
                                            "echo '  kopiert'\necho 'Hinweis  ' >&2\n";
};

} // namespace

TEST_F(BackupCloudTest, RealRcloneCopiesToALocalRemoteAndMarksTheHistoryRow)
{
    write_rclone_conf();
    write_file(attachment(QStringLiteral("contacts/1/a.txt")), "cloud");
    const QString backup = backup_service::create_local_backup();
    const QString target_dir = home_path(QStringLiteral("cloud/tarvello"));

    // The remote is "dest:" plus an absolute folder, so rclone copies the archive into target_dir
    // under its own file name.
    const auto [ok, text] = backup_service::sync_to_cloud(backup, QStringLiteral("dest:") + target_dir);

    ASSERT_TRUE(ok) << text.toStdString();
    const QString copy = QDir(target_dir).filePath(QFileInfo(backup).fileName());
    EXPECT_EQ(sha256(copy), sha256(backup));
    const auto row = backup_service::get_last_backup();
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->cloud_synced, true);
    ASSERT_TRUE(row->cloud_synced_at.has_value());
    // The marked time only has to be within 60 seconds of now, in either direction.
    EXPECT_LT(std::abs(row->cloud_synced_at->secsTo(platform::clock::now_utc())), 60);
}

TEST_F(BackupCloudTest, ARemoteThatRcloneRejectsGivesItsOutputAndLeavesTheRowUnmarked)
{
    // No rclone.conf in the data folder: rclone uses its own (empty) configuration.
    const QString backup = backup_service::create_local_backup();
    // No configuration defines the remote nirgendwo, so the real rclone fails, and its message
    // must name the remote.
    const auto [ok, text] = backup_service::sync_to_cloud(backup, QStringLiteral("nirgendwo:tarvello"));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(text.contains(QStringLiteral("nirgendwo"))) << text.toStdString();
    EXPECT_EQ(text, text.trimmed());
    // Dereferenced without a check, because create_local_backup has just added a history row.
    EXPECT_EQ(backup_service::get_last_backup()->cloud_synced, false);
}

TEST_F(BackupCloudTest, ArgumentsReachRcloneUnchangedWithoutAShell)
{
    stand_in(RECORDER);
    // The name holds command substitution, backticks and both kinds of quote. If these passed
    // through a shell, the touch commands would create the pwned files that are checked for below.
    const QString odd = home_path(QStringLiteral("we ird $(touch pwned); `touch pwned2` 'q' \"x\".zip"));
    write_file(odd, "zip");
    const QString remote = QStringLiteral("dest:Back ups/ä;|&");

    auto [ok, text] = backup_service::sync_to_cloud(odd, remote);
    EXPECT_TRUE(ok);
    // Worked through: "  kopiert\n" and "Hinweis  \n" become "kopiert\nHinweis", with standard
    // output first and the outer spaces gone.
    EXPECT_EQ(text, QStringLiteral("kopiert\nHinweis")) << "standard output, then standard error, trimmed";
    // Without a config file, rclone gets exactly three arguments, each unchanged, and the remote
    // keeps its space, umlaut and ";|&".
    EXPECT_EQ(recorded_arguments(), (QStringList{QStringLiteral("copy"), odd, remote}));
    EXPECT_FALSE(QFileInfo::exists(home_path(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFileInfo::exists(home_path(QStringLiteral("pwned2"))));

    write_rclone_conf();
    std::tie(ok, text) = backup_service::sync_to_cloud(odd, remote);
    EXPECT_TRUE(ok) << "a file without history row is copied all the same";
    EXPECT_EQ(recorded_arguments(),
              (QStringList{QStringLiteral("copy"), odd, remote, QStringLiteral("--config"), config::RCLONE_CONFIG()}));
}

TEST_F(BackupCloudTest, AFailingRunReturnsItsOutput)
{
    // The script exits with 3. Its standard error becomes the returned text, and the history row
    // stays unmarked.
    stand_in("echo 'Fehler: Kontingent erschöpft' >&2\nexit 3\n");
    const QString backup = backup_service::create_local_backup();
    const auto [ok, text] = backup_service::sync_to_cloud(backup, QStringLiteral("dest:x"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, QStringLiteral("Fehler: Kontingent erschöpft"));
    EXPECT_EQ(backup_service::get_last_backup()->cloud_synced, false);
}

TEST_F(BackupCloudTest, WithoutRcloneOnTheSearchPathTheInstallHintIsReturned)
{
    const QString empty_bin = home_path(QStringLiteral("empty_bin"));
    ASSERT_TRUE(QDir().mkpath(empty_bin));
    qputenv("PATH", QFile::encodeName(empty_bin));
    // x.zip does not exist, yet the missing-tool text comes back, so the lookup of rclone decides
    // the result before anything about the source.
    const auto [ok, text] = backup_service::sync_to_cloud(home_path(QStringLiteral("x.zip")), QStringLiteral("dest:x"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, RCLONE_MISSING);
}

TEST_F(BackupCloudTest, ARemoteBeginningWithADashIsRefusedBeforeRcloneRuns)
{
    stand_in(RECORDER);
    const QString backup = backup_service::create_local_backup();
    for (const QString& remote : {QStringLiteral("--config=/etc/passwd"), QStringLiteral("-v"), QStringLiteral("-")}) {
        SCOPED_TRACE(remote.toStdString());
        const auto [ok, text] = backup_service::sync_to_cloud(backup, remote);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(text.contains(QStringLiteral("darf nicht mit „-“ beginnen"))) << text.toStdString();
        // Checked in every pass: since args.txt is never removed, a single run of the script in
        // any pass would fail this check in every pass after it.
        EXPECT_FALSE(QFileInfo::exists(home_path(QStringLiteral("args.txt")))) << "rclone was started";
    }
}

TEST_F(BackupCloudTest, ARunPastTheLimitIsStoppedAndReportedAsTimeout)
{
    // exec replaces the shell with sleep under the same PID, so the PID written here belongs to
    // the process that must be stopped.
    stand_in("echo $$ > \"$HOME/rclone.pid\"\nexec sleep 60\n");
    backup_service::set_rclone_timeout_for_tests(1500);
    const QString backup = backup_service::create_local_backup();

    QElapsedTimer timer;
    timer.start();
    const auto [ok, text] = backup_service::sync_to_cloud(backup, QStringLiteral("dest:x"));

    // A generous 15 s upper bound against a 1.5 s limit; it only shows the run did not wait the
    // full 60 s sleep.
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, RCLONE_TIMEOUT);
    const pid_t pid = pid_t(testing_support::read_file(home_path(QStringLiteral("rclone.pid"))).trimmed().toInt());
    ASSERT_GT(pid, 0);
    errno = 0;
    // Signal 0 only probes the PID. ESRCH means no such process exists any more, so the child was
    // stopped and also reaped.
    EXPECT_EQ(::kill(pid, 0), -1) << "the child still runs";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(backup_service::get_last_backup()->cloud_synced, false);
}
