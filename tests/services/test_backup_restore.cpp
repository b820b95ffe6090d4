// Restoring backups: round trips, archives made by Python (encrypted and hostile), every kind
// of bad input, and the undo of a restore that fails half-way.

#include "services/backup_service.h"
#include "services/backup_test_helpers.h"

#include "controllers/dashboard_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/setlist_controller.h"
#include "database/engine.h"
#include "database/models.h"

#include "i18n.h"
#include "platform/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QRandomGenerator>

#include <SQLiteCpp/Database.h>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace backup_tests;

namespace {

// Expected start of the error for each decryption failure below (wrong password, a frame too
// short, a truncated file, a cut tag, a renamed plain ZIP, random bytes), so the restore reports
// these cases with one text and does not tell the user which one happened.
const QString WRONG_PASSWORD = QStringLiteral("Falsches Passwort oder beschädigte Datei.");
// Expected text when an encrypted file is restored with an empty password; it is a ValueError like
// the wrong-password case, but it has its own message.
const QString PASSWORD_REQUIRED = QStringLiteral("Backup ist verschlüsselt – Passwort erforderlich.");

// Builds a ZIP from a JSON list of entries {name, data (text), mode (optional, octal Unix mode),
// hex (optional, bytes)} and, with a hex password, encrypts it in the backup layout.
const QString PY_MAKE_ARCHIVE = QString::fromUtf8(R"PY(
import json, os, sys, zipfile
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
out, spec = sys.argv[1], json.loads(sys.argv[2])
password = bytes.fromhex(sys.argv[3]) if len(sys.argv) > 3 else None
target = out + ".tmp" if password else out
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
    for e in spec:
        info = zipfile.ZipInfo(e["name"], (2024, 1, 2, 3, 4, 6))
        info.compress_type = zipfile.ZIP_DEFLATED
        if "mode" in e:
            info.create_system = 3
            info.external_attr = int(e["mode"], 8) << 16
        data = bytes.fromhex(e["hex"]) if "hex" in e else (open(e["file"], "rb").read() if "file" in e else e.get("data", "").encode())
        z.writestr(info, data)
if password:
    salt, nonce = os.urandom(16), os.urandom(12)
    key = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=600000).derive(password)
    plain = open(target, "rb").read()
    open(out, "wb").write(salt + nonce + AESGCM(key).encrypt(nonce, plain, None))
    os.remove(target)
)PY");

// A small SQLite database with a settings table holding one marker row; with "ours" it also
// has the tables that mark a database of this program.
const QString PY_MAKE_DB = QString::fromUtf8(R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE settings (key VARCHAR(100) PRIMARY KEY NOT NULL, value TEXT)")
db.execute("INSERT INTO settings VALUES ('origin', ?)", (sys.argv[2],))
if sys.argv[3] == "ours":
    for table in ("profiles", "contacts", "gigs", "invoices"):
        db.execute("CREATE TABLE %s (id INTEGER PRIMARY KEY)" % table)
db.commit()
db.close()
)PY");

// Archives no honest writer makes, built byte by byte: "declared" claims a petabyte in a zip64
// entry, "lying" unpacks 64 MB from an entry that declares 1000 bytes, "overlap" hides the
// second entry's header inside the first entry's data, "shared" has two directory records for
// one local header.
const QString PY_MAKE_HOSTILE = QString::fromUtf8(R"PY(
import struct, sys, zlib
kind, out = sys.argv[1], sys.argv[2]
def local(name, crc, csize, usize, extra=b""):
    return struct.pack("<IHHHHHIIIHH", 0x04034b50, 45, 0, 8, 0, 0x21, crc, csize, usize, len(name), len(extra)) + name + extra
def central(name, crc, csize, usize, offset, extra=b""):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 45, 45, 0, 8, 0, 0x21, crc, csize, usize, len(name),
                       len(extra), 0, 0, 0, 0, offset) + name + extra
def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()
def write(body, directory, count):
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, len(directory), len(body), 0)
    open(out, "wb").write(body + directory + end)
name = b"attachments/bomb.bin"
if kind == "declared":
    plain = b"\0" * (1 << 20)
    comp = deflate(plain)
    extra = struct.pack("<HHQQ", 1, 16, 1 << 50, len(comp))
    write(local(name, zlib.crc32(plain), 0xffffffff, 0xffffffff, extra) + comp,
          central(name, zlib.crc32(plain), 0xffffffff, 0xffffffff, 0, extra), 1)
elif kind == "lying":
    plain = b"\0" * (64 << 20)
    comp = deflate(plain)
    write(local(name, zlib.crc32(plain), len(comp), 1000) + comp, central(name, zlib.crc32(plain), len(comp), 1000, 0), 1)
elif kind == "overlap":
    plain2 = b"\0" * 100000
    comp2 = deflate(plain2)
    name2 = b"attachments/2.bin"
    header2 = local(name2, zlib.crc32(plain2), len(comp2), len(plain2))
    comp1 = bytes([0]) + struct.pack("<HH", len(header2), len(header2) ^ 0xffff) + header2 + comp2
    plain1 = header2 + plain2
    name1 = b"attachments/1.bin"
    header1 = local(name1, zlib.crc32(plain1), len(comp1), len(plain1))
    write(header1 + comp1,
          central(name1, zlib.crc32(plain1), len(comp1), len(plain1), 0) +
          central(name2, zlib.crc32(plain2), len(comp2), len(plain2), len(header1) + 5), 2)
elif kind == "shared":
    plain = b"A" * 1000
    comp = deflate(plain)
    crc = zlib.crc32(plain)
    write(local(b"attachments/a.txt", crc, len(comp), len(plain)) + comp,
          central(b"attachments/a.txt", crc, len(comp), len(plain), 0) +
          central(b"attachments/b.txt", crc, len(comp), len(plain), 0), 2)
)PY");

