// The backup page on the real widgets: plain and encrypted backups, the history, the clean-up,
// the cloud copy through Debian's rclone with a local remote and the restore with its restart,
// with the scripted prompter and a real database.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "services/backup_service.h"
#include "support/fixtures.h"
#include "ui/backup/backup_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/prompter.h"
#include "ui/restart.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using i18n::_;
using ui::backup::BackupView;
namespace sc = settings_controller;

namespace {

// Fixture for every case here: the real database from the base fixture with its data emptied, a
// restart handler that only counts, and a scripted prompter that answers each dialog from queues
// and records each call with its kind, title and text.
class BackupViewTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        // The base setup comes first, so emptying the data acts on the database it opened and each
        // case starts from no contacts.
        DatabaseTest::SetUp();
        testing_support::empty_data();
        // A restore ends by calling this handler. Counting here keeps the test process alive, and
        // `restarts` shows whether a restore went through (1) or was stopped (0).
        ui::set_restart_handler([this] { ++restarts; });
    }
    void TearDown() override
    {
        // Both hooks are cleared before the base teardown. The step hook of the first case
        // captures a view by reference, and a later case must never call into a view that has
        // already been destroyed.
        ui::set_restart_handler({});
        backup_service::set_step_hook_for_tests({});
        DatabaseTest::TearDown();
    }
    static qint64 contact_count()
    {
        // Counts the default profile's contacts. A restore replaces the whole database, so this
        // count shows whether the data was replaced or left alone.
        return qint64(contact_controller::get_all_contacts(contact_controller::get_default_profile_id()).size());
    }
    // Collects every cell text, row by row, so two views' histories can be compared as a whole.
    // Every cell must hold an item, because `item()` is dereferenced without a null check.
    static std::vector<QStringList> history_rows(const BackupView& view)
    {
        std::vector<QStringList> rows;
        for (int row = 0; row < view.table()->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < view.table()->columnCount(); ++column)
                cells << view.table()->item(row, column)->text();
            rows.push_back(cells);
        }
        return rows;
    }
    // Files only, sorted by name, so comparing against a one-element list does not depend on the
    // order the directory lists them in.
    static QStringList backup_files() { return QDir(config::BACKUP_DIR()).entryList(QDir::Files, QDir::Name); }

    // Each dialog takes the next queued password, answer or file. An empty queue acts as a cancel.
    ui::ScriptedPrompter prompter;
    int restarts = 0;
};

TEST_F(BackupViewTest, APlainBackupFillsTheHistoryAndTheButtonReadsCreateNow)
{
    BackupView view(1);
    EXPECT_EQ(view.table()->rowCount(), 0);
    EXPECT_EQ(view.status_label()->text(), QStringLiteral("⚠  ") + _("backup_none_yet"));

    QString during;
    // The hook runs inside the backup's steps, so it sees the button while the work is going on. A
    // trailing "+" or "-" records whether the button was enabled at that moment.
    backup_service::set_step_hook_for_tests([&](const QString&) {
        during = view.backup_button()->text() + QLatin1String(view.backup_button()->isEnabled() ? "+" : "-");
    });
    QTest::mouseClick(view.backup_button(), Qt::LeftButton);
    EXPECT_EQ(during, _("backup_creating") + QStringLiteral("-"));
    ASSERT_EQ(view.table()->rowCount(), 1);
    const QString name = view.table()->item(0, 0)->text();
    EXPECT_TRUE(name.startsWith(QStringLiteral("tarvello_backup_")));
    // Columns 3 and 4 show "–" for a plain backup that has not been copied to the cloud. The later
    // cases turn them to "✓" for the cloud copy and the encryption.
    EXPECT_EQ(view.table()->item(0, 3)->text(), QStringLiteral("–"));
    EXPECT_EQ(view.table()->item(0, 4)->text(), QStringLiteral("–"));
    EXPECT_EQ(view.status_label()->text(), QStringLiteral("✓  ") + _("backup_created_status", {{"name", name}}));
    EXPECT_TRUE(view.backup_button()->isEnabled());
    EXPECT_EQ(view.backup_button()->text(), QStringLiteral("💾  ") + _("backup_create_now_btn"));

    // A failure: the error box, the button back.
    backup_service::set_step_hook_for_tests([](const QString&) { throw std::runtime_error("Datenträger voll"); });
    // The hook throws in the middle of a step. The view must catch the exception, show exactly one
    // critical box and enable the button again.
    QTest::mouseClick(view.backup_button(), Qt::LeftButton);
    ASSERT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1u);
    EXPECT_EQ(prompter.calls.back().title, _("backup_error_title"));
    EXPECT_TRUE(view.backup_button()->isEnabled());
}

