// Making backups and their encrypted form, checked with outside readers: Python's zipfile, the
// sqlite3 tool and python3-cryptography.

#include <QStorageInfo>
#include <QDir>
#include "services/backup_service.h"
#include "services/backup_test_helpers.h"

#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/resource.h>

using namespace backup_tests;
using testing_support::run_program;

namespace {

// The exact message of the platform::ValueError that decrypt_file throws for a wrong password; it
// is compared whole, so any change to the wording must be made here too.
const QString WRONG_PASSWORD = QStringLiteral("Falsches Passwort oder beschädigte Datei.");

// Lists an archive as JSON: name, method, UTF-8 flag, folder flag and content hash per entry;
// extracts "tarvello.db" into the folder of argv[2] when given.
const QString INSPECT_ZIP = QString::fromUtf8(R"PY(
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    rows = [{"name": i.filename, "method": i.compress_type, "utf8": bool(i.flag_bits & 0x800),
             "dir": i.is_dir(), "sha": hashlib.sha256(z.read(i)).hexdigest()} for i in z.infolist()]
    if len(sys.argv) > 2:
        z.extract("tarvello.db", sys.argv[2])
print(json.dumps(rows))
)PY");

// Decrypts the layout salt(16) | nonce(12) | ciphertext | tag(16) with a hex-coded password.
const QString PY_DECRYPT = QString::fromUtf8(R"PY(
import sys
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
src, password, out = sys.argv[1], bytes.fromhex(sys.argv[2]), sys.argv[3]
data = open(src, "rb").read()
salt, nonce, sealed = data[:16], data[16:28], data[28:]
key = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=600000).derive(password)
open(out, "wb").write(AESGCM(key).decrypt(nonce, sealed, None))
)PY");

// Runs INSPECT_ZIP through python_ok, so a failing script also fails the test. When `extract_to`
// is empty, only the archive path is passed and nothing is extracted. Output that is not a JSON
// array gives an empty array, which then shows up as zero entry names.
QJsonArray inspect(const QString& archive, const QString& extract_to = {})
{
    QStringList arguments{archive};
    if (!extract_to.isEmpty())
        arguments << extract_to;
    return QJsonDocument::fromJson(python_ok(INSPECT_ZIP, arguments).toUtf8()).array();
}

// Keeps the order in which the archive lists its entries, so callers can check which entry comes
// first as well as which entries exist.
QStringList entry_names(const QJsonArray& rows)
{
    QStringList names;
    for (const auto& row : rows)
        names << row.toObject()[QStringLiteral("name")].toString();
    return names;
}