// Joins a name onto the home folder; inputs built by the tests go here, beside the data folder
// that outside_data_folder treats as lying somewhere under home.
QString home_path(const QString& name)
{
    return QDir::home().filePath(name);
}

// Hex of the UTF-8 bytes, which the script turns back with bytes.fromhex. A non-ASCII password
// then reaches PBKDF2 as exactly those bytes, whatever the command line's encoding; for example
// "ä" is sent as "c3a4".
QString hex(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

// One entry for make_archive. The script takes its content from hex bytes first, then from a file,
// then from the text, so set at most one of file or bytes.
struct Entry {
    // Not explicit, so the case tables can write entries as brace lists such as {name, text} or
    // {name, text, mode}.
    Entry(QString entry_name, QString text = {}, QString unix_mode = {})
        : name(std::move(entry_name)), data(std::move(text)), mode(std::move(unix_mode))
    {
    }
    // The path is read by the script only when the archive is built, so the file must already
    // exist by then.
    static Entry from_file(QString entry_name, QString path)
    {
        Entry e(std::move(entry_name));
        e.file = std::move(path);
        return e;
    }
    // An empty content is not sent as hex (see make_archive), so it falls back to the empty text
    // and still gives an empty entry.
    static Entry raw(QString entry_name, QByteArray content)
    {
        Entry e(std::move(entry_name));
        e.bytes = std::move(content);
        return e;
    }

    QString name;
    // Text content, sent on every entry; for a link entry it holds the link's target text.
    QString data;
    QString mode;     ///< octal Unix mode, empty for none
    QString file;     ///< take the bytes from this file instead
    QByteArray bytes; ///< or these bytes
};

// Passes the entries as one compact JSON argument. The path is returned so calls can sit inline in
// the case tables.
QString make_archive(const QString& path, const std::vector<Entry>& entries, const QString& password = {})
{
    QJsonArray spec;
    for (const Entry& e : entries) {
        // The text is sent even when empty, so a name ending in "/" such as "attachments/empty/"
        // gets an entry with no content.
        QJsonObject o{{QStringLiteral("name"), e.name}, {QStringLiteral("data"), e.data}};
        if (!e.mode.isEmpty())
            o[QStringLiteral("mode")] = e.mode;
        if (!e.file.isEmpty())
            o[QStringLiteral("file")] = e.file;
        // Bytes go as hex because the JSON argument is text and arbitrary bytes could not pass
        // through it unchanged.
        if (!e.bytes.isEmpty())
            o[QStringLiteral("hex")] = QString::fromLatin1(e.bytes.toHex());
        spec.append(o);
    }
    QStringList arguments{path, QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))};
    // Without a password the script writes a plain ZIP straight to the path. With one, it writes a
    // .tmp ZIP and replaces it with a 16-byte salt, a 12-byte nonce and the AES-GCM ciphertext,
    // using a key from PBKDF2-SHA256 with 600000 rounds, then removes the .tmp.
    if (!password.isEmpty())
        arguments << hex(password);
    python_ok(PY_MAKE_ARCHIVE, arguments);
    return path;
}

// Each origin gets its own file name, so the foreign and ours databases of one test do not
// overwrite each other. The origin is stored in the settings row that the tests read back with
// marker("origin") after a restore.
QString make_db(const QString& origin, bool ours = true)
{
    const QString path = home_path(QStringLiteral("made_%1.db").arg(origin));
    // "foreign" leaves out the four tables that the restore checks for, so the database is
    // refused.
    python_ok(PY_MAKE_DB, {path, origin, ours ? QStringLiteral("ours") : QStringLiteral("foreign")});
    return path;
}

QString make_hostile(const QString& kind)
{
    // One file per kind; each kind is built only once per test, so the fixed name cannot clash.
    const QString path = home_path(QStringLiteral("hostile_%1.zip").arg(kind));
    python_ok(PY_MAKE_HOSTILE, {kind, path});
    return path;
}

/// Entries of the data folder other than those a restore may leave (the live data itself).
QStringList leftovers()
{
    // Hidden entries are listed too, so a dot-named staging folder or a moved-aside copy left by a
    // restore is also caught.
    QStringList names = QDir(config::DATA_DIR()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Only the live database with its -wal and -shm side files and the program's own folders may
    // remain; any other name counts as debris of a restore.
    for (const char* live :
         {"tarvello.db", "tarvello.db-wal", "tarvello.db-shm", "attachments", "backups", "pdfs", "logs"})
        names.removeAll(QLatin1String(live));
    return names;
}

// Reports only whether some entry under root is a symbolic link. System entries are included so
// dangling links show up too, and the walk stops at the first link found.
bool any_link_below(const QString& root)
{
    // Without FollowSymlinks the walk does not descend into a linked folder, but the link entry
    // itself is still visited and reported.
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        if (QFileInfo(walk.next()).isSymLink())
            return true;
    return false;
}

/// The home folder outside the data folder.
std::map<QString, QString> outside_data_folder()
{
    // Snapshot of the whole home tree, keyed by relative path; the data folder's part is cut away
    // because a restore is meant to change it.
    std::map<QString, QString> entries = tree(QDir::homePath());
    const QString data = QDir::home().relativeFilePath(config::DATA_DIR());
    std::erase_if(entries, [&](const auto& item) {
        // Matching on data plus "/" removes the folder and what lies under it but keeps a sibling
        // whose name only begins the same, such as "data2".
        return item.first == data || item.first.startsWith(data + QLatin1Char('/'));
    });
    return entries;
}

class BackupRestoreTest : public testing_support::DatabaseTest {
  protected:
    // Each test starts from a known live state: the origin marker set to "live", a text
    // attachment, and a binary attachment with a zero byte, so that a copy which stops at a NUL
    // byte or reads as text would show up in a tree comparison.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        put_marker(QStringLiteral("origin"), QStringLiteral("live"));
        write_file(attachment(QStringLiteral("contacts/1/live.txt")), "live attachment");
        write_file(attachment(QStringLiteral("gig_files/2/data.bin")), QByteArray("\x00\xff\x10", 3));
    }
    void TearDown() override
    {
        // The hook is cleared before the base teardown, so a throwing hook set by the rollback
        // test cannot fire during cleanup or in a later test.
        backup_service::set_step_hook_for_tests({});
        DatabaseTest::TearDown();
    }
};

} // namespace

