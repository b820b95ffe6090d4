// What the program writes: a full disk never turns a good file into an empty one (every writer
// fails with the file system's reason and leaves the old file as it was), everything created in
// the data folder is the user's alone, and the file errors of the lower layers reach the user in
// the user's language.

#include "config.h"
#include "controllers/contact_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/errors.h"
#include "platform/free_space.h"
#include "platform/owner_only.h"
#include "platform/save_file.h"
#include "platform/zip_archive.h"
#include "services/backup_service.h"
#include "services/pdf_frame.h"
#include "support/fixtures.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/stat.h>

using testing_support::read_file;
using testing_support::SmallDisk;

namespace {

// The C library's text for ENOSPC in the local encoding. Every full-disk error must contain it.
const QString NO_SPACE = QString::fromLocal8Bit(std::strerror(ENOSPC));

// Writes the bytes, making the parent folders first. An ASSERT failing in here ends only this
// helper, so the test runs on with the failure recorded.
void put_file(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Permission bits of path. If stat fails, it gives 07777, which no expected 0600 or 0700 matches.
unsigned mode_of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 07777;
    return info.st_mode & 0777;
}

/// Every entry of a folder, hidden ones included (a left-over temporary file would be one).
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes a one-paragraph PDF through pdf_frame. It is used inside the data folder and at a path
// the user chose.
void write_pdf(const QString& path)
{
    pdf_frame::Document document(pdf_frame::Margins{});
    document.add(pdf_frame::Paragraph{QStringLiteral("Technischer Rider"), pdf_frame::Style{}});
    document.write(path);
}

/// The data folder on a small file system of its own, with the tables created.
class FullDiskTest : public ::testing::Test {
  protected:
    // The small file system is mounted over the data folder's path before config and database
    // init, so the tables and every later write land on it. The test is skipped where no such disk
    // can be made.
    void SetUp() override
    {
        disk = std::make_unique<SmallDisk>(QDir::homePath() + QStringLiteral("/.local/share/Tarvello"));
        SKIP_WITHOUT_SMALL_DISK(*disk);
        config::init();
        database::init_db();
    }
    // Connections are closed before the small disk is released, so no database file is open on it.
    void TearDown() override
    {
        database::close_all_connections();
        disk.reset();
    }

    std::unique_ptr<SmallDisk> disk;
};

// Resets the language after each test, so one saved by a test does not carry into the next.
class WrittenFilesTest : public testing_support::DatabaseTest {
  protected:
    void TearDown() override
    {
        i18n::reset();
        DatabaseTest::TearDown();
    }
};

} // namespace

TEST_F(FullDiskTest, EveryWriterFailsWithTheFileSystemsReasonAndLeavesTheOldFile)
{
    const QString data = config::DATA_DIR();
    struct Writer {
        const char* name;
        QString target;
        std::function<void()> write;
    };
    // Written before the disk is filled. The archive, the encrypted file and the copy read from
    // it.
    const QString source = QDir(data).filePath(QStringLiteral("quelle.txt"));
    put_file(source, "neuer Inhalt");
    const std::vector<Writer> writers{
        {"a file the program saves", QDir(data).filePath(QStringLiteral("kontakte.csv")),
         [&] { platform::save_file(QDir(data).filePath(QStringLiteral("kontakte.csv")), "Name;Ort\r\nNeu;Köln\r\n"); }},
        {"a PDF", QDir(config::PDF_DIR()).filePath(QStringLiteral("rider.pdf")),
         [&] { write_pdf(QDir(config::PDF_DIR()).filePath(QStringLiteral("rider.pdf"))); }},
        {"an empty archive", QDir(data).filePath(QStringLiteral("leer.zip")),
         [&] { platform::ZipWriter(QDir(data).filePath(QStringLiteral("leer.zip"))).close(); }},
        {"an archive", QDir(data).filePath(QStringLiteral("voll.zip")),
         [&] {
             platform::ZipWriter writer(QDir(data).filePath(QStringLiteral("voll.zip")));
             writer.add_file(QStringLiteral("quelle.txt"), source);
             writer.close();
         }},
        {"an encrypted file", source + QStringLiteral(".enc"),
         [&] { backup_service::encrypt_file(source, QStringLiteral("geheim")); }},
        {"a copy", QDir(data).filePath(QStringLiteral("kopie.txt")),
         [&] {
             platform::copy_file(source, QDir(data).filePath(QStringLiteral("kopie.txt")), platform::Access::OwnerOnly);
         }},
    };
    // Each target holds this content before the disk fills. Every failed writer must leave it byte
    // for byte.
    const QByteArray old_bytes = "the good old content";
    for (const Writer& writer : writers)
        put_file(writer.target, old_bytes);
    disk->fill();
    // The listing is taken after the fill, so any temporary file a writer leaves behind shows as a
    // difference.
    const QStringList before = entries(data);

    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        try {
            writer.write();
            // A writer that returns on a full disk has claimed success, which counts as a failure.
            ADD_FAILURE() << "reported written";
        } catch (const platform::FileError& e) {
            EXPECT_TRUE(e.reason().contains(NO_SPACE)) << e.what();
            // The error names the target's file, not some temporary name.
            EXPECT_TRUE(e.path().endsWith(QFileInfo(writer.target).fileName())) << e.what();
        }
        EXPECT_EQ(read_file(writer.target), old_bytes);
    }
    EXPECT_EQ(entries(data), before) << "no temporary file is left behind";
    // The PDF folder holds only the old rider.pdf.
    EXPECT_EQ(entries(config::PDF_DIR()), QStringList{QStringLiteral("rider.pdf")});
}

