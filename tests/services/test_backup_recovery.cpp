// A restore or a backup whose process is killed half-way, then the next start: the previous
// data is back byte for byte and no work folder with plain data remains. The killed process is
// a forked child that the step hook kills at the step under test. Also: what a backup writes is
// owner-only.

#include "services/backup_service.h"
#include "services/backup_test_helpers.h"

#include "config.h"
#include "platform/errors.h"

#include <csignal>
#include <cstdlib>

#include <sys/stat.h>

using namespace backup_tests;

namespace {

// Writes a row and ends without closing, as a crashed program would: the row stays in the
// write-ahead log, beside the main file, with the shared-memory file.
const QString PY_LEAVE_LOG_BEHIND = QString::fromUtf8(R"PY(
import os, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("PRAGMA wal_autocheckpoint = 0")
db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('log_only', 'nur im Journal')")
db.commit()
os._exit(0)
)PY");

const QStringList RESTORE_STEPS{QStringLiteral("state_written"), QStringLiteral("database_moved_aside"),
                                QStringLiteral("database_placed"), QStringLiteral("attachments_moved_aside"),
                                QStringLiteral("attachments_placed")};

/// The work folders of backups and restores that exist now.
QStringList work_folders()
{
    QStringList found;
    for (const QString& name :
         QDir(config::DATA_DIR()).entryList({QStringLiteral(".restore-*")}, QDir::AllEntries | QDir::Hidden))
        found << name;
    for (const QString& name :
         QDir(config::BACKUP_DIR()).entryList({QStringLiteral(".staging-*")}, QDir::AllEntries | QDir::Hidden))
        found << QStringLiteral("backups/") + name;
    return found;
}

unsigned mode_of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 07777;
    return info.st_mode & 0777;
}

/// What the program does first when it starts: the data folder and its subfolders (an empty
/// attachments folder where none is), then the unfinished work of a killed process.
void start_again()
{
    config::init();
    backup_service::recover_unfinished_work();
}

/// Kills the calling (child) process at `step`, as a power cut or a crash would.
void kill_at(const QString& step)
{
    backup_service::set_step_hook_for_tests([step](const QString& name) {
        if (name == step)
            std::raise(SIGKILL);
    });
}

class BackupRecoveryTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        // The child must share this process's data folder: fork, not a fresh start.
        GTEST_FLAG_SET(death_test_style, "fast");
        DatabaseTest::SetUp();
        put_marker(QStringLiteral("origin"), QStringLiteral("live"));
        write_file(attachment(QStringLiteral("contacts/1/live.txt")), "live attachment");
        write_file(attachment(QStringLiteral("gig_files/2/data.bin")), QByteArray("\x00\xff\x10", 3));
    }
    void TearDown() override
    {
        backup_service::set_step_hook_for_tests({});
        DatabaseTest::TearDown();
    }

    /// Restores `backup` in a child process that is killed at `step`.
    static void restore_killed_at(const QString& backup, const QString& step)
    {
        database::close_all_connections(); // no connection is carried across the fork
        EXPECT_EXIT(
            {
                kill_at(step);
                backup_service::restore_backup(backup);
                std::_Exit(0); // the step never came
            },
            testing::KilledBySignal(SIGKILL), "")
            << step.toStdString();
    }
};

} // namespace

TEST_F(BackupRecoveryTest, ARestoreKilledAtAnyStepIsRolledBackAtTheNextStart)
{
    const QString backup = backup_service::create_local_backup();
    put_marker(QStringLiteral("origin"), QStringLiteral("after the backup"));
    write_file(attachment(QStringLiteral("contacts/1/newer.txt")), "newer");
    database::close_all_connections();
    python_ok(PY_LEAVE_LOG_BEHIND, {config::DB_PATH()});
    ASSERT_GT(QFileInfo(config::DB_PATH() + QStringLiteral("-wal")).size(), 0);
    ASSERT_TRUE(QFileInfo::exists(config::DB_PATH() + QStringLiteral("-shm")));
    const auto before = live_state();

    for (const QString& step : RESTORE_STEPS) {
        SCOPED_TRACE(step.toStdString());
        restore_killed_at(backup, step);
        ASSERT_EQ(work_folders().size(), 1) << "the killed restore left its folder";

        start_again();

        EXPECT_EQ(live_state(), before) << "database, its -wal and -shm and the attachments, byte for byte";
        EXPECT_TRUE(work_folders().isEmpty()) << work_folders().join(QLatin1Char(' ')).toStdString();
    }

    database::init_db(); // the rest of the start
    EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("after the backup"));
    EXPECT_EQ(marker(QStringLiteral("log_only")), QStringLiteral("nur im Journal"));
    EXPECT_TRUE(QFileInfo::exists(attachment(QStringLiteral("contacts/1/newer.txt"))));
}

TEST_F(BackupRecoveryTest, ARestoreKilledAfterItFinishedKeepsTheRestoredData)
{
    const auto attachments_at_backup = tree(config::ATTACHMENTS_DIR());
    const QString backup = backup_service::create_local_backup();
    put_marker(QStringLiteral("origin"), QStringLiteral("after the backup"));
    write_file(attachment(QStringLiteral("contacts/1/newer.txt")), "newer");

    restore_killed_at(backup, QStringLiteral("finished"));
    start_again();
    database::init_db();

    EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("live"));
    EXPECT_EQ(tree(config::ATTACHMENTS_DIR()), attachments_at_backup);
    EXPECT_TRUE(work_folders().isEmpty()) << work_folders().join(QLatin1Char(' ')).toStdString();
}