TEST_F(BackupRestoreTest, RestoreBringsBackTheDataOfTheBackupIncludingWriteAheadRows)
{
    database::close_all_connections();
    put_marker(QStringLiteral("wal_only"), QStringLiteral("im Journal")); // not yet in the main file
    // Taken before the backup, so it is the exact attachments tree that the restore must bring
    // back.
    const auto attachments_at_backup = tree(config::ATTACHMENTS_DIR());
    const QString backup = backup_service::create_local_backup();

    // Every kind of change made after the backup: an edited marker, an edited file, and a file in
    // a new folder. The added file must vanish, which shows the folder is replaced and not merged.
    put_marker(QStringLiteral("origin"), QStringLiteral("changed later"));
    write_file(attachment(QStringLiteral("contacts/1/live.txt")), "changed");
    write_file(attachment(QStringLiteral("contacts/9/added later.txt")), "new");

    backup_service::restore_backup(backup);

    EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("live"));
    EXPECT_EQ(marker(QStringLiteral("wal_only")), QStringLiteral("im Journal"));
    EXPECT_EQ(tree(config::ATTACHMENTS_DIR()), attachments_at_backup) << "the attachments folder is replaced whole";
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    // A restore reads the archive and does not consume or move it.
    EXPECT_TRUE(QFileInfo::exists(backup));
}

TEST_F(BackupRestoreTest, EncryptedArchiveMadeByPythonRestores)
{
    // A folder of its own, so the final listing can prove that no decrypted copy was written
    // beside the encrypted input.
    const QString import_dir = home_path(QStringLiteral("import"));
    ASSERT_TRUE(QDir().mkpath(import_dir));
    // A non-ASCII password checks that the service derives its key from the same UTF-8 bytes that
    // hex() hands to the script.
    const QString password = QStringLiteral("Pässwört");
    const QString enc =
        make_archive(QDir(import_dir).filePath(QStringLiteral("fremd.zip.enc")),
                     {Entry::from_file(QStringLiteral("tarvello.db"), make_db(QStringLiteral("python"))),
                      {QStringLiteral("attachments/contacts/3/Notiz ä.txt"), QStringLiteral("aus Python")}},
                     password);

    backup_service::restore_backup(enc, password);

    // The marker comes from the file built by make_db, so the connections after the restore read
    // the new database and not a cached one.
    EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("python")); // new connections on the new file
    const auto attachments = tree(config::ATTACHMENTS_DIR());
    // tree lists folders as well as files, so 3 is "contacts", "contacts/3" and the note. The
    // fixture's live attachments are gone.
    ASSERT_EQ(attachments.size(), 3u);
    EXPECT_EQ(testing_support::read_file(attachment(QStringLiteral("contacts/3/Notiz ä.txt"))),
              QByteArray("aus Python"));
    EXPECT_EQ(QDir(import_dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("fremd.zip.enc")})
        << "nothing is decrypted beside the user's file";
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST_F(BackupRestoreTest, BadInputFailsWithItsErrorAndLeavesTheLiveDataUntouched)
{
    // A valid plain archive and an encrypted copy of it; the mutated cases below are cut from
    // these bytes.
    const QString good_zip = backup_service::create_local_backup();
    const QString enc = backup_service::encrypt_file(good_zip, QStringLiteral("richtig"));
    const QByteArray enc_bytes = testing_support::read_file(enc);
    const QString bad_dir = home_path(QStringLiteral("bad"));
    const auto bad_file = [&](const QString& name, const QByteArray& bytes) {
        const QString path = QDir(bad_dir).filePath(name);
        write_file(path, bytes);
        return path;
    };
    // fillRange writes quint32 words, so size/4 = 1024 words fill all 4096 bytes. The bytes are
    // neither a ZIP nor a valid encrypted frame.
    QByteArray random(4096, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);

    struct Case {
        const char* name;
        QString path;
        QString password;
        // Separates mistakes in the user's input from archives that cannot be read at all (random
        // bytes or a missing file).
        bool value_error; ///< a platform::ValueError, shown as the user's mistake
        QString text;     ///< the whole text of a fixed message, else the beginning of the text
    };
    // "shorter than its frame" keeps 40 bytes, less than 16 salt + 12 nonce + a 16-byte tag = 44.
    // "file entry without a name" uses "../..", which leaves no name once cleaned, and the error
    // quotes the raw name. "garbage database" puts random bytes where the database belongs.
    const std::vector<Case> cases{
        {"wrong password", enc, QStringLiteral("falsch"), true, WRONG_PASSWORD},
        {"no password", enc, QString(), true, PASSWORD_REQUIRED},
        {"shorter than its frame", bad_file(QStringLiteral("short.zip.enc"), enc_bytes.left(40)),
         QStringLiteral("richtig"), true, WRONG_PASSWORD},
        {"truncated", bad_file(QStringLiteral("half.zip.enc"), enc_bytes.left(enc_bytes.size() / 2)),
         QStringLiteral("richtig"), true, WRONG_PASSWORD},
        {"tag cut short", bad_file(QStringLiteral("cut.zip.enc"), enc_bytes.chopped(1)), QStringLiteral("richtig"),
         true, WRONG_PASSWORD},
        {"plain ZIP renamed", bad_file(QStringLiteral("plain.zip.enc"), testing_support::read_file(good_zip)),
         QStringLiteral("richtig"), true, WRONG_PASSWORD},
        {"random bytes encrypted", bad_file(QStringLiteral("random.zip.enc"), random), QStringLiteral("richtig"), true,
         WRONG_PASSWORD},
        {"random bytes plain",
         bad_file(QStringLiteral("random.zip"), random),
         {},
         false,
         QStringLiteral("Das Backup-Archiv kann nicht gelesen werden: ")},
        {"garbage database",
         make_archive(QDir(bad_dir).filePath(QStringLiteral("garbage.zip")),
                      {Entry::raw(QStringLiteral("tarvello.db"), random),
                       {QStringLiteral("attachments/contacts/1/evil.txt"), QStringLiteral("x")}}),
         {},
         true,
         QStringLiteral("Die Datenbank im Backup ist beschädigt: ")},
        {"file entry without a name",
         make_archive(QDir(bad_dir).filePath(QStringLiteral("noname.zip")),
                      {{QStringLiteral("attachments/a.txt"), QStringLiteral("a")},
                       {QStringLiteral("../.."), QStringLiteral("b")}}),
         {},
         true,
         QStringLiteral("Ungültiger Eintrag im Backup: „../..“.")},
        {"missing file",
         QDir(bad_dir).filePath(QStringLiteral("gone.zip")),
         {},
         false,
         QStringLiteral("Das Backup-Archiv kann nicht gelesen werden: ")},
    };

    // Compared after every case, so a failure that left a half-done state would break the next
    // case too.
    const auto before = live_state();
    // Any decrypted temp file or extracted copy beside the chosen input would change this tree.
    const auto bad_dir_before = tree(bad_dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            backup_service::restore_backup(c.path, c.password);
            // Reached only if the restore returned normally, which no case here allows.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            // dynamic_cast checks the thrown object's actual type, so a runtime error is told
            // apart from the ValueError subtype.
            EXPECT_EQ(dynamic_cast<const platform::ValueError*>(&e) != nullptr, c.value_error) << e.what();
            // A prefix match, because some messages end with detail from the reader or the
            // database that varies.
            EXPECT_TRUE(platform::error_text(e).startsWith(c.text)) << e.what();
        }
        EXPECT_EQ(live_state(), before);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(tree(bad_dir), bad_dir_before) << "nothing is written beside the chosen file";
    }
    EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("live"));
}