// PY_DECRYPT reads the password with bytes.fromhex, so passing the UTF-8 bytes as hex gets
// non-ASCII passwords such as "pässwort" to Python byte for byte. For example, "ä" becomes "c3a4".
QString hex(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

QString home_path(const QString& name)
{
    return QDir::home().filePath(name);
}

// Runs the sqlite3 tool with one database and one statement and fails the test on a non-zero exit.
// The output is trimmed so that a single value compares directly, for example "0" for a count.
QString sqlite_cli(const QString& db, const QString& sql)
{
    const auto result = run_program(QStringLiteral("sqlite3"), {db, sql});
    EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
    return result.out.trimmed();
}

// Sorted by name and including hidden entries, so a leftover temporary file in the backup folder
// also shows up here.
QStringList backup_folder_entries()
{
    return QDir(config::BACKUP_DIR()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// ru_maxrss is the peak resident size of this process, in kilobytes on Linux. It never goes down,
// so the difference between two readings is how much the peak grew in between.
long max_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// TearDown clears the step hook before the base teardown, so a hook that throws cannot reach the
// backups of later tests.
class BackupArchiveTest : public testing_support::DatabaseTest {
  protected:
    void TearDown() override
    {
        backup_service::set_step_hook_for_tests({});
        DatabaseTest::TearDown();
    }
};

} // namespace

// The fixed clock fixes the file name. The attachments cover a non-ASCII name, a nested folder
// with a space, a hidden file and an empty folder (contacts/2), which must not become an entry of
// its own.
TEST_F(BackupArchiveTest, ArchiveIsReadByPythonAndHoldsRowsStillInTheWriteAheadLog)
{
    platform::clock::set_fixed_now(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::LocalTime));
    const QByteArray contract("%PDF-1.4 Vertrag\n\x00\x01\x02", 20);
    write_file(attachment(QStringLiteral("contacts/1/Vertrag Müller €.pdf")), contract);
    write_file(attachment(QStringLiteral("gig_files/7/sub dir/setlist.txt")), QByteArray(5000, 'a'));
    write_file(attachment(QStringLiteral("gig_files/7/.hidden")), "dot");
    ASSERT_TRUE(QDir().mkpath(attachment(QStringLiteral("contacts/2"))));

    // Everything so far goes into the main file; the next row stays in the write-ahead log.
    database::close_all_connections();
    // put_marker opens a new connection after all were closed, so this row is written only to the
    // write-ahead log, as the WAL size check below confirms.
    put_marker(QStringLiteral("wal_row"), QStringLiteral("nur im WAL"));
    ASSERT_GT(QFileInfo(config::DB_PATH() + QStringLiteral("-wal")).size(), 0);
    // A copy of the main file alone lacks the row. Finding the row in the extracted database
    // therefore shows that the backup took in what the log held.
    const QString main_only = home_path(QStringLiteral("main_only.db"));
    ASSERT_TRUE(QFile::copy(config::DB_PATH(), main_only));
    ASSERT_EQ(sqlite_cli(main_only, QStringLiteral("SELECT count(*) FROM settings WHERE key = 'wal_row'")),
              QStringLiteral("0"));

    const QString path = backup_service::create_local_backup();

    EXPECT_EQ(path, QDir(config::BACKUP_DIR()).filePath(QStringLiteral("tarvello_backup_2026-03-14_09-26-53.zip")));
    EXPECT_EQ(backup_folder_entries(), QStringList{QStringLiteral("tarvello_backup_2026-03-14_09-26-53.zip")});

    // Python's own zipfile lister acts as a second reader, independent of the INSPECT_ZIP script.
    const auto listing = run_program(QStringLiteral("/usr/bin/python3"),
                                     {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-l"), path});
    ASSERT_EQ(listing.exit_code, 0) << listing.err.toStdString();
    EXPECT_TRUE(listing.out.contains(QStringLiteral("attachments/contacts/1/Vertrag Müller €.pdf")));

    const QString extract_dir = home_path(QStringLiteral("extract"));
    const QJsonArray rows = inspect(path, extract_dir);
    const QStringList names = entry_names(rows);
    // Four entries means the database plus the three files; the empty contacts/2 folder adds
    // nothing.
    ASSERT_EQ(names.size(), 4) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(names.first(), QStringLiteral("tarvello.db"));
    EXPECT_EQ(
        QSet<QString>(names.begin(), names.end()),
        (QSet<QString>{QStringLiteral("tarvello.db"), QStringLiteral("attachments/contacts/1/Vertrag Müller €.pdf"),
                       QStringLiteral("attachments/gig_files/7/sub dir/setlist.txt"),
                       QStringLiteral("attachments/gig_files/7/.hidden")}));
    for (const auto& value : rows) {
        const QJsonObject row = value.toObject();
        const QString name = row[QStringLiteral("name")].toString();
        EXPECT_EQ(row[QStringLiteral("method")].toInt(), 8) << name.toStdString(); // deflate
        EXPECT_FALSE(row[QStringLiteral("dir")].toBool());
        if (name.contains(QStringLiteral("Müller"))) {
            // The flag is bit 0x800 of the entry's flag bits, which marks the name as UTF-8 and is
            // needed for the "ü" and "€" in this name.
            EXPECT_TRUE(row[QStringLiteral("utf8")].toBool());
        }
        if (name.startsWith(QStringLiteral("attachments/"))) {
            // mid(12) drops the 12 characters of "attachments/", giving the path relative to the
            // attachments folder.
            EXPECT_EQ(row[QStringLiteral("sha")].toString(), sha256(attachment(name.mid(12)))) << name.toStdString();
        }
    }

    const QString extracted_db = QDir(extract_dir).filePath(QStringLiteral("tarvello.db"));
    EXPECT_EQ(sqlite_cli(extracted_db, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    EXPECT_EQ(sqlite_cli(extracted_db, QStringLiteral("SELECT value FROM settings WHERE key = 'wal_row'")),
              QStringLiteral("nur im WAL"));

    // The backup is also recorded, with its size and with both the encrypted and the cloud fields
    // unset.
    const auto history = backup_service::list_backups();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].filename, QStringLiteral("tarvello_backup_2026-03-14_09-26-53.zip"));
    EXPECT_EQ(history[0].filepath, path);
    EXPECT_EQ(history[0].size_bytes, QFileInfo(path).size());
    EXPECT_EQ(history[0].is_encrypted, false);
    EXPECT_EQ(history[0].cloud_synced, false);
    EXPECT_FALSE(history[0].cloud_synced_at.has_value());
}

TEST_F(BackupArchiveTest, WithoutAttachmentsOrWithAnEmptyFolderOnlyTheDatabaseIsArchived)
{
    // Both cases must give an archive holding only the database. The archive is removed after each
    // round so that the folder starts empty again.
    for (const bool folder_exists : {false, true}) {
        SCOPED_TRACE(folder_exists ? "empty folder" : "no folder");
        ASSERT_TRUE(QDir(config::ATTACHMENTS_DIR()).removeRecursively());
        if (folder_exists) {
            ASSERT_TRUE(QDir().mkpath(attachment(QStringLiteral("contacts/5"))));
        }
        const QString path = backup_service::create_local_backup();
        EXPECT_EQ(entry_names(inspect(path)), QStringList{QStringLiteral("tarvello.db")});
        QFile::remove(path);
    }
}

// A backup never replaces another one's file: one made at the same clock time in the hour the
// clocks repeat when they go back, and a second one within the same second, take a number.
TEST_F(BackupArchiveTest, ABackupNeverReplacesAnotherOnesFile)
{
    // Sets TZ to Berlin for the whole test, so that the clock times below are formatted in Berlin
    // time; the previous zone comes back at the end of the scope.
    const ZoneForTest zone("Europe/Berlin");
    // On this day the clocks go back one hour at 01:00 UTC. 00:30 UTC is 02:30 CEST (UTC+2), and
    // one hour later 01:30 UTC is 02:30 CET (UTC+1), so both instants give the same local name.
    const QDateTime summer_time(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC); // 02:30 CEST
    const QDateTime repeated = summer_time.addSecs(3600);                      // 02:30 CET
    // The third backup repeats the second's instant, so it falls in the same second and must take
    // "_3".
    const struct {
        QDateTime now;
        const char* attachment;
        const char* name;
    } backups[] = {
        {summer_time, "a.txt", "tarvello_backup_2026-10-25_02-30-00.zip"},
        {repeated, "b.txt", "tarvello_backup_2026-10-25_02-30-00_2.zip"},
        {repeated, "c.txt", "tarvello_backup_2026-10-25_02-30-00_3.zip"},
    };
    QStringList names;
    for (const auto& backup : backups) {
        platform::clock::set_fixed_now(backup.now);
        // Before each backup one more attachment is written, so backup i holds the database and
        // i+1 files, which is i+2 entries as checked below.
        write_file(attachment(QString::fromLatin1(backup.attachment)), backup.attachment);
        const QString path = backup_service::create_local_backup();
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromLatin1(backup.name));
        names << QString::fromLatin1(backup.name);
    }
    // In a plain name sort, "." sorts before "_", so the unnumbered name comes first and the
    // folder listing matches the order of creation.
    EXPECT_EQ(backup_folder_entries(), names);
    // Each file is its own backup, with what was there when it was made.
    for (int i = 0; i < int(std::size(backups)); ++i)
        EXPECT_EQ(entry_names(inspect(QDir(config::BACKUP_DIR()).filePath(names[i]))).size(), i + 2)
            << names[i].toStdString();
    QStringList recorded;
    for (const auto& row : backup_service::list_backups())
        recorded << row.filepath;
    recorded.sort();
    EXPECT_EQ(recorded.size(), 3);
    // removeDuplicates returns how many entries it dropped; 0 means that every record names a
    // different file.
    EXPECT_EQ(recorded.removeDuplicates(), 0) << "two records name one file";
}

TEST_F(BackupArchiveTest, EncryptedBackupLeavesOnlyTheEncryptedFileAndPythonDecryptsIt)
{
    platform::clock::set_fixed_now(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::LocalTime));
    write_file(attachment(QStringLiteral("contacts/3/Rider ä.txt")), "rider");
    const QString password = QStringLiteral("Geheim ä€ 1");

    // Passing true and a non-empty password asks for the encrypted form.
    const QString path = backup_service::create_local_backup(true, password);

    EXPECT_TRUE(path.endsWith(QStringLiteral("tarvello_backup_2026-05-06_07-08-09.zip.enc")));
    EXPECT_EQ(backup_folder_entries(), QStringList{QStringLiteral("tarvello_backup_2026-05-06_07-08-09.zip.enc")});
    const auto last = backup_service::get_last_backup();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->filename, QStringLiteral("tarvello_backup_2026-05-06_07-08-09.zip.enc"));
    EXPECT_EQ(last->is_encrypted, true);
    EXPECT_EQ(last->size_bytes, QFileInfo(path).size());

    const QString decrypted = home_path(QStringLiteral("decrypted.zip"));
    python_ok(PY_DECRYPT, {path, hex(password), decrypted});
    // The 44 bytes are the 16-byte salt, the 12-byte nonce and the 16-byte tag that PY_DECRYPT
    // strips off.
    EXPECT_EQ(QFileInfo(decrypted).size() + 44, QFileInfo(path).size());
    EXPECT_EQ(entry_names(inspect(decrypted)),
              (QStringList{QStringLiteral("tarvello.db"), QStringLiteral("attachments/contacts/3/Rider ä.txt")}));
}