TEST_F(BackupViewTest, EncryptedBackupAsksTwiceAndRefusesAMismatch)
{
    BackupView view(1);
    // Cancelling the repeat, and two different passwords, write nothing.
    prompter.passwords = {QStringLiteral("abc")};
    QTest::mouseClick(view.encrypted_button(), Qt::LeftButton);
    prompter.passwords = {QStringLiteral("abc"), QStringLiteral("abd")};
    QTest::mouseClick(view.encrypted_button(), Qt::LeftButton);
    ASSERT_EQ(prompter.calls_of(QStringLiteral("warning")).size(), 1u);
    EXPECT_EQ(prompter.calls.back().text, _("backup_password_mismatch"));
    EXPECT_TRUE(backup_files().isEmpty());

    prompter.passwords = {QStringLiteral("geheim"), QStringLiteral("geheim")};
    QTest::mouseClick(view.encrypted_button(), Qt::LeftButton);
    ASSERT_EQ(view.table()->rowCount(), 1);
    EXPECT_TRUE(view.table()->item(0, 0)->text().endsWith(QStringLiteral(".zip.enc")));
    EXPECT_EQ(view.table()->item(0, 4)->text(), QStringLiteral("✓"));
    EXPECT_EQ(view.encrypted_button()->text(), QStringLiteral("🔒  ") + _("backup_encrypted_btn"));
    EXPECT_TRUE(view.status_label()->text().startsWith(QStringLiteral("✓  ")));
}

TEST_F(BackupViewTest, TheCloudCopyGoesToALocalRcloneRemote)
{
    BackupView view(1);
    // With no `rclone_remote` setting at all, the view refuses before trying anything.
    QTest::mouseClick(view.cloud_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.calls.back().text, _("backup_no_remote"));

    QFile conf(config::RCLONE_CONFIG());
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // A remote of type local copies into a plain directory under HOME, so the cloud step runs
    // through real rclone without any network.
    conf.write("[dest]\ntype = local\n");
    conf.close();
    const QString target = QDir::home().filePath(QStringLiteral("cloud"));
    sc::set_setting(QStringLiteral("rclone_remote"), QStringLiteral("dest:") + target);
    // The remote is now set, but there is still no local backup to send.
    QTest::mouseClick(view.cloud_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.calls.back().text, _("backup_need_local"));

    QTest::mouseClick(view.backup_button(), Qt::LeftButton);
    const QString name = view.table()->item(0, 0)->text();
    QTest::mouseClick(view.cloud_button(), Qt::LeftButton);
    // If this fails, the message shows the box's text, which holds rclone's error.
    EXPECT_EQ(prompter.calls.back().kind, QStringLiteral("information")) << prompter.calls.back().text.toStdString();
    EXPECT_EQ(prompter.calls.back().text,
              QStringLiteral("✓  ") + _("backup_sync_success", {{"remote", QStringLiteral("dest:") + target}}));
    EXPECT_TRUE(QFile::exists(QDir(target).filePath(name)));
    EXPECT_EQ(view.table()->item(0, 3)->text(), QStringLiteral("✓"));
    EXPECT_TRUE(view.cloud_button()->isEnabled());
    EXPECT_EQ(view.cloud_button()->text(), QStringLiteral("☁  ") + _("backup_cloud_sync_btn"));
}