TEST_F(BackupRestoreTest, HostileEntriesStayInsideAndCreateNoLinks)
{
    const QString outside = home_path(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    // The process id makes the name at the file system root unique to this run, so a file left by
    // another run cannot be mistaken for one written here.
    const QString root_name = QStringLiteral("tarvello_evil_%1.txt").arg(getpid());
    const QString archive = make_archive(
        home_path(QStringLiteral("hostile.zip")),
        {
            {QStringLiteral("../../evil.txt"), QStringLiteral("up")},
            {QStringLiteral("../../../../../../../../../../../../") + root_name, QStringLiteral("to the root")},
            {outside + QStringLiteral("/abs_evil.txt"), QStringLiteral("absolute")},
            {QStringLiteral("attachments/../../x.txt"), QStringLiteral("x")},
            {QStringLiteral("attachments/./sub//y.txt"), QStringLiteral("y")},
            {QStringLiteral("attachments/link"), outside + QStringLiteral("/linked"), QStringLiteral("120777")},
            {QStringLiteral("attachments/run.sh"), QStringLiteral("#!/bin/sh\n"), QStringLiteral("104777")},
            {QStringLiteral("attachments/empty/")},
        });
    // Taken after make_archive, so the archive written into home is part of the baseline.
    const auto outside_before = outside_data_folder();

    backup_service::restore_backup(archive);

    EXPECT_EQ(outside_data_folder(), outside_before) << "nothing was written outside the data folder";
    EXPECT_FALSE(QFileInfo::exists(QDir::rootPath() + root_name));
    EXPECT_FALSE(any_link_below(config::DATA_DIR()));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();

    const auto attachments = tree(config::ATTACHMENTS_DIR());
    QStringList names;
    for (const auto& [name, hash] : attachments)
        names << name;
    // "attachments/../../x.txt" lands as x.txt at the top of the attachments folder, because ".."
    // steps cannot climb above it. "./" and "//" collapse into sub/y.txt. The three entries
    // outside "attachments/" leave nothing there, and "empty/" becomes an empty folder.
    EXPECT_EQ(names, (QStringList{QStringLiteral("empty"), QStringLiteral("link"), QStringLiteral("run.sh"),
                                  QStringLiteral("sub"), QStringLiteral("sub/y.txt"), QStringLiteral("x.txt")}));
    // A link entry becomes a plain file holding the link's target text.
    EXPECT_EQ(testing_support::read_file(attachment(QStringLiteral("link"))),
              (outside + QStringLiteral("/linked")).toUtf8());
    // stat (not lstat) on the restored path; any_link_below has already shown that it is no link.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(attachment(QStringLiteral("run.sh"))).constData(), &info), 0);
    // 07111 covers the set-user-id, set-group-id and sticky bits and all three execute bits. The
    // entry asked for 104777, and none of those bits may survive.
    EXPECT_EQ(info.st_mode & 07111, 0u) << "no set-id or execute bits from the archive";
    // The archive had no database entry, so the live database stays and only the attachments are
    // replaced.
    EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("live")) << "no database entry: database kept";
}