TEST_F(FullDiskTest, TheLanguageAttachmentsAndBackupsKeepWhatWasThere)
{
    // Written while there is room, so language.json holds content to compare against.
    i18n::save_lang(QStringLiteral("de"));
    const QString language_file = QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json"));
    const QByteArray language = read_file(language_file);
    ASSERT_FALSE(language.isEmpty());
    const qint64 contact = contact_controller::create_contact(contact_controller::get_default_profile_id(),
                                                              {{QStringLiteral("name"), QStringLiteral("Club")}})
                               .id;
    // The attachment source lies in home, outside the small disk, so reading it works and only the
    // copy into the data folder meets the full disk.
    const QString outside = QDir::home().filePath(QStringLiteral("Vertrag.pdf"));
    put_file(outside, QByteArray(3000, 'v'));
    const QStringList backups = entries(config::BACKUP_DIR());
    disk->fill();

    i18n::save_lang(QStringLiteral("en")); // a failed write is passed over: this run is English
    // The failed save is not reported, and the old file stays as it was.
    EXPECT_EQ(i18n::current(), QStringLiteral("en"));
    EXPECT_EQ(read_file(language_file), language);
    i18n::reset();

    try {
        contact_controller::attach_file(contact, outside);
        ADD_FAILURE() << "attached";
    } catch (const platform::FileError& e) {
        EXPECT_TRUE(e.reason().contains(NO_SPACE)) << e.what();
    }
    // A failed attachment leaves neither a file record nor a file in the contact's folder.
    EXPECT_TRUE(contact_controller::get_contact_files(contact).empty());
    EXPECT_EQ(entries(QDir(config::ATTACHMENTS_DIR()).filePath(QStringLiteral("contacts/%1").arg(contact))),
              QStringList{});

    // Room for the work folder and its lock, none for the database copy or an archive.
    disk->free(16 * 1024);
    // Both a plain and an encrypted backup must fail and leave the backup folder as it was.
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted backup" : "backup");
        try {
            backup_service::create_local_backup(encrypted, QStringLiteral("geheim"));
            ADD_FAILURE() << "backed up";
        } catch (const platform::FileError& e) {
            // The database copy meets the full disk first.
            EXPECT_TRUE(e.reason().contains(NO_SPACE) || e.reason().contains(QStringLiteral("disk is full")))
                << e.what();
            // Said as the common cause it is, whether SQLite or the file system met it.
            EXPECT_EQ(e.system_reason().code, platform::SystemReason::Code::NoSpace) << e.what();
            // The message shown to the user ends with the translated text for a full disk,
            // whichever layer reported it.
            EXPECT_TRUE(i18n::error_message(e).endsWith(i18n::_("common_reason_no_space"))) << e.what();
        }
        EXPECT_EQ(entries(config::BACKUP_DIR()), backups) << "no archive and no staging folder";
    }
}