TEST_F(BackupViewTest, CleanupListsTheRemovedNamesAndAnUnreadableRetentionKeepsRecentBackups)
{
    BackupView view(1);
    // Two backups are dated 40 days back and one 2 days back, so a 30-day retention removes
    // exactly the two old ones.
    for (const char* name : {"tarvello_backup_alt1.zip", "tarvello_backup_alt2.zip", "tarvello_backup_neu.zip"}) {
        QFile file(QDir(config::BACKUP_DIR()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("zip");
        file.close();
        // The file is reopened because `setFileTime` works only on an open file, and the write
        // above closed it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const bool old = !QString::fromLatin1(name).contains(QStringLiteral("neu"));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(old ? -40 : -2),
                                     QFileDevice::FileModificationTime));
    }
    // A retention that is no number counts as 30 days: the two-day-old backup stays.
    sc::set_setting(QStringLiteral("backup_keep_days"), QStringLiteral("ganz lange"));
    // The text cannot be read as a number, so the 30-day fallback applies: 40 > 30 removes alt1
    // and alt2, and 2 < 30 keeps neu.
    QTest::mouseClick(view.cleanup_button(), Qt::LeftButton);
    ASSERT_EQ(prompter.calls.size(), 1u);
    const QString text = prompter.calls[0].text;
    EXPECT_TRUE(text.startsWith(_("backup_cleanup_done", {{"n", 2}})));
    // The order of the removed names is not fixed, so both orders are accepted.
    EXPECT_TRUE(text.contains(QStringLiteral("tarvello_backup_alt1.zip\ntarvello_backup_alt2.zip")) ||
                text.contains(QStringLiteral("tarvello_backup_alt2.zip\ntarvello_backup_alt1.zip")));
    EXPECT_EQ(backup_files(), QStringList{QStringLiteral("tarvello_backup_neu.zip")});

    // With a retention of 0, nothing is removed here: the two-day-old file stays and the "none"
    // message shows.
    sc::set_setting(QStringLiteral("backup_keep_days"), QStringLiteral("0"));
    QTest::mouseClick(view.cleanup_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.calls.back().text, _("backup_cleanup_none"));
    EXPECT_EQ(backup_files(), QStringList{QStringLiteral("tarvello_backup_neu.zip")});
}

TEST_F(BackupViewTest, RestoringAnEarlierBackupRestartsTheProgramAndAWrongPasswordChangesNothing)
{
    BackupView view(1);
    prompter.passwords = {QStringLiteral("richtig"), QStringLiteral("richtig")};
    QTest::mouseClick(view.encrypted_button(), Qt::LeftButton);
    // The encrypted backup just made is the only one in the folder.
    const QString archive = backup_service::list_backups().front().filepath;
    const qint64 profile = contact_controller::get_default_profile_id();
    // This contact is added after the backup, so a successful restore brings the count back to 0.
    contact_controller::create_contact(profile, {{QStringLiteral("name"), QStringLiteral("Nach dem Backup")}});
    ASSERT_EQ(contact_count(), 1);

    // Cancel at the confirmation, and at the password prompt: nothing happens.
    prompter.open_files.push_back({archive});
    QTest::mouseClick(view.restore_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.open_folders.back(), config::BACKUP_DIR());
    // Overwriting every record is asked in a warning box, not a plain question.
    ASSERT_FALSE(prompter.question_icons.empty());
    EXPECT_EQ(prompter.question_icons.back(), QMessageBox::Warning);
    // Now Yes is given, but both queued passwords were used by the backup. The password prompt
    // finds the queue empty and cancels.
    prompter.open_files.push_back({archive});
    prompter.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(view.restore_button(), Qt::LeftButton);
    EXPECT_EQ(contact_count(), 1);

    // A wrong password: the service's error, the data untouched, no restart.
    prompter.calls.clear();
    prompter.open_files.push_back({archive});
    prompter.answers.push_back(QMessageBox::Yes);
    prompter.passwords = {QStringLiteral("falsch")};
    QTest::mouseClick(view.restore_button(), Qt::LeftButton);
    ASSERT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1u);
    EXPECT_EQ(prompter.calls.back().title, _("backup_error_generic"));
    // The service's own text is shown unchanged, here in German.
    EXPECT_EQ(prompter.calls.back().text, QStringLiteral("Falsches Passwort oder beschädigte Datei."));
    EXPECT_EQ(contact_count(), 1);
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(view.restore_button()->isEnabled());

    // The right one: the earlier data is back, the success box, then the restart.
    prompter.calls.clear();
    prompter.open_files.push_back({archive});
    prompter.answers.push_back(QMessageBox::Yes);
    prompter.passwords = {QStringLiteral("richtig")};
    QTest::mouseClick(view.restore_button(), Qt::LeftButton);
    ASSERT_FALSE(prompter.calls.empty());
    EXPECT_EQ(prompter.calls.back().title, _("backup_restored_title"));
    // The box tells what happens next: the program restarts by itself, nothing to do by hand.
    EXPECT_TRUE(prompter.calls.back().text.contains(QStringLiteral("Die App startet jetzt neu")));
    // The box must not ask the user to restart by hand, because the handler restarts the program
    // itself.
    EXPECT_FALSE(prompter.calls.back().text.contains(QStringLiteral("Bitte")));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(contact_count(), 0);
}