TEST_F(BackupRestoreTest, ALinkEntryCannotBeFollowedByALaterEntry)
{
    const QString outside = home_path(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    const QString archive =
        make_archive(home_path(QStringLiteral("through_link.zip")),
                     {{QStringLiteral("attachments/dirlink"), outside, QStringLiteral("120777")},
                      {QStringLiteral("attachments/dirlink/through.txt"), QStringLiteral("escaped")}});
    const auto before = live_state();
    const auto outside_before = outside_data_folder();

    EXPECT_THROW(backup_service::restore_backup(archive), std::runtime_error);

    EXPECT_FALSE(QFileInfo::exists(QDir(outside).filePath(QStringLiteral("through.txt"))));
    EXPECT_EQ(outside_data_folder(), outside_before);
    // The failure comes after extraction has begun, yet the live data must still match the
    // snapshot.
    EXPECT_EQ(live_state(), before);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(BackupRestoreTest, AnArchiveWithoutDatabaseOrAttachmentsRestoresNothing)
{
    const QString archive =
        make_archive(home_path(QStringLiteral("other.zip")), {{QStringLiteral("readme.txt"), QStringLiteral("hi")}});
    const auto before = live_state();
    // No exception: such an archive is accepted as empty rather than refused.
    backup_service::restore_backup(archive);
    EXPECT_EQ(live_state(), before);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(BackupRestoreTest, AFailureAfterTheDatabaseWasReplacedPutsTheOldDataBack)
{
    const QString backup = backup_service::create_local_backup();
    put_marker(QStringLiteral("origin"), QStringLiteral("after the backup"));
    write_file(attachment(QStringLiteral("contacts/1/newer.txt")), "newer");
    const auto before = live_state();

    // The four steps a restore passes in order. Failing at each one, including after the new
    // database or attachments were put in place, must roll the old data back.
    for (const char* step :
         {"database_moved_aside", "database_placed", "attachments_moved_aside", "attachments_placed"}) {
        SCOPED_TRACE(step);
        // The service calls the hook with each step name. Throwing on the one chosen step
        // simulates a failed copy at exactly that point.
        backup_service::set_step_hook_for_tests([step](const QString& name) {
            if (name == QLatin1String(step))
                throw std::runtime_error("Kopieren fehlgeschlagen (Test)");
        });
        try {
            backup_service::restore_backup(backup);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Kopieren fehlgeschlagen (Test)");
        }
        // live_state covers the database and attachments, so an undo that put back only one of
        // them fails here.
        EXPECT_EQ(live_state(), before);
        EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("after the backup"));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    }

    // The failed attempts must leave nothing behind that blocks a later restore. This one succeeds
    // and drops newer.txt, which the backup never had.
    backup_service::set_step_hook_for_tests({});
    backup_service::restore_backup(backup);
    EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("live"));
    EXPECT_FALSE(QFileInfo::exists(attachment(QStringLiteral("contacts/1/newer.txt"))));
}

TEST_F(BackupRestoreTest, TheArchivesOfTheBackupsFolderKeepTheirRecordsAcrossARestore)
{
    // Names carry local time, records UTC: a zone an hour off UTC in March tells them apart.
    const ZoneForTest zone("Europe/Berlin");
    // Builds wall-clock times in the test zone. Before the spring change, Berlin is UTC+1, so
    // 09:15:10 local is 08:15:10 UTC and 23:30 stays on the same UTC day as 22:30.
    const auto local = [](int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Qt::LocalTime);
    };
    platform::clock::set_fixed_now(local(1, 9, 15, 10));
    const QString first = backup_service::create_local_backup();
    platform::clock::set_fixed_now(local(1, 23, 30, 0));
    // The second archive is encrypted with a password, so is_encrypted must be listed as true for
    // it alone.
    const QString second = backup_service::create_local_backup(true, QStringLiteral("geheim"));
    platform::clock::set_fixed_now(local(2, 8, 0, 5));
    const QString third = backup_service::create_local_backup();

    // What lies there beside them without being an archive of this program gets no record.
    const QDir folder(config::BACKUP_DIR());
    // Decoys, none of which may be listed: a name without a timestamp, an impossible day of month,
    // a .part suffix, an uppercase .ZIP, a folder with an archive's name, and a link to a file
    // outside the folder.
    write_file(folder.filePath(QStringLiteral("tarvello_backup_neu.zip")), "fremd");
    write_file(folder.filePath(QStringLiteral("tarvello_backup_2026-02-30_10-00-00.zip")), "kein Datum");
    write_file(folder.filePath(QStringLiteral("tarvello_backup_2026-03-01_10-00-00.zip.part")), "halb");
    write_file(folder.filePath(QStringLiteral("tarvello_backup_2026-03-01_10-00-00.ZIP")), "anders");
    ASSERT_TRUE(folder.mkdir(QStringLiteral("tarvello_backup_2026-03-01_11-00-00.zip")));
    write_file(home_path(QStringLiteral("elsewhere.zip")), "woanders");
    ASSERT_TRUE(QFile::link(home_path(QStringLiteral("elsewhere.zip")),
                            folder.filePath(QStringLiteral("tarvello_backup_2026-03-01_12-00-00.zip"))));

    struct Expected {
        QString path;
        QDateTime created;
        bool encrypted;
    };
    // Newest first, the order in which list_backups is expected to return its rows.
    const std::vector<Expected> expected{
        {third, local(2, 8, 0, 5), false}, {second, local(1, 23, 30, 0), true}, {first, local(1, 9, 15, 10), false}};
    const auto check_history = [&] {
        const auto rows = backup_service::list_backups();
        // An exact count, so a row listed twice or a decoy that got a record fails here.
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(expected[i].path.toStdString());
            EXPECT_EQ(rows[i].filepath, expected[i].path);
            EXPECT_EQ(rows[i].filename, QFileInfo(expected[i].path).fileName());
            EXPECT_EQ(rows[i].size_bytes, QFileInfo(expected[i].path).size());
            EXPECT_EQ(rows[i].is_encrypted, expected[i].encrypted);
            ASSERT_TRUE(rows[i].created_at.has_value());
            EXPECT_EQ(rows[i].created_at->toUTC(), expected[i].created.toUTC());
            // The hour in UTC must be one less than the local hour; this would fail if the name's
            // local time were taken as UTC.
            EXPECT_EQ(rows[i].created_at->toUTC().time().hour(), expected[i].created.time().hour() - 1);
        }
    };

    // The first archive's database knew no archive at all.
    backup_service::restore_backup(first);
    EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("live"));
    check_history();
    // The third's knew the two before it: they stay as they were, and nothing is listed twice.
    backup_service::restore_backup(third);
    check_history();
}