TEST_F(BackupArchiveTest, EncryptWithAnEmptyPasswordWritesAPlainArchive)
{
    // An empty password gives a plain ".zip" archive, and the record shows it as not encrypted.
    const QString path = backup_service::create_local_backup(true, QString());
    EXPECT_TRUE(path.endsWith(QStringLiteral(".zip")));
    EXPECT_EQ(entry_names(inspect(path)), QStringList{QStringLiteral("tarvello.db")});
    EXPECT_EQ(backup_service::get_last_backup()->is_encrypted, false);
}

TEST_F(BackupArchiveTest, NoPlainArchiveRemainsWhenAnEncryptedBackupFails)
{
    platform::clock::set_fixed_now(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::LocalTime));
    write_file(attachment(QStringLiteral("contacts/1/a.txt")), QByteArray(100000, 'x'));
    // Looks at the first four bytes of every file under the data folder, hidden ones included. A
    // plain archive is caught under any name by its local-header or end-of-central-directory
    // signature; an archive with no entries starts with the latter.
    const auto no_archive_anywhere = [] {
        QDirIterator walk(config::DATA_DIR(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString file = walk.next();
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray head = f.read(4);
            EXPECT_NE(head, QByteArray("PK\x03\x04", 4)) << file.toStdString();
            EXPECT_NE(head, QByteArray("PK\x05\x06", 4)) << file.toStdString();
        }
    };

    // In each round the hook throws at the step with that name. Both failures must leave the
    // backup folder empty and no plain archive anywhere.
    for (const char* step : {"archive_written", "encrypted"}) {
        SCOPED_TRACE(step);
        backup_service::set_step_hook_for_tests([step](const QString& name) {
            if (name == QLatin1String(step))
                throw std::runtime_error("injected");
        });
        EXPECT_THROW(backup_service::create_local_backup(true, QStringLiteral("pw")), std::runtime_error);
        EXPECT_TRUE(backup_folder_entries().isEmpty()) << backup_folder_entries().join(QLatin1Char(' ')).toStdString();
        no_archive_anywhere();
    }
    // Clears the hook so that the next backup runs through.
    backup_service::set_step_hook_for_tests({});

    // The final name is taken by a folder: the encrypted file takes a name of its own beside it,
    // and still no plain archive is left anywhere.
    const QString obstacle =
        QDir(config::BACKUP_DIR()).filePath(QStringLiteral("tarvello_backup_2026-02-03_04-05-06.zip.enc"));
    // write_file creates the folder that sits at the encrypted file's final name and puts a file
    // in it.
    write_file(QDir(obstacle).filePath(QStringLiteral("keep.txt")), "x");
    const QString placed = backup_service::create_local_backup(true, QStringLiteral("pw"));
    // The backup takes the next free number instead of touching the folder, whose file keeps its
    // content.
    EXPECT_EQ(QFileInfo(placed).fileName(), QStringLiteral("tarvello_backup_2026-02-03_04-05-06_2.zip.enc"));
    EXPECT_EQ(testing_support::read_file(QDir(obstacle).filePath(QStringLiteral("keep.txt"))), QByteArray("x"));
    no_archive_anywhere();
    // Only this successful backup is recorded; the failed rounds left no records.
    EXPECT_EQ(backup_service::list_backups().size(), 1u);
}

