// The backup history, the clean-up of old archives and the size texts.

#include "services/backup_service.h"
#include "services/backup_test_helpers.h"

#include "platform/clock.h"

using namespace backup_tests;
using models::BackupRecord;

namespace {

QString in_backups(const QString& name)
{
    // Files here and the filepath of history rows point into config::BACKUP_DIR(), the folder
    // cleanup_old_backups scans.
    return QDir(config::BACKUP_DIR()).filePath(name);
}

/// A file in the backups folder whose modification time lies `age_seconds` in the past.
void aged_file(const QString& name, qint64 age_seconds)
{
    write_file(in_backups(name), "zip");
    QFile file(in_backups(name));
    // QFile::setFileTime needs an open file. A failing ASSERT here returns only from this helper,
    // and the test goes on.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age_seconds), QFileDevice::FileModificationTime));
}

void history_row(const QString& name, const QDateTime& created = {})
{
    BackupRecord row;
    row.filename = name;
    row.filepath = in_backups(name);
    // An invalid default leaves created_at as BackupRecord sets it. size_bytes 3 matches the three
    // bytes "zip" that aged_file writes.
    if (created.isValid())
        row.created_at = created;
    row.size_bytes = 3;
    database::db_session([&](database::Session& s) { s.insert(row); });
}

QStringList history_names()
{
    // Ordered by id, which is insertion order, so the test can tell which of two rows with the
    // same name was removed.
    return database::db_session([](database::Session& s) {
        QStringList names;
        for (const auto& row : s.rows(QStringLiteral("SELECT filename FROM backups ORDER BY id")))
            names << row[0].toString();
        return names;
    });
}

QStringList backup_files()
{
    // QDir::Name without IgnoreCase sorts case-sensitively, so "TARVELLO_BACKUP_OLD.ZIP" comes
    // before "other_old.zip".
    return QDir(config::BACKUP_DIR()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

constexpr qint64 DAY = 86400;

using BackupHistoryTest = testing_support::DatabaseTest;

} // namespace

TEST(BackupFormatSize, Table)
{
    // Worked through: 1048575 B is 1023.999 KB and prints "1024.0 KB", not "1.0 MB", so the unit
    // is chosen before rounding. A missing size and 0 both give a dash.
    const std::vector<std::pair<std::optional<qint64>, QString>> cases{
        {std::nullopt, QStringLiteral("–")},
        {0, QStringLiteral("–")},
        {1, QStringLiteral("1 B")},
        {1023, QStringLiteral("1023 B")},
        {1024, QStringLiteral("1.0 KB")},
        {1280, QStringLiteral("1.2 KB")}, // 1.25: ties go to even
        {1536, QStringLiteral("1.5 KB")},
        {1792, QStringLiteral("1.8 KB")}, // 1.75: ties go to even
        {1048575, QStringLiteral("1024.0 KB")},
        {1048576, QStringLiteral("1.0 MB")},
        {1310720, QStringLiteral("1.2 MB")}, // 1.25
        {12582912, QStringLiteral("12.0 MB")},
        {qint64(5) << 30, QStringLiteral("5120.0 MB")}, // no larger unit
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(backup_service::format_size(size), text) << (size ? *size : -1);
}

TEST(BackupRetention, SettingTextsBelowOneOrUnreadableCountAsThirty)
{
    // Surrounding spaces are tolerated, but "7.5" is not a whole number and falls back to 30, like
    // empty, zero and negative texts.
    const std::vector<std::pair<QString, int>> cases{
        {QStringLiteral("7"), 7},    {QStringLiteral(" 365 "), 365}, {QStringLiteral("1"), 1},
        {QStringLiteral("0"), 30},   {QStringLiteral("-3"), 30},     {QStringLiteral(""), 30},
        {QStringLiteral("abc"), 30}, {QStringLiteral("7.5"), 30},
    };
    for (const auto& [text, days] : cases)
        EXPECT_EQ(backup_service::retention_days(text), days) << text.toStdString();
}

TEST_F(BackupHistoryTest, CleanupDeletesOldPlainArchivesAndTheirFirstHistoryRow)
{
    aged_file(QStringLiteral("tarvello_backup_old.zip"), 40 * DAY);
    aged_file(QStringLiteral("tarvello_backup_recent.zip"), 10 * DAY);
    aged_file(QStringLiteral("tarvello_backup_old.zip.enc"), 40 * DAY);
    aged_file(QStringLiteral("other_old.zip"), 40 * DAY);
    aged_file(QStringLiteral("TARVELLO_BACKUP_OLD.ZIP"), 40 * DAY);
    // Only old, lowercase tarvello_backup_*.zip files are deleted; .enc, other prefixes and
    // uppercase names stay. Of the two rows named tarvello_backup_old.zip, only the first (lower
    // id) goes.
    history_row(QStringLiteral("tarvello_backup_old.zip"));
    history_row(QStringLiteral("tarvello_backup_recent.zip"));
    history_row(QStringLiteral("tarvello_backup_old.zip"));
    history_row(QStringLiteral("tarvello_backup_old.zip.enc"));

    EXPECT_EQ(backup_service::cleanup_old_backups(30), QStringList{QStringLiteral("tarvello_backup_old.zip")});

    EXPECT_EQ(backup_files(), (QStringList{QStringLiteral("TARVELLO_BACKUP_OLD.ZIP"), QStringLiteral("other_old.zip"),
                                           QStringLiteral("tarvello_backup_old.zip.enc"),
                                           QStringLiteral("tarvello_backup_recent.zip")}));
    EXPECT_EQ(history_names(),
              (QStringList{QStringLiteral("tarvello_backup_recent.zip"), QStringLiteral("tarvello_backup_old.zip"),
                           QStringLiteral("tarvello_backup_old.zip.enc")}));
    // The file is gone now, so the remaining row of the same name leads to no second deletion.
    EXPECT_TRUE(backup_service::cleanup_old_backups(30).isEmpty());
}

TEST_F(BackupHistoryTest, RetentionBelowOneCountsAsThirtyDays)
{
    for (const int keep_days : {0, -3}) {
        SCOPED_TRACE(keep_days);
        // The same files are rewritten in each pass. With the 30-day fallback, a (40 days) goes,
        // while b (29 days) and c (60 seconds) stay.
        aged_file(QStringLiteral("tarvello_backup_a.zip"), 40 * DAY);
        aged_file(QStringLiteral("tarvello_backup_b.zip"), 29 * DAY);
        aged_file(QStringLiteral("tarvello_backup_c.zip"), 60);
        EXPECT_EQ(backup_service::cleanup_old_backups(keep_days), QStringList{QStringLiteral("tarvello_backup_a.zip")});
        EXPECT_EQ(backup_files(),
                  (QStringList{QStringLiteral("tarvello_backup_b.zip"), QStringLiteral("tarvello_backup_c.zip")}));
    }
    // One day is honoured as it is.
    aged_file(QStringLiteral("tarvello_backup_d.zip"), 2 * DAY);
    // With one day, b (29 days) and d (2 days) are deleted, and c (60 seconds) is kept.
    EXPECT_EQ(backup_service::cleanup_old_backups(1),
              (QStringList{QStringLiteral("tarvello_backup_b.zip"), QStringLiteral("tarvello_backup_d.zip")}));
    EXPECT_EQ(backup_files(), QStringList{QStringLiteral("tarvello_backup_c.zip")});
}

TEST_F(BackupHistoryTest, ListGivesTheFiftyNewestAndLastTheNewest)
{
    EXPECT_TRUE(backup_service::list_backups().empty());
    EXPECT_FALSE(backup_service::get_last_backup().has_value());

    // Row i is created at base plus i minutes, so b54 is the newest and b0 the oldest.
    const QDateTime base(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    // Inserted out of order: the order comes from the creation time, not from the id.
    for (int i : {3, 54, 0, 17, 41, 8})
        history_row(QStringLiteral("b%1.zip").arg(i), base.addSecs(i * 60));
    // The six names above already took the lowest ids, so sorting by id would not give the order
    // that is expected.
    for (int i = 0; i < 55; ++i)
        if (!QList<int>{3, 54, 0, 17, 41, 8}.contains(i))
            history_row(QStringLiteral("b%1.zip").arg(i), base.addSecs(i * 60));

    const auto rows = backup_service::list_backups();
    ASSERT_EQ(rows.size(), 50u);
    // Newest first: index 0 is b54 and index 49 is b5, so b0 to b4 fall outside the fifty.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(rows[std::size_t(i)].filename, QStringLiteral("b%1.zip").arg(54 - i));
    const auto last = backup_service::get_last_backup();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->filename, QStringLiteral("b54.zip"));
    EXPECT_EQ(last->created_at, base.addSecs(54 * 60));
}