TEST_F(BackupRestoreTest, ArchivesNamedAtATimeTheClocksSkippedOrRepeatedKeepTheirRecords)
{
    // An archive made under UTC or in another zone can be named at a local time that did not
    // exist here (the spring-forward gap of 02:00–03:00) or that came twice (02:00–03:00 in
    // October): the first is read as the first time after the gap, the second as its first
    // occurrence.
    const ZoneForTest zone("Europe/Berlin");
    // The archive to restore; the names below are only files in the folder and are never restored.
    const QString restored = backup_service::create_local_backup();
    const QDir folder(config::BACKUP_DIR());
    struct Case {
        QString name;
        QDateTime created_utc;
    };
    // Worked times: on the spring-forward day, 02:00–02:59:59 and 03:00 all become 03:00 summer
    // time, which is 01:00 UTC, while 01:59:59 winter time is 00:59:59 UTC. In October, 02:30
    // taken as its first occurrence, in summer time (UTC+2), is 00:30 UTC.
    const Case cases[] = {
        {QStringLiteral("tarvello_backup_2026-03-29_02-30-00.zip"), QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC)},
        {QStringLiteral("tarvello_backup_2026-03-29_02-00-00.zip.enc"), QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC)},
        {QStringLiteral("tarvello_backup_2026-03-29_02-59-59.zip"), QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC)},
        {QStringLiteral("tarvello_backup_2026-03-29_03-00-00.zip"), QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC)},
        {QStringLiteral("tarvello_backup_2026-03-29_01-59-59.zip"), QDateTime(QDate(2026, 3, 29), QTime(0, 59, 59), Qt::UTC)},
        {QStringLiteral("tarvello_backup_2026-10-25_02-30-00.zip"), QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC)},
    };
    // The content is not an archive: the listing accepts these by name alone, .zip.enc included.
    for (const Case& c : cases)
        write_file(folder.filePath(c.name), "anderswo gemacht");

    backup_service::restore_backup(restored);

    std::map<QString, QDateTime> listed;
    for (const auto& row : backup_service::list_backups()) {
        ASSERT_TRUE(row.created_at.has_value()) << row.filename.toStdString();
        listed[row.filename] = row.created_at->toUTC();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_EQ(listed.count(c.name), 1u);
        EXPECT_EQ(listed[c.name], c.created_utc);
    }
    // Plus one for the archive that was restored, which lies in the same folder.
    EXPECT_EQ(listed.size(), std::size(cases) + 1);
}