TEST_F(BackupRecoveryTest, ABackupKilledHalfWayLeavesNoPlainDataAfterTheNextStart)
{
    const auto before = live_state();
    const auto backups_before = tree(config::BACKUP_DIR());
    for (const char* step : {"archive_written", "encrypted"}) {
        SCOPED_TRACE(step);
        EXPECT_EXIT(
            {
                kill_at(QString::fromLatin1(step));
                backup_service::create_local_backup(true, QStringLiteral("geheim"));
                std::_Exit(0);
            },
            testing::KilledBySignal(SIGKILL), "");
        ASSERT_EQ(work_folders().size(), 1);
        const QString staging =
            QDir(config::BACKUP_DIR()).filePath(work_folders().front().section(QLatin1Char('/'), 1));
        EXPECT_FALSE(QDir(staging).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty())
            << "the plain archive waits in the staging folder";

        start_again();
        database::init_db(); // the rest of the start, which folds the killed child's journal

        EXPECT_TRUE(work_folders().isEmpty()) << work_folders().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(tree(config::BACKUP_DIR()), backups_before) << "no archive, plain or encrypted, was added";
        EXPECT_EQ(live_state(), before);
    }
}

TEST_F(BackupRecoveryTest, AWorkFolderStaysWhileItHoldsDataThatCouldNotBePutBack)
{
    const auto attachments_before = tree(config::ATTACHMENTS_DIR());
    const QString backup = backup_service::create_local_backup();
    restore_killed_at(backup, QStringLiteral("attachments_moved_aside"));
    ASSERT_EQ(work_folders().size(), 1);
    const QString previous =
        QDir(config::DATA_DIR()).filePath(work_folders().front() + QStringLiteral("/previous/attachments"));
    // Something new took the attachments' place before the next start: the data set aside
    // cannot go back, and it must not go with the work folder either.
    write_file(attachment(QStringLiteral("neu.txt")), "new");

    EXPECT_THROW(start_again(), std::runtime_error);
    EXPECT_EQ(work_folders().size(), 1);
    EXPECT_EQ(tree(previous), attachments_before);
    EXPECT_THROW(start_again(), std::runtime_error) << "and again at the start after";
    EXPECT_EQ(tree(previous), attachments_before);
}

TEST_F(BackupRecoveryTest, AStartLeavesTheWorkFolderOfARunningRestoreAlone)
{
    const QString backup = backup_service::create_local_backup();
    put_marker(QStringLiteral("origin"), QStringLiteral("after the backup"));
    bool checked = false;
    backup_service::set_step_hook_for_tests([&](const QString& step) {
        if (step != QLatin1String("database_placed"))
            return;
        // What a second instance starting now would do.
        backup_service::recover_unfinished_work();
        EXPECT_EQ(work_folders().size(), 1);
        EXPECT_TRUE(QFileInfo::exists(config::DB_PATH()));
        checked = true;
    });
    backup_service::restore_backup(backup);
    EXPECT_TRUE(checked);
    EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("live"));
    EXPECT_TRUE(work_folders().isEmpty());
}

TEST_F(BackupRecoveryTest, ARestoreFolderThatCannotBeUnderstoodStopsTheStartAndStays)
{
    const QString folder = QDir(config::DATA_DIR()).filePath(QStringLiteral(".restore-abc123"));
    write_file(QDir(folder).filePath(QStringLiteral("previous/tarvello.db")), "old data");
    write_file(QDir(folder).filePath(QStringLiteral("restore-state.json")), "{\"state\": \"repl");
    try {
        backup_service::recover_unfinished_work();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(platform::error_text(e).startsWith(
            QStringLiteral("Eine unterbrochene Wiederherstellung konnte nicht zurückgenommen werden: ")))
            << e.what();
        EXPECT_TRUE(platform::error_text(e).contains(folder)) << e.what();
    }
    EXPECT_EQ(testing_support::read_file(QDir(folder).filePath(QStringLiteral("previous/tarvello.db"))),
              QByteArray("old data"));
}

TEST_F(BackupRecoveryTest, BackupsAndTheirStagingFilesAreOwnerOnly)
{
    std::map<QString, unsigned> staging_modes;
    backup_service::set_step_hook_for_tests([&](const QString&) {
        const QString staging =
            QDir(config::BACKUP_DIR()).filePath(work_folders().front().section(QLatin1Char('/'), 1));
        staging_modes[QStringLiteral(".")] = mode_of(staging);
        for (const QString& name : QDir(staging).entryList(QDir::Files | QDir::Hidden))
            staging_modes[name] = mode_of(QDir(staging).filePath(name));
    });
    const QString plain = backup_service::create_local_backup();
    const QString encrypted = backup_service::create_local_backup(true, QStringLiteral("geheim"));

    EXPECT_EQ(staging_modes[QStringLiteral(".")], 0700u);
    EXPECT_GE(staging_modes.size(), 3u); // the folder, the plain archive, the encrypted one
    for (const auto& [name, mode] : staging_modes) {
        if (name != QLatin1String(".") && name != QLatin1String(".lock")) {
            EXPECT_EQ(mode, 0600u) << name.toStdString();
        }
    }
    EXPECT_EQ(mode_of(config::BACKUP_DIR()), 0700u);
    EXPECT_EQ(mode_of(plain), 0600u);
    EXPECT_EQ(mode_of(encrypted), 0600u);
}