TEST_F(BackupArchiveTest, EncryptedFileLayoutMatchesPythonAndDecryptsBeside)
{
    const QString zip = home_path(QStringLiteral("data.zip"));
    QByteArray content;
    // The bytes repeat every 251, so they do not line up with byte or block boundaries. For
    // example, i = 40 gives 280 % 251 = 29.
    for (int i = 0; i < 300000; ++i)
        content.append(char(i * 7 % 251));
    write_file(zip, content);
    const QString password = QStringLiteral("pässwort");

    const QString enc = backup_service::encrypt_file(zip, password);
    EXPECT_EQ(enc, zip + QStringLiteral(".enc"));
    EXPECT_TRUE(QFileInfo::exists(zip)) << "the source stays";
    // The same 44 bytes of salt, nonce and tag are added as for a whole backup.
    EXPECT_EQ(QFileInfo(enc).size(), content.size() + 44);

    const QString by_python = home_path(QStringLiteral("python.zip"));
    python_ok(PY_DECRYPT, {enc, hex(password), by_python});
    EXPECT_EQ(testing_support::read_file(by_python), content);

    // Every encryption draws a new salt and nonce.
    const QString copy = home_path(QStringLiteral("copy.zip"));
    ASSERT_TRUE(QFile::copy(zip, copy));
    const QString enc2 = backup_service::encrypt_file(copy, password);
    // The salt is the first 16 bytes and the nonce the next 12; each must differ between the two
    // files even though the content and the password are the same.
    const QByteArray head1 = testing_support::read_file(enc).left(28);
    const QByteArray head2 = testing_support::read_file(enc2).left(28);
    EXPECT_NE(head1.left(16), head2.left(16));
    EXPECT_NE(head1.mid(16), head2.mid(16));

    // Decrypting writes beside the encrypted file and replaces a file of that name.
    ASSERT_TRUE(QFile::remove(zip));
    write_file(zip, "stale");
    // The output path is the encrypted path without ".enc", here `zip`, and a file already there
    // with that name is replaced.
    EXPECT_EQ(backup_service::decrypt_file(enc, password), zip);
    EXPECT_EQ(testing_support::read_file(zip), content);

    // A wrong password writes nothing: the file of that name keeps its bytes.
    write_file(zip, "untouched");
    // A wrong password must raise ValueError with exactly WRONG_PASSWORD.
    try {
        backup_service::decrypt_file(enc, QStringLiteral("falsch"));
        ADD_FAILURE() << "no error";
    } catch (const platform::ValueError& e) {
        EXPECT_EQ(e.message(), WRONG_PASSWORD);
    }
    EXPECT_EQ(testing_support::read_file(zip), QByteArray("untouched"));
    // Exactly data.zip and data.zip.enc match, so decryption left no temporary file next to them.
    EXPECT_EQ(QDir::home().entryList({QStringLiteral("data.zip*")}, QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file remains";
}

TEST_F(BackupArchiveTest, FilesLargerThanTwoGibibytesRoundTripInBoundedMemory)
{
    // The encrypted and decrypted copies are real files of over 2 GiB each.
    if (QStorageInfo(QDir::homePath()).bytesAvailable() < (qint64(8) << 30))
        GTEST_SKIP() << "needs 8 GiB of free disk space";
    // A sparse file: cheap to make, read as zeros, with marks around the 2 GiB boundary.
    const qint64 size = (qint64(1) << 31) + (qint64(3) << 20) + 17;
    // The middle mark starts at 2^31 - 3, so its five bytes cross the 2 GiB boundary. The last
    // mark fills the final five bytes, which sets the length: size = 2^31 + 3 MiB + 17 =
    // 2150629393.
    const std::vector<qint64> marks{0, (qint64(1) << 31) - 3, size - 5};
    const QString big = home_path(QStringLiteral("big.zip"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const qint64 at : marks) {
            ASSERT_TRUE(file.seek(at));
            ASSERT_EQ(file.write("MARK!", 5), 5);
        }
        ASSERT_EQ(file.size(), size);
    }
    // One key derivation first: under AddressSanitizer its many small allocations fill the
    // allocator's quarantine, which would otherwise count as growth here.
    platform::crypto::pbkdf2_sha256("warm-up", QByteArray(16, 's'), backup_service::KDF_ITERATIONS);
    // The baseline is taken after the warm-up, so that only encryption and decryption count toward
    // the growth.
    const long rss_before = max_rss_kb();

    const QString enc = backup_service::encrypt_file(big, QStringLiteral("gross"));
    EXPECT_EQ(QFileInfo(enc).size(), size + 44);
    ASSERT_TRUE(QFile::remove(big));
    EXPECT_EQ(backup_service::decrypt_file(enc, QStringLiteral("gross")), big);
    // The limit is 64 MiB of peak growth over both steps, far below the file size, so neither step
    // can have held the whole file in memory.
    EXPECT_LT(max_rss_kb() - rss_before, 64 * 1024) << "memory grew with the file";
    QFile::remove(enc);

    // The tag proves that the decrypted bytes are the encrypted ones; the size and the pieces
    // around the marks (the 2 GiB boundary included) prove that they are the source's.
    QFile result(big);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    ASSERT_EQ(result.size(), size);
    // The pieces are 4 MiB long, taken at the start, centred on 2^31 and at the end. Each expected
    // piece is zeros with "MARK!" written in wherever a mark falls inside it.
    const qint64 piece = qint64(4) << 20;
    for (const qint64 start : {qint64(0), (qint64(1) << 31) - piece / 2, size - piece}) {
        QByteArray expected(piece, '\0');
        for (const qint64 at : marks)
            for (qint64 i = 0; i < 5; ++i)
                if (at + i >= start && at + i < start + piece)
                    expected[at + i - start] = "MARK!"[i];
        ASSERT_TRUE(result.seek(start));
        // Comparing whole pieces checks the zeros around each mark as well as the mark itself.
        ASSERT_TRUE(result.read(piece) == expected) << "differs in the piece at " << start;
    }
    result.close();
    QFile::remove(big);
}