TEST_F(BackupRestoreTest, RestoreRefusesWhileAUnitOfWorkIsOpen)
{
    const QString backup = backup_service::create_local_backup();
    put_marker(QStringLiteral("origin"), QStringLiteral("after the backup"));
    const auto before = live_state();
    // A restore from inside an open session is refused with a logic_error before anything is
    // touched.
    EXPECT_THROW(database::db_session([&](database::Session&) { backup_service::restore_backup(backup); }),
                 std::logic_error);
    EXPECT_EQ(live_state(), before);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(BackupRestoreTest, HostileArchivesAreRefusedBeforeAnythingIsReplaced)
{
    // Neither database holds the tables that are checked for, but the second has them, so it
    // passes the check and serves as the valid first database in "a second database behind ours".
    const QString foreign_db = make_db(QStringLiteral("foreign"), false);
    const QString our_db = make_db(QStringLiteral("ours"));
    const auto archive = [](const QString& name, const std::vector<Entry>& entries) {
        return make_archive(home_path(name + QStringLiteral(".zip")), entries);
    };
    const QString bomb = QStringLiteral("attachments/bomb.bin");
    struct Case {
        const char* name;
        QString path;
        QString text; ///< the whole message, or its beginning when it ends in a blank
        // Defaults to true; only the archive that inflates past its declared size is reported as a
        // reader error.
        bool value_error = true; ///< else the archive reads as damaged, an error of the archive reader
    };
    // Notes on the cases: "attachments//./a.txt" cleans to "attachments/a.txt", so duplicates are
    // found by cleaned name while the message quotes the raw one. A second database entry is
    // refused as a duplicate, so no database can slip in behind the one that was checked. The
    // petabyte declared is refused by the free-space check, before any inflating, while the
    // archive that declares 1000 bytes and holds 64 MB fails while being read.
    const std::vector<Case> cases{
        {"empty database",
         archive(QStringLiteral("empty_db"),
                 {Entry(QStringLiteral("tarvello.db")), {QStringLiteral("attachments/a.txt"), QStringLiteral("a")}}),
         QStringLiteral("Die Datenbank im Backup ist keine Tarvello-Datenbank (es fehlen die Tabellen profiles, "
                        "contacts, gigs, invoices).")},
        {"foreign database",
         archive(QStringLiteral("foreign_db"), {Entry::from_file(QStringLiteral("tarvello.db"), foreign_db)}),
         QStringLiteral("Die Datenbank im Backup ist keine Tarvello-Datenbank (es fehlen die Tabellen profiles, "
                        "contacts, gigs, invoices).")},
        {"repeated name",
         archive(QStringLiteral("repeated"), {{QStringLiteral("attachments/a.txt"), QStringLiteral("first")},
                                              {QStringLiteral("attachments/a.txt"), QStringLiteral("second")}}),
         QStringLiteral("Ungültiger Eintrag im Backup: „attachments/a.txt“ kommt mehrfach vor.")},
        {"names that meet once cleaned",
         archive(QStringLiteral("cleaned"), {{QStringLiteral("attachments/a.txt"), QStringLiteral("first")},
                                             {QStringLiteral("attachments//./a.txt"), QStringLiteral("second")}}),
         QStringLiteral("Ungültiger Eintrag im Backup: „attachments//./a.txt“ kommt mehrfach vor.")},
        {"a second database behind ours",
         archive(QStringLiteral("two_dbs"), {Entry::from_file(QStringLiteral("tarvello.db"), our_db),
                                             Entry::from_file(QStringLiteral("tarvello.db"), foreign_db)}),
         QStringLiteral("Ungültiger Eintrag im Backup: „tarvello.db“ kommt mehrfach vor.")},
        {"deflate bomb declaring a petabyte", make_hostile(QStringLiteral("declared")),
         QStringLiteral("Nicht genug freier Speicherplatz für die Wiederherstellung: ")},
        {"deflate bomb larger than declared", make_hostile(QStringLiteral("lying")),
         QStringLiteral("Das Backup-Archiv kann nicht gelesen werden: Das Archiv ist beschädigt; seine Daten lassen "
                        "sich nicht vollständig lesen."),
         false},
        {"overlapping entries", make_hostile(QStringLiteral("overlap")),
         QStringLiteral("Das Backup-Archiv ist ungültig: Einträge überschneiden sich.")},
        {"two directory records for one entry", make_hostile(QStringLiteral("shared")),
         QStringLiteral("Das Backup-Archiv ist ungültig: Verzeichnis und Einträge passen nicht zusammen.")},
    };

    const auto before = live_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            backup_service::restore_backup(c.path);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(dynamic_cast<const platform::ValueError*>(&e) != nullptr, c.value_error) << e.what();
            const QString message = i18n::error_message(e);
            // A trailing blank marks a message followed by variable detail, such as the free-space
            // figures, so only its beginning is compared.
            if (c.text.endsWith(QLatin1Char(' ')))
                EXPECT_TRUE(message.startsWith(c.text)) << e.what();
            else
                EXPECT_EQ(message, c.text);
        }
        EXPECT_EQ(live_state(), before) << "the live data is byte-identical";
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_EQ(marker(QStringLiteral("origin")), QStringLiteral("live"));
}

TEST_F(BackupRestoreTest, RestoredFilesAreOwnerOnly)
{
    const QString backup = backup_service::create_local_backup();
    backup_service::restore_backup(backup);
    database::close_all_connections();
    const auto mode = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        // 0777 drops the file-type and special bits, leaving only the permission bits to compare.
        return info.st_mode & 0777;
    };
    // Files are expected at 0600 and folders at 0700, whatever mode the process would otherwise
    // give new files.
    EXPECT_EQ(mode(config::DB_PATH()), 0600u);
    EXPECT_EQ(mode(attachment(QStringLiteral("contacts/1/live.txt"))), 0600u);
    EXPECT_EQ(mode(attachment(QStringLiteral("contacts"))), 0700u);
    EXPECT_EQ(mode(config::ATTACHMENTS_DIR()), 0700u);
}

namespace {

// No setup of its own; each test puts the release database in place itself.
class ReleaseBackupTest : public testing_support::DatabaseTest {};

/// The data folder's database replaced by one of the last release, made by its seed tool.
void put_the_release_database_in_place()
{
    // Connections are closed first so that none still holds the file being deleted.
    database::close_all_connections();
    // The side files are removed too, so no journal of the replaced database lies beside the new
    // one.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(config::DB_PATH() + QLatin1String(suffix));
    {
        SQLite::Database old(config::DB_PATH().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // exec runs the whole SQL script, so it may hold many statements.
        old.exec(testing_support::read_file(testing_support::test_data(QStringLiteral("release_database.sql")))
                     .toStdString());
    }
}

std::vector<QVariantList> stored_records()
{
    // Rows of all five tables in id order, so two calls compare equal only when each stored value
    // matches.
    return database::db_session([](database::Session& s) {
        std::vector<QVariantList> rows;
        for (const char* table : {"contacts", "gigs", "invoices", "payments", "offers"})
            for (QVariantList& row : s.rows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table))))
                rows.push_back(std::move(row));
        return rows;
    });
}

qint64 kept_indexes()
{
    return database::db_session([](database::Session& s) {
        // In LIKE an underscore matches any one character, so the ESCAPE makes it literal and only
        // names starting with "ix_" are counted.
        return s
            .scalar(QStringLiteral(
                "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix\\_%' ESCAPE '\\'"))
            .toLongLong();
    });
}

} // namespace