TEST(FreeSpace, IsReadFromTheFileSystemThatHoldsThePath)
{
    // Created with 1024; the checks below expect 1024 * 1024 bytes free when empty and 0 once
    // filled.
    SmallDisk disk(QDir::home().filePath(QStringLiteral("klein")), 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    // A folder inside the disk reports the free space of the file system that holds it.
    const QString inside = QDir(disk.folder()).filePath(QStringLiteral("ordner"));
    ASSERT_TRUE(QDir().mkpath(inside));
    EXPECT_EQ(platform::free_space(inside), std::optional<quint64>(1024 * 1024));
    disk.fill();
    EXPECT_EQ(platform::free_space(inside), std::optional<quint64>(0));
    // A path that does not exist gives no value, rather than its parent's space.
    EXPECT_EQ(platform::free_space(QDir(disk.folder()).filePath(QStringLiteral("fehlt"))), std::nullopt);
}

/// The device `path` lies on; 0 when it cannot be read.
dev_t device_of(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}

// The rename that gives a copy its final name: it never replaces what is there, and where a
// rename cannot go (another file system, another mount of the same one) it fails rather than
// copy, which a kill could leave half-written under the final name.
TEST(RenameWithoutReplacing, NeverReplacesAndNeverCopies)
{
    const QString home = QDir::homePath();
    // /dev/shm is a second file system for the cross-file-system case. The test is skipped where
    // it is missing or on home's device.
    QTemporaryDir shared_memory(QStringLiteral("/dev/shm/tarvello-rename-XXXXXX"));
    if (!shared_memory.isValid() || device_of(shared_memory.path()) == device_of(home))
        GTEST_SKIP() << "no second file system beside " << home.toStdString() << " (/dev/shm)";
    const QString elsewhere = QDir(home).filePath(QStringLiteral("elsewhere"));
    const QString bound_folder = QDir(home).filePath(QStringLiteral("bound"));
    ASSERT_TRUE(QDir().mkpath(elsewhere) && QDir().mkpath(bound_folder));
    // Bind-mounts elsewhere onto bound_folder: the same device seen through another mount.
    const testing_support::BindMount bound(elsewhere, bound_folder);
    SKIP_WITHOUT_MOUNT(bound);
    EXPECT_TRUE(platform::same_mount(home, elsewhere));
    EXPECT_FALSE(platform::same_mount(home, bound_folder)) << "one device, another mount";
    EXPECT_FALSE(platform::same_mount(home, shared_memory.path()));

    using Code = platform::SystemReason::Code;
    struct Case {
        const char* name;
        QString from, to;
        Code code;
    };
    const QString taken = QDir(home).filePath(QStringLiteral("Rider.pdf"));
    put_file(taken, "schon da");
    // An existing target must give AlreadyExists. Both a move to another file system and one
    // through the bind mount must give OtherDisk.
    const Case cases[] = {
        {"onto a file that is there", QDir(home).filePath(QStringLiteral("copy-1")), taken, Code::AlreadyExists},
        {"to another file system", QDir(shared_memory.path()).filePath(QStringLiteral("copy-2")),
         QDir(home).filePath(QStringLiteral("Mitschnitt.wav")), Code::OtherDisk},
        {"into another mount of the same file system", QDir(home).filePath(QStringLiteral("copy-3")),
         QDir(bound_folder).filePath(QStringLiteral("Mitschnitt.wav")), Code::OtherDisk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target's state before the attempt. After the failure it must be unchanged.
        const bool target_there = QFileInfo::exists(c.to);
        const QByteArray target_before = read_file(c.to);
        // Each case writes a fresh 300000-byte source, which must survive the failed rename whole.
        put_file(c.from, QByteArray(300000, 'c'));
        try {
            platform::rename_without_replacing(c.from, c.to);
            ADD_FAILURE() << "renamed";
        } catch (const platform::FileError& e) {
            EXPECT_EQ(e.system_reason().code, c.code) << e.what();
        }
        EXPECT_EQ(read_file(c.from), QByteArray(300000, 'c')) << "the source stays whole";
        EXPECT_EQ(QFileInfo::exists(c.to), target_there) << "nothing was copied there";
        EXPECT_EQ(read_file(c.to), target_before);
    }
    // Nothing reached elsewhere through the bind mount.
    EXPECT_TRUE(entries(elsewhere).isEmpty());
}

TEST_F(WrittenFilesTest, EverythingMadeInTheDataFolderIsOwnerOnly)
{
    const QString language_file = QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json"));
    // A group- and world-readable language file. Saving a language must leave it 0600 all the
    // same.
    put_file(language_file, "{\"lang\": \"de\"}");
    ASSERT_TRUE(QFile::setPermissions(language_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadGroup | QFileDevice::ReadOther));
    i18n::save_lang(QStringLiteral("en"));

    const QString pdf = QDir(config::PDF_DIR()).filePath(QStringLiteral("unterordner/rider.pdf"));
    write_pdf(pdf);

    // The source is 0644, yet the attached copy must come out 0600.
    const QString outside = QDir::home().filePath(QStringLiteral("Vertrag.pdf"));
    put_file(outside, "Vertrag");
    ASSERT_TRUE(QFile::setPermissions(outside, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const qint64 contact = contact_controller::create_contact(contact_controller::get_default_profile_id(),
                                                              {{QStringLiteral("name"), QStringLiteral("Club")}})
                               .id;
    const QString copy = contact_controller::attach_file(contact, outside).filepath;

    for (const QString& file : {language_file, pdf, copy})
        EXPECT_EQ(mode_of(file), 0600u) << file.toStdString();
    // The subfolder made for the PDF, the contact's attachment folder and the contacts folder must
    // each be 0700.
    for (const QString& folder : {QFileInfo(pdf).absolutePath(), QFileInfo(copy).absolutePath(),
                                  QDir(config::ATTACHMENTS_DIR()).filePath(QStringLiteral("contacts"))})
        EXPECT_EQ(mode_of(folder), 0700u) << folder.toStdString();

    // A document saved where the user chose, outside the data folder, keeps the usual mode.
    const QString chosen = QDir::home().filePath(QStringLiteral("export/rider.pdf"));
    write_pdf(chosen);
    // The umask is read by setting it and restoring it at once. With 022, the expected mode is
    // 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(chosen), 0666u & ~unsigned(mask));
}

TEST_F(WrittenFilesTest, TheFileErrorsOfTheLowerLayersSpeakTheUsersLanguage)
{
    // A file where a folder belongs: every write below it fails, for root too.
    const QString blocker = QDir::home().filePath(QStringLiteral("datei"));
    put_file(blocker, "kein Ordner");
    const QString below = blocker + QStringLiteral("/ziel");
    const QString existing = QDir::home().filePath(QStringLiteral("schon-da.db"));
    put_file(existing, "belegt");
    // The system's text for "not a directory", which every case meets below the blocker.
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));

    struct Case {
        const char* name;
        std::function<void()> provoke;
        QString english, german;
    };
    const QString shown = QDir::toNativeSeparators(below);
    // Each kind of failure has its own opening. Copying fails on reading the missing source. The
    // folder case names the blocker, not the path below it. The database copy fails on a target
    // that exists.
    const std::vector<Case> cases{
        {"save_file", [&] { platform::save_file(below, "x"); }, QStringLiteral("Cannot write “%1”: ").arg(shown),
         QStringLiteral("„%1“ kann nicht geschrieben werden: ").arg(shown)},
        {"copy", [&] { platform::copy_file(below, existing, platform::Access::OwnerOnly); },
         QStringLiteral("Cannot read “%1”: ").arg(shown),
         QStringLiteral("„%1“ kann nicht gelesen werden: ").arg(shown)},
        {"folder", [&] { platform::make_private_path(QDir::homePath(), below); },
         QStringLiteral("Cannot create the folder “%1”: ").arg(QDir::toNativeSeparators(blocker)),
         QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: ").arg(QDir::toNativeSeparators(blocker))},
        {"archive", [&] { platform::ZipWriter(below).close(); },
         QStringLiteral("Cannot write the archive “%1”: ").arg(shown),
         QStringLiteral("Das Archiv „%1“ kann nicht geschrieben werden: ").arg(shown)},
        {"database copy", [&] { database::backup_database_to(existing); },
         QStringLiteral("Cannot create the database copy “%1”: ").arg(QDir::toNativeSeparators(existing)),
         QStringLiteral("Die Datenbankkopie „%1“ kann nicht angelegt werden: ")
             .arg(QDir::toNativeSeparators(existing))},
    };
    // The language is saved before each round, so each error text is built in that language.
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("de")}) {
        i18n::save_lang(lang);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + lang.toStdString());
            try {
                c.provoke();
                ADD_FAILURE() << "no error";
            } catch (const std::exception& e) {
                const QString text = platform::error_text(e);
                EXPECT_TRUE(text.startsWith(lang == QLatin1String("en") ? c.english : c.german)) << text.toStdString();
                // Some reason must follow the opening. It is measured against the English opening
                // in both languages.
                EXPECT_GT(text.size(), c.english.size() - 2) << "the file system's reason follows";
                // A text that carries the error on, as the error boxes do, carries it translated.
                EXPECT_TRUE(i18n::_("set_logo_error", {{"error", e}}).contains(text));
            }
        }
    }
    // A common cause is said in the user's words, any other as the system gives it.
    EXPECT_TRUE(platform::error_text(platform::FileError(platform::FileError::Kind::WriteFile, below, reason))
                    .endsWith(i18n::_("common_reason_not_a_folder")));
    // A reason with no common wording passes through as the system gives it.
    const QString unlisted = QStringLiteral("Stale file handle");
    EXPECT_TRUE(platform::error_text(platform::FileError(platform::FileError::Kind::WriteFile, below, unlisted))
                    .endsWith(unlisted));
}