// An archive damaged on its way (cut short, or with some of its bytes changed) says that it is
// damaged, in the box of the restore, in either language; nothing is replaced.
// Every way an archive of this program can be damaged: cut anywhere, or bytes changed in an
// entry's data, in a local header, in the directory or in its end record.
TEST_F(BackupViewTest, ADamagedArchiveSaysSoInTheBoxOfTheRestore)
{
    const qint64 profile = contact_controller::get_default_profile_id();
    // Two hundred contacts make the database entry larger than 256 bytes, so a damage range can
    // sit at its start, middle and end. The unchanged count later proves that nothing was
    // replaced.
    for (int i = 0; i < 200; ++i)
        contact_controller::create_contact(profile, {{QStringLiteral("name"), QStringLiteral("Kontakt %1").arg(i)}});
    // Two attachments behind the database: a second entry, and data after it.
    const QDir contact_files(QDir(config::ATTACHMENTS_DIR()).filePath(QStringLiteral("contacts/1")));
    ASSERT_TRUE(contact_files.mkpath(QStringLiteral(".")));
    for (const auto& [name, bytes] :
         {std::pair<const char*, QByteArray>{"a.txt", QByteArray(20000, 'a')}, {"b.bin", QByteArray(5000, 'b')}}) {
        QFile file(contact_files.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // An undamaged archive, made by the service and read whole. Every damaged variant below is
    // derived from it.
    const QByteArray whole = testing_support::read_file(backup_service::create_local_backup());
    // The database entry comes first: its data begin after its header and name. The second
    // entry's header follows its data.
    const auto u16 = [&](qsizetype at) { return int(uchar(whole[at])) | int(uchar(whole[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    // A local header has 30 fixed bytes, followed by the name (its length at offset 26) and the
    // extra field (its length at 28). For example, a name of 11 bytes and no extra field puts the
    // data at 41.
    const int data_start = 30 + u16(26) + u16(28);
    // The compressed size at offset 18 is read from the local header. The test relies on the
    // service writing sizes there rather than in a trailing descriptor.
    const int data_size = u32(18);
    ASSERT_GT(data_size, 256);
    const int second = data_start + data_size;
    // The second entry begins right after the first entry's data, with the local header signature
    // `PK\3\4`.
    ASSERT_EQ(u32(second), 0x04034b50) << "the second entry's header";
    const int second_data = second + 30 + u16(second + 26) + u16(second + 28);
    // The end record is searched for from the back, so the same bytes appearing inside compressed
    // data earlier in the file are not taken for it.
    const int end_record = int(whole.lastIndexOf(QByteArray("PK\x05\x06", 4)));
    // Offset 16 of the end record holds where the central directory starts.
    const int directory = u32(end_record + 16);
    // Inverting every bit guarantees that each byte in the range really differs from the original.
    const auto changed = [&](int from, int count) {
        QByteArray bytes = whole;
        for (int i = from; i < from + count; ++i)
            bytes[i] = char(~bytes[i]);
        return bytes;
    };
    // The general-purpose flags of the directory's first record: bit 0 marks an encrypted entry.
    QByteArray marked_encrypted = whole;
    // Offset 8 of a central directory record is its flag field. Setting bit 0 claims encryption
    // for an entry that is not encrypted.
    marked_encrypted[directory + 8] = char(marked_encrypted[directory + 8] | 1);
    const std::pair<const char*, QByteArray> damaged[] = {
        {"cut in half", whole.left(whole.size() / 2)},
        {"cut at nine tenths", whole.left(whole.size() * 9 / 10)},
        {"its last byte cut", whole.left(whole.size() - 1)},
        {"its last 30 bytes cut", whole.left(whole.size() - 30)},
        {"its first 100 bytes left", whole.left(100)},
        {"its first 20 bytes left", whole.left(20)},
        {"64 bytes changed in the middle of the database", changed(data_start + data_size / 2 - 32, 64)},
        {"64 bytes changed at the start of the database", changed(data_start, 64)},
        {"64 bytes changed at the end of the database", changed(data_start + data_size - 64, 64)},
        {"64 bytes changed in the second entry's data", changed(second_data + 2, 64)},
        {"64 bytes changed a little past the second entry's data", changed(second_data + 200, 64)},
        {"64 bytes changed in the directory", changed(directory, 64)},
        {"the first entry's header changed", changed(4, 26)},
        {"the end record changed", changed(end_record + 4, 18)},
        {"the database marked encrypted in the directory", marked_encrypted},
    };
    // Each language gets its own view while the language is switched, so the box texts are built
    // in that language.
    for (const char* lang : {"de", "en"}) {
        const testing_support::InLanguage language{QString::fromLatin1(lang)};
        BackupView view(1);
        for (const auto& [how, bytes] : damaged) {
            SCOPED_TRACE(std::string(lang) + ", " + how);
            // One path is rewritten with Truncate for each case, so a shorter archive leaves no
            // tail of the previous one.
            const QString path = QDir::home().filePath(QStringLiteral("damaged.zip"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
            // Each case queues its own file and Yes, and starts with no recorded calls, so exactly
            // one critical box is expected.
            prompter.calls.clear();
            prompter.open_files.push_back({path});
            prompter.answers.push_back(QMessageBox::Yes);
            QTest::mouseClick(view.restore_button(), Qt::LeftButton);
            const auto boxes = prompter.calls_of(QStringLiteral("critical"));
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title, _("backup_restore_error_title"));
            // Every kind of damage yields the same wrapped message, not the error text of the
            // reader.
            EXPECT_EQ(boxes[0].text, _("backup_archive_unreadable", {{"error", _("backup_damaged_archive")}}));
            EXPECT_EQ(contact_count(), 200);
            EXPECT_EQ(restarts, 0);
        }
    }
}

TEST_F(BackupViewTest, AfterARestoreTheHistoryAndTheDashboardStillListEveryBackupOfTheFolder)
{
    BackupView view(1);
    // A fixed clock gives the two backups distinct names and known times: 1 March 09:15:10 and 2
    // March 20:45:30.
    platform::clock::set_fixed_now(QDateTime(QDate(2026, 3, 1), QTime(9, 15, 10)));
    QTest::mouseClick(view.backup_button(), Qt::LeftButton);
    platform::clock::set_fixed_now(QDateTime(QDate(2026, 3, 2), QTime(20, 45, 30)));
    QTest::mouseClick(view.backup_button(), Qt::LeftButton);
    const std::vector<QStringList> history = history_rows(view);
    ASSERT_EQ(history.size(), 2u);
    // The history lists the newest backup first, so `back()` is the backup from 1 March.
    const QString first = backup_service::list_backups().back().filepath;

    prompter.open_files.push_back({first});
    prompter.answers.push_back(QMessageBox::Yes);
    // A plain archive asks for no password; the queued file and Yes are enough.
    QTest::mouseClick(view.restore_button(), Qt::LeftButton);
    ASSERT_EQ(restarts, 1);

    // The pages as the restarted program builds them: the restored database knew neither
    // archive, both lie in the backups folder.
    const BackupView restarted(1);
    EXPECT_EQ(history_rows(restarted), history);
    // "Today" holds because the fixed clock still stands on 2 March, the day of the newest backup.
    EXPECT_EQ(restarted.status_label()->text(),
              _("backup_last_backup", {{"age", _("backup_today")}, {"filename", history[0][0]}}));
    ui::dashboard::DashboardView dashboard(contact_controller::get_default_profile_id());
    const auto* age = dashboard.backup_status()->findChild<QLabel*>(QStringLiteral("BackupAge"));
    ASSERT_NE(age, nullptr);
    EXPECT_EQ(age->text(), _("dash_last_backup", {{"age", _("dash_today")}}));
    QStringList card;
    for (const QLabel* label : dashboard.backup_status()->findChildren<QLabel*>())
        card << label->text();
    // The dashboard card shows the newest backup's date and time next to the third cell of its
    // history row.
    EXPECT_TRUE(card.contains(QStringLiteral("02.03.2026 20:45  ·  ") + history[0][2]))
        << card.join(u'|').toStdString();
}

} // namespace