// A backup made of a database of the release before the dashboard's indexes restores into this
// version; the start after the restore gives the restored database those indexes, and the
// dashboard reads it.
TEST_F(ReleaseBackupTest, ABackupOfTheReleaseDatabaseRestoresAndGainsTheIndexesAtTheNextStart)
{
    put_the_release_database_in_place();
    const auto released = stored_records();
    // Counted before init_db, so this is the release's own set of indexes.
    const qint64 release_indexes = kept_indexes();
    const QString backup = backup_service::create_local_backup();

    // A start on the release database adds the missing indexes; both asserts confirm that it did.
    database::init_db();
    ASSERT_EQ(kept_indexes(), qint64(models::all_indexes().size()));
    ASSERT_GT(kept_indexes(), release_indexes);
    // Makes the live data differ from the backup, so a restore that changed nothing would fail the
    // record check.
    database::db_session([](database::Session& s) { s.exec(QStringLiteral("DELETE FROM payments")); });

    backup_service::restore_backup(backup);
    EXPECT_EQ(stored_records(), released);
    // The restore puts the database back as it was backed up, with only the release's indexes; new
    // ones appear only at the next init_db.
    EXPECT_EQ(kept_indexes(), release_indexes);
    database::init_db(); // the start after the restore
    EXPECT_EQ(kept_indexes(), qint64(models::all_indexes().size()));
    EXPECT_EQ(stored_records(), released);
    const qint64 profile = database::db_session(
        [](database::Session& s) { return s.scalar(QStringLiteral("SELECT min(id) FROM profiles")).toLongLong(); });
    // The board's stored totals must equal totals aggregated from the gigs on the restored and
    // upgraded database.
    EXPECT_EQ(testing_support::board_status_totals(profile), testing_support::aggregated_status_totals(profile));
    EXPECT_NO_THROW(dashboard_controller::get_dashboard_data(profile, {8, 6}));
    EXPECT_NO_THROW(dashboard_controller::get_next_record_actions(profile, QDate(2026, 7, 1), 8));
}

// The searches' indexes of folded texts are part of the database: a backup holds them, the restore
// check (a connection of its own, without the program's functions) passes, and the restored
// database answers the searches at once, as the one backed up did.
TEST_F(ReleaseBackupTest, TheSearchIndexesSurviveABackupAndItsRestore)
{
    put_the_release_database_in_place();
    database::init_db();
    const qint64 profile = database::db_session(
        [](database::Session& s) { return s.scalar(QStringLiteral("SELECT min(id) FROM profiles")).toLongLong(); });
    // Two results per text, gigs then tracks, so index 2 is the gig search for "düssel" (text 1
    // times 2) and the last one is the track search for "Mix".
    const auto searches = [profile] {
        std::vector<std::vector<qint64>> found;
        for (const QString& text :
             {QStringLiteral("MÜHLE"), QStringLiteral("düssel"), QStringLiteral("e"), QStringLiteral("Mix")}) {
            gig_controller::GigListFilter filter;
            filter.search = text;
            found.push_back(gig_controller::get_gig_ids(profile, std::nullopt, filter));
            found.push_back(setlist_controller::get_track_ids(profile, text));
        }
        return found;
    };
    const auto before = searches();
    ASSERT_FALSE(before[2].empty()); // "düssel" finds the gig in Düsseldorf
    ASSERT_FALSE(before.back().empty()); // "Mix" finds tracks through the trigram table
    const QString backup = backup_service::create_local_backup();
    // Overwrites every searchable field, so the same searches give other results until the
    // restore.
    database::db_session([](database::Session& s) {
        s.exec(QStringLiteral("UPDATE gigs SET title = 'x', location_name = 'x', location_city = 'x'"));
        s.exec(QStringLiteral("UPDATE tracks SET title = 'x', artist = 'x', genre = 'x'"));
    });
    ASSERT_NE(searches(), before);

    backup_service::restore_backup(backup);
    EXPECT_EQ(kept_indexes(), qint64(models::all_indexes().size()));
    EXPECT_EQ(searches(), before);
    EXPECT_EQ(database::db_session(
                  [](database::Session& s) { return s.scalar(QStringLiteral("PRAGMA integrity_check")).toString(); }),
              QStringLiteral("ok"));
}

// The tally of the gigs' fees is part of the database: a backup holds it with its triggers, the
// restored database's pipeline totals are the ones backed up, and they follow the gigs' writes
// after the restore.
TEST_F(ReleaseBackupTest, TheFeeTallySurvivesABackupAndItsRestore)
{
    put_the_release_database_in_place();
    database::init_db();
    const qint64 profile = database::db_session(
        [](database::Session& s) { return s.scalar(QStringLiteral("SELECT min(id) FROM profiles")).toLongLong(); });
    // The board totals come from the stored tally, which must agree with the totals aggregated
    // from the gigs.
    const auto before = testing_support::board_status_totals(profile);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before, testing_support::aggregated_status_totals(profile));
    const QString backup = backup_service::create_local_backup();
    const auto exec = [](const char* sql) {
        database::db_session([&](database::Session& s) { s.exec(QString::fromUtf8(sql)); });
    };
    // Changes every gig, so the totals differ from the backup unless the restore brings the old
    // tally back.
    exec("UPDATE gigs SET status = 'COMPLETED', fee_gross = 0.1");
    ASSERT_NE(testing_support::board_status_totals(profile), before);

    backup_service::restore_backup(backup);
    EXPECT_EQ(testing_support::board_status_totals(profile), before);
    // Changes only the even ids after the restore, so the restored triggers must update the tally
    // for part of the gigs and leave the rest alone.
    exec("UPDATE gigs SET fee_gross = fee_gross + 0.1, status = 'INQUIRY' WHERE id % 2 = 0");
    EXPECT_EQ(testing_support::board_status_totals(profile), testing_support::aggregated_status_totals(profile));
    EXPECT_EQ(database::db_session(
                  [](database::Session& s) { return s.scalar(QStringLiteral("PRAGMA integrity_check")).toString(); }),
              QStringLiteral("ok"));
}
