// The attachment store's copies of contact attachments and gig media files. A copy killed at any
// moment of its naming, then the next start: the store holds no copy without a record, and every
// record's copy is there. The killed process is a forked child that the copy's step hook kills
// at the step under test; the next start is the program's own start-up. A start beside a running
// instance leaves that instance's copies in flight alone; names as long as the file system
// takes are stored; one batch never mixes its files; and no file of the user's is removed at a
// start, whatever its name.

#include "config.h"
#include "controllers/attachment_store.h"
#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/errors.h"
#include "platform/instance_lock.h"
#include "support/endless_files.h"
#include "support/fixtures.h"
#include "support/small_disk.h"
#include "ui/gigs/gig_checklists.h"
#include "ui/prompter.h"
#include "ui/startup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace {

// The mark of a copy in flight in an earlier version's store, beside its final file.
const QString PENDING_MARK = QStringLiteral(".tarvello-pending-");

void write_file(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

/// Every file below the attachment store, by absolute path.
QStringList store_files()
{
    QStringList files;
    QDirIterator walk(config::ATTACHMENTS_DIR(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << QFileInfo(walk.next()).absoluteFilePath();
    files.sort();
    return files;
}

/// Every path a media or attachment record names.
QStringList recorded_files()
{
    QStringList files;
    database::db_session([&](database::Session& s) {
        for (const QVariantList& row :
             s.rows(QStringLiteral("SELECT filepath FROM gig_files UNION ALL SELECT filepath FROM contact_files")))
            files << row.value(0).toString();
    });
    files.sort();
    return files;
}

/// Adds a media record of `gig` that names `path` as it is given.
void record_media_file(qint64 gig, const QString& path)
{
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("INSERT INTO gig_files (gig_id, filename, filepath) VALUES (?, ?, ?)"),
               {gig, QFileInfo(path).fileName(), path});
    });
}

/// The path of a file in `gig`'s media folder, spelt with a doubled separator and a step back.
QString unclean_media_path(qint64 gig, const QString& name)
{
    return QDir(config::ATTACHMENTS_DIR()).filePath(QStringLiteral("gig_files//%1/../%1/").arg(gig) + name);
}

class InterruptedCopy : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        // The child must share this process's data folder: fork, not a fresh start.
        GTEST_FLAG_SET(death_test_style, "fast");
        DatabaseTest::SetUp();
        testing_support::empty_data();
        const qint64 profile = contact_controller::get_default_profile_id();
        contact = contact_controller::create_contact(profile, {{QStringLiteral("name"), QStringLiteral("Club")}}).id;
        gig = gig_controller::create_gig(profile, {{QStringLiteral("title"), QStringLiteral("Sommerfest")},
                                                   {QStringLiteral("date"), QDate(2027, 6, 1)}})
                  .gig.id;
        source = QDir::home().filePath(QStringLiteral("Bühnenplan.pdf"));
        write_file(source, QByteArray(300000, 'p'));
    }
    void TearDown() override
    {
        attachment_store::set_step_hook_for_tests({});
        DatabaseTest::TearDown();
    }

    /// Runs `copy` in a child process that kills itself when it reaches `step` for the
    /// `occurrence`th time (counted from 1: the file of a batch).
    static void killed_at(const QString& step, int occurrence, const std::function<void()>& copy)
    {
        database::close_all_connections(); // no connection is carried across the fork
        EXPECT_EXIT(
            {
                attachment_store::set_step_hook_for_tests([step, occurrence, seen = 0](const QString& reached) mutable {
                    if (reached == step && ++seen == occurrence)
                        std::raise(SIGKILL);
                });
                copy();
                std::_Exit(0); // the step never came
            },
            testing::KilledBySignal(SIGKILL), "")
            << step.toStdString() << " " << occurrence;
    }

    /// Every recorded copy of the test's source holds all of its bytes.
    static void expect_whole_copies(const QStringList& recorded)
    {
        for (const QString& path : recorded) {
            if (path.endsWith(QStringLiteral("Bühnenplan.pdf"))) {
                EXPECT_TRUE(testing_support::read_file(path) == QByteArray(300000, 'p')) << path.toStdString();
            }
        }
    }

    /// The program's start-up, as after the killed process.
    static void start_again()
    {
        database::close_all_connections();
        ASSERT_TRUE(ui::init_data_folder());
        std::unique_ptr<ui::Shell> shell = ui::start_shell();
        ASSERT_NE(shell, nullptr);
    }

    qint64 contact = 0;
    qint64 gig = 0;
    QString source;
    ui::ScriptedPrompter prompter;
};

TEST_F(InterruptedCopy, AfterAKillAtAnyMomentOfTheNamingTheNextStartLeavesNoCopyWithoutARecord)
{
    // A media file whose own name carries an earlier version's mark is a record's file like any
    // other, and so is a marked file elsewhere in the data folder or outside it: the start leaves
    // them alone.
    ui::gigs::MediaTab tab;
    tab.set_gig(gig);
    const QString marked_source = QDir::home().filePath(PENDING_MARK + QStringLiteral("setlist.txt"));
    write_file(marked_source, "vom Nutzer so benannt");
    prompter.open_files.push_back({marked_source});
    QTest::mouseClick(tab.add_button(), Qt::LeftButton);
    ASSERT_EQ(recorded_files().size(), 1);
    const QString outside_store = QDir(config::PDF_DIR()).filePath(PENDING_MARK + QStringLiteral("Rechnung.pdf"));
    write_file(outside_store, "kein Anhang");
    // What a copy killed half-way through its bytes leaves: the temporary file beside the copy
    // in flight, in the store's pending folder.
    write_file(attachment_store::pending_path(QDir(ui::gigs::gig_files_dir(gig)).filePath(QStringLiteral("Mix.wav"))) +
                   QStringLiteral(".Xy12Ab"),
               "halb");

    struct Kill {
        const char* step;
        int file;          ///< the file of the batch, from 1
        qsizetype records; ///< the records the kill leaves
    };
    struct Copy {
        const char* kind;
        std::function<void()> run;
        std::vector<Kill> kills;
    };
    const Copy copies[] = {
        {"contact attachment",
         [&] { contact_controller::attach_file(contact, source); },
         {{"copied", 1, 0}, {"recorded", 1, 1}, {"named", 1, 1}}},
        // Copied but not yet recorded, recorded but not yet named, named: each file of a batch.
        {"gig media batch",
         [&] {
             prompter.open_files.push_back({source, marked_source});
             QTest::mouseClick(tab.add_button(), Qt::LeftButton);
         },
         {{"copied", 1, 0},
          {"copied", 2, 0},
          {"recorded", 1, 1},
          {"named", 1, 1},
          {"recorded", 2, 2},
          {"named", 2, 2}}},
    };
    for (const Copy& copy : copies) {
        for (const Kill& kill : copy.kills) {
            SCOPED_TRACE(std::string(copy.kind) + " killed at " + kill.step + " of file " + std::to_string(kill.file));
            const qsizetype records_before = recorded_files().size();
            killed_at(QString::fromLatin1(kill.step), kill.file, copy.run);
            start_again();

            const QStringList recorded = recorded_files();
            EXPECT_EQ(store_files(), recorded) << "a copy without a record, or a record without its copy";
            // A kill before a file's record is stored loses its copy; one after it loses nothing.
            EXPECT_EQ(recorded.size(), records_before + kill.records);
            expect_whole_copies(recorded);
        }
    }
    EXPECT_TRUE(QFileInfo::exists(outside_store));
    EXPECT_TRUE(QFileInfo::exists(marked_source));
    EXPECT_TRUE(QFileInfo::exists(source));
}

// The second start of the case below: the program's start-up in a process of its own, on the
// data folder of the running instance that started it. Skipped in any other process.
TEST(SecondStart, OnTheDataFolderOfARunningInstance)
{
    const QByteArray home = qgetenv("TARVELLO_RUNNING_INSTANCE_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the second start of a running instance";
    qputenv("HOME", home);
    ui::ScriptedPrompter prompter;
    ASSERT_TRUE(ui::init_data_folder());
    // Started on a file system without working locks: there the guard does not hold.
    if (qEnvironmentVariableIsSet("FLOCK_SHIM")) {
        EXPECT_FALSE(platform::InstanceLock(config::DATA_DIR()).holds());
    }
    EXPECT_NE(ui::start_shell(), nullptr);
    // Nothing has gone wrong, with or without the guard: the start says nothing.
    for (const auto& call : prompter.calls)
        ADD_FAILURE() << call.kind.toStdString() << ": " << call.text.toStdString();
}

// Whatever happens to the files of the data folder meanwhile (an earlier version's lock file
// deleted, or replaced by a new one), the guard holds. A second start where the file system
// gives no working lock (every lock refused with "No locks available", or every lock granted
// and nothing locked) goes on and leaves the copies alone as well.
TEST_F(InterruptedCopy, AStartBesideARunningInstanceLeavesItsCopiesInFlightAlone)
{
    ui::gigs::MediaTab tab;
    tab.set_gig(gig);
    const QString second = QDir::home().filePath(QStringLiteral("Lichtplan.pdf"));
    write_file(second, QByteArray(1000, 'l'));
    const auto attach = [&] { EXPECT_NO_THROW(contact_controller::attach_file(contact, source)); };
    const auto add_media = [&] {
        const size_t errors = prompter.calls_of(QStringLiteral("critical")).size();
        prompter.open_files.push_back({source, second});
        QTest::mouseClick(tab.add_button(), Qt::LeftButton);
        EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), errors);
    };
    const QString lock_file = QDir(config::DATA_DIR()).filePath(QStringLiteral("tarvello.lock"));
    enum class LockFile { Kept, Deleted, Replaced };
    struct Case {
        const char* kind;
        qsizetype files;
        std::function<void()> run;
        const char* step; ///< the copy made but not recorded yet; recorded but not named yet
        LockFile lock_file;
        const char* locks = nullptr; ///< the second start's flock(): its own, or FLOCK_SHIM's
    };
    const Case cases[] = {
        {"contact attachment", 1, attach, "copied", LockFile::Kept},
        {"contact attachment", 1, attach, "recorded", LockFile::Kept},
        {"gig media batch", 2, add_media, "copied", LockFile::Kept},
        {"gig media batch", 2, add_media, "recorded", LockFile::Kept},
        {"contact attachment", 1, attach, "copied", LockFile::Deleted},
        {"gig media batch", 2, add_media, "recorded", LockFile::Replaced},
        {"contact attachment", 1, attach, "copied", LockFile::Kept, "enolck"},
        {"gig media batch", 2, add_media, "recorded", LockFile::Kept, "enolck"},
        {"contact attachment", 1, attach, "recorded", LockFile::Kept, "noop"},
        {"gig media batch", 2, add_media, "copied", LockFile::Kept, "noop"},
    };
    for (const Case& c : cases) {
        const QString step = QString::fromLatin1(c.step);
        SCOPED_TRACE(std::string(c.kind) + " halted at " + c.step + ", lock file " + std::to_string(int(c.lock_file)) +
                     ", locks " + (c.locks ? c.locks : "working"));
        QProcessEnvironment second_start = QProcessEnvironment::systemEnvironment();
        second_start.insert(QStringLiteral("TARVELLO_RUNNING_INSTANCE_HOME"), QDir::homePath());
        if (c.locks) {
            second_start.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TARVELLO_FLOCK_SHIM));
            second_start.insert(QStringLiteral("FLOCK_SHIM"), QString::fromLatin1(c.locks));
            // The sanitizers' runtime must come first among the libraries, unless told otherwise.
            QString sanitizer = second_start.value(QStringLiteral("ASAN_OPTIONS"));
            if (!sanitizer.isEmpty())
                sanitizer += QLatin1Char(':');
            second_start.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + QStringLiteral("verify_asan_link_order=0"));
        }
        const qsizetype records_before = recorded_files().size();
        {
            // This process is the running instance; while its copy halts at the step, the
            // program is started again in a process of its own and brought up completely.
            database::close_all_connections();
            ASSERT_TRUE(ui::init_data_folder());
            const std::unique_ptr<ui::Shell> running = ui::start_shell();
            ASSERT_NE(running, nullptr);
            bool started_beside = false;
            attachment_store::set_step_hook_for_tests([&](const QString& reached) {
                if (reached != step || started_beside)
                    return;
                started_beside = true;
                if (c.lock_file != LockFile::Kept)
                    QFile::remove(lock_file);
                if (c.lock_file == LockFile::Replaced)
                    write_file(lock_file, {});
                EXPECT_TRUE(testing_support::passes_in_child(
                    QStringLiteral("SecondStart.OnTheDataFolderOfARunningInstance"), second_start));
            });
            c.run();
            attachment_store::set_step_hook_for_tests({});
            EXPECT_TRUE(started_beside);
        }
        const QStringList recorded = recorded_files();
        EXPECT_EQ(store_files(), recorded) << "a copy without a record, or a record without its copy";
        EXPECT_EQ(recorded.size(), records_before + c.files);
        expect_whole_copies(recorded);
    }
}

TEST_F(InterruptedCopy, ANameAsLongAsTheFileSystemTakesIsStored)
{
    ui::gigs::MediaTab tab;
    tab.set_gig(gig);
    // A contact attachment's name is its source's name after 32 hex digits and "_".
    const int uuid_bytes = 33;
    for (const int final_bytes : {238, 249}) {
        for (const bool media : {false, true}) {
            SCOPED_TRACE((media ? "gig media file of " : "contact attachment of ") + std::to_string(final_bytes));
            const QString start = QStringLiteral("Bühnenplan-");
            const qsizetype fill = final_bytes - (media ? 0 : uuid_bytes) - start.toUtf8().size() - 4;
            const QString name = start + QString(fill, QLatin1Char('x')) + QStringLiteral(".pdf");
            const QString path = QDir::home().filePath(name);
            const QByteArray content = QByteArray::number(final_bytes) + (media ? "m" : "c");
            write_file(path, content);
            QString stored;
            if (media) {
                const size_t errors = prompter.calls_of(QStringLiteral("critical")).size();
                prompter.open_files.push_back({path});
                QTest::mouseClick(tab.add_button(), Qt::LeftButton);
                EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), errors);
                stored = QDir(ui::gigs::gig_files_dir(gig)).filePath(name);
            } else {
                try {
                    stored = contact_controller::attach_file(contact, path).filepath;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            }
            EXPECT_EQ(QFileInfo(stored).fileName().toUtf8().size(), final_bytes);
            EXPECT_TRUE(recorded_files().contains(stored));
            EXPECT_EQ(testing_support::read_file(stored), content);
        }
    }
    start_again();
    EXPECT_EQ(store_files(), recorded_files());
    EXPECT_EQ(recorded_files().size(), 4);
}

// A name that does not fit after its contact prefix, or after its "_1", is shortened before its
// extension: the whole batch is stored, each under a name the file system takes.
TEST_F(InterruptedCopy, ANameTooLongForItsPrefixOrMarkIsShortenedBeforeItsExtension)
{
    const auto named = [](int bytes) {
        const QString start = QStringLiteral("Bühnenplan-");
        return start + QString(bytes - start.toUtf8().size() - 4, QLatin1Char('x')) + QStringLiteral(".wav");
    };
    const QString longest = QDir::home().filePath(named(255));
    write_file(longest, "lang");
    ui::gigs::MediaTab tab;
    tab.set_gig(gig);
    prompter.open_files.push_back({longest});
    QTest::mouseClick(tab.add_button(), Qt::LeftButton);
    // The same name again, in a batch of four: it needs its "_1".
    QStringList batch{longest};
    for (const char* other : {"a.pdf", "b.pdf", "c.pdf"}) {
        batch << QDir::home().filePath(QString::fromLatin1(other));
        write_file(batch.back(), other);
    }
    prompter.open_files.push_back(batch);
    QTest::mouseClick(tab.add_button(), Qt::LeftButton);
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());

    std::vector<std::pair<QString, QString>> media;
    database::db_session([&](database::Session& s) {
        for (const QVariantList& row : s.rows(QStringLiteral("SELECT filename, filepath FROM gig_files ORDER BY id")))
            media.emplace_back(row.value(0).toString(), row.value(1).toString());
    });
    ASSERT_EQ(media.size(), 5u);
    const QString second = media[1].first;
    EXPECT_LE(second.toUtf8().size(), 255);
    EXPECT_TRUE(second.endsWith(QStringLiteral("xx_1.wav"))) << second.toStdString();
    EXPECT_TRUE(second.startsWith(QStringLiteral("Bühnenplan-x"))) << second.toStdString();
    EXPECT_EQ(testing_support::read_file(media[1].second), "lang");

    // A contact attachment's name is its source's after 33 bytes of prefix.
    const QString attached = QDir::home().filePath(named(240));
    write_file(attached, "kontakt");
    const models::ContactFile record = contact_controller::attach_file(contact, attached);
    EXPECT_EQ(record.filename, QFileInfo(attached).fileName()) << "the record keeps the user's own name";
    const QString stored = QFileInfo(record.filepath).fileName();
    EXPECT_LE(stored.toUtf8().size(), 255);
    EXPECT_TRUE(stored.endsWith(QStringLiteral("xx.wav"))) << stored.toStdString();
    EXPECT_EQ(testing_support::read_file(record.filepath), "kontakt");
    EXPECT_EQ(store_files(), recorded_files());
}

// Only a regular file is copied into the store: a FIFO (whose open would wait for a writer for
// ever), a link to a device that never ends and a socket (which cannot be opened at all) are
// refused at once, with the text the contact import gives, in the user's language.
TEST_F(InterruptedCopy, SpecialFilesAreRefusedAtOnce)
{
    const QString fifo = QDir::home().filePath(QStringLiteral("Mitschnitt.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString endless = QDir::home().filePath(QStringLiteral("Rauschen.wav"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), endless));
    const QString socket_path = QDir::home().filePath(QStringLiteral("Stream.wav"));
    const testing_support::BoundSocket socket(socket_path);
    ASSERT_TRUE(socket.made()) << socket_path.toStdString();
    ui::gigs::MediaTab tab;
    tab.set_gig(gig);
    for (const char* lang : {"de", "en"}) {
        const testing_support::InLanguage language{QString::fromLatin1(lang)};
        const QString reason = QLatin1String(lang) == QLatin1String("de")
                                   ? QStringLiteral("Das ist keine gewöhnliche Datei.")
                                   : QStringLiteral("That is not a regular file.");
        for (const QString& path : {fifo, endless, socket_path}) {
            SCOPED_TRACE(std::string(lang) + " " + path.toStdString());
            const QString expected = i18n::_("common_err_read_file", {{"path", path}, {"error", reason}});
            try {
                contact_controller::attach_file(contact, path);
                ADD_FAILURE() << "attached";
            } catch (const std::exception& e) {
                EXPECT_EQ(i18n::error_message(e), expected);
            }
            prompter.calls.clear();
            prompter.open_files.push_back({path});
            QTest::mouseClick(tab.add_button(), Qt::LeftButton);
            const auto boxes = prompter.calls_of(QStringLiteral("critical"));
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, expected);
        }
    }
    EXPECT_TRUE(recorded_files().isEmpty());
    EXPECT_TRUE(store_files().isEmpty());
}

// A copy the store cannot take (a full disk) is said of the user's own file, never of the
// store's folder of copies in flight. A gig's folder where a rename cannot give a copy its name
// is refused naming the folder, and nothing of the copy stays: one linked to another disk, or
// bind-mounted from elsewhere on the same disk (one device, another mount), before anything is
// copied; one that becomes another disk between the copy and its name at the rename, which
// never copies.
TEST_F(InterruptedCopy, AStoreThatCannotTakeACopySaysSoOfTheUsersFileOrItsFolder)
{
    ui::gigs::MediaTab tab;
    tab.set_gig(gig);
    const QString folder = ui::gigs::gig_files_dir(gig);
    const QString media_root = QDir(config::ATTACHMENTS_DIR()).filePath(QStringLiteral("gig_files"));
    const QString elsewhere = QDir::home().filePath(QStringLiteral("elsewhere"));
    enum class Place { LinkedToAnotherDisk, BindMounted, AnotherDiskAtItsName };
    const std::pair<Place, const char*> places[] = {
        {Place::LinkedToAnotherDisk, "linked to another disk"},
        {Place::BindMounted, "bind-mounted from elsewhere on the disk"},
        {Place::AnotherDiskAtItsName, "another disk by the time of the copy's name"},
    };
    for (const auto& [place, how] : places) {
        SCOPED_TRACE(std::string("the gig's folder ") + how);
        std::unique_ptr<testing_support::SmallDisk> disk;
        std::unique_ptr<testing_support::BindMount> bound;
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        switch (place) {
        case Place::LinkedToAnotherDisk:
            disk = std::make_unique<testing_support::SmallDisk>(elsewhere, 1024);
            SKIP_WITHOUT_SMALL_DISK(*disk);
            ASSERT_FALSE(QFileInfo::exists(media_root));
            ASSERT_TRUE(QFile::link(elsewhere, media_root));
            break;
        case Place::BindMounted:
            ASSERT_TRUE(QDir().mkpath(folder));
            bound = std::make_unique<testing_support::BindMount>(elsewhere, folder);
            SKIP_WITHOUT_MOUNT(*bound);
            break;
        case Place::AnotherDiskAtItsName:
            attachment_store::set_step_hook_for_tests([&](const QString& step) {
                if (step == QLatin1String("recorded") && !disk)
                    disk = std::make_unique<testing_support::SmallDisk>(folder, 1024);
            });
            break;
        }
        for (const char* lang : {"de", "en"}) {
            const testing_support::InLanguage language{QString::fromLatin1(lang)};
            prompter.calls.clear();
            prompter.open_files.push_back({source});
            QTest::mouseClick(tab.add_button(), Qt::LeftButton);
            const auto boxes = prompter.calls_of(QStringLiteral("critical"));
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text,
                      i18n::_("common_err_store_other_disk", {{"path", QDir::toNativeSeparators(folder)}}));
        }
        ASSERT_TRUE((disk && disk->mounted()) || bound);
        EXPECT_TRUE(recorded_files().isEmpty());
        EXPECT_EQ(store_files(), QStringList()) << "a copy stayed in the store or reached the other place";
        QDirIterator on_elsewhere(elsewhere, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(on_elsewhere.hasNext()) << on_elsewhere.next().toStdString();
        attachment_store::set_step_hook_for_tests({});
        bound.reset();
        disk.reset();
        QFile::remove(media_root);
        ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    }

    // The store on a full disk of its own: the contact's and the gig's folders are there, their
    // next copies find no room.
    testing_support::SmallDisk full(config::ATTACHMENTS_DIR(), 1024);
    SKIP_WITHOUT_SMALL_DISK(full);
    const QString small = QDir::home().filePath(QStringLiteral("Notiz.txt"));
    write_file(small, "n");
    contact_controller::attach_file(contact, small);
    prompter.open_files.push_back({small});
    QTest::mouseClick(tab.add_button(), Qt::LeftButton);
    ASSERT_EQ(recorded_files().size(), 2);
    full.fill();
    for (const char* lang : {"de", "en"}) {
        const testing_support::InLanguage language{QString::fromLatin1(lang)};
        const QString expected = i18n::_("common_err_store_copy", {{"path", QDir::toNativeSeparators(source)},
                                                                   {"error", i18n::_("common_reason_no_space")}});
        try {
            contact_controller::attach_file(contact, source);
            ADD_FAILURE() << "attached";
        } catch (const std::exception& e) {
            EXPECT_EQ(i18n::error_message(e), expected);
        }
        prompter.calls.clear();
        prompter.open_files.push_back({source});
        QTest::mouseClick(tab.add_button(), Qt::LeftButton);
        const auto boxes = prompter.calls_of(QStringLiteral("critical"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, expected);
    }
    EXPECT_EQ(recorded_files().size(), 2);
}

TEST_F(InterruptedCopy, OneBatchStoresEachFileUnderItsOwnRecord)
{
    // A record whose file went missing names x.jpg by another spelling of its path.
    record_media_file(gig, unclean_media_path(gig, QStringLiteral("x.jpg")));
    // The order a file dialog sorts them in: the marked name first.
    const std::vector<std::pair<QString, QString>> batch{
        {PENDING_MARK + QStringLiteral("y.jpg"), PENDING_MARK + QStringLiteral("y.jpg")},
        {QStringLiteral("x.jpg"), QStringLiteral("x_1.jpg")},
        {QStringLiteral("y.jpg"), QStringLiteral("y.jpg")},
    };
    QStringList sources;
    for (const auto& [name, stored_name] : batch) {
        sources << QDir::home().filePath(QStringLiteral("Auswahl/") + name);
        write_file(sources.back(), name.toUtf8());
    }
    ui::gigs::MediaTab tab;
    tab.set_gig(gig);
    prompter.open_files.push_back(sources);
    QTest::mouseClick(tab.add_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 0U);
    start_again();

    std::vector<std::pair<QString, QString>> stored;
    database::db_session([&](database::Session& s) {
        for (const QVariantList& row : s.rows(QStringLiteral("SELECT filename, filepath FROM gig_files ORDER BY id")))
            stored.emplace_back(row.value(0).toString(), row.value(1).toString());
    });
    ASSERT_EQ(stored.size(), batch.size() + 1);
    for (size_t i = 0; i < batch.size(); ++i) {
        const auto& [name, stored_name] = batch[i];
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(stored[i + 1].first, stored_name);
        EXPECT_EQ(stored[i + 1].second, QDir(ui::gigs::gig_files_dir(gig)).filePath(stored_name));
        EXPECT_EQ(testing_support::read_file(stored[i + 1].second), name.toUtf8());
    }
}

// A file that another program puts under a copy's final name between its record and its
// naming: the copy never replaces it, and its record goes again at once (left to the next start,
// that file would become the record's). The files of the batch stored before stay.
TEST_F(InterruptedCopy, AFileThatTookTheFinalNameMeanwhileStaysAndTheCopyIsNotRecorded)
{
    // At the second file's naming (the contact's only file), a file takes its final name.
    const auto take_name_at = [](int occurrence) {
        attachment_store::set_step_hook_for_tests([occurrence, seen = 0](const QString& step) mutable {
            if (step != QLatin1String("recorded") || ++seen != occurrence)
                return;
            const QString pending_root = QDir(config::ATTACHMENTS_DIR()).filePath(attachment_store::PENDING_FOLDER);
            QDirIterator walk(pending_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (walk.hasNext()) {
                const QString copy = walk.next();
                const QString final_path =
                    QDir(config::ATTACHMENTS_DIR()).filePath(QDir(pending_root).relativeFilePath(copy));
                if (!QFileInfo::exists(final_path))
                    write_file(final_path, "schon da");
            }
        });
    };
    const auto user_files = [] {
        QStringList found;
        for (const QString& path : store_files())
            if (testing_support::read_file(path) == "schon da")
                found << path;
        return found;
    };

    take_name_at(1);
    EXPECT_THROW(contact_controller::attach_file(contact, source), platform::FileError);
    EXPECT_TRUE(recorded_files().isEmpty());
    EXPECT_EQ(store_files(), user_files());
    ASSERT_EQ(user_files().size(), 1);

    const QString second = QDir::home().filePath(QStringLiteral("Rider.pdf"));
    write_file(second, "rider");
    ui::gigs::MediaTab tab;
    tab.set_gig(gig);
    take_name_at(2);
    prompter.open_files.push_back({source, second});
    QTest::mouseClick(tab.add_button(), Qt::LeftButton);
    EXPECT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1U);
    const QString first_stored = QDir(ui::gigs::gig_files_dir(gig)).filePath(QStringLiteral("Bühnenplan.pdf"));
    const QString second_path = QDir(ui::gigs::gig_files_dir(gig)).filePath(QStringLiteral("Rider.pdf"));
    EXPECT_EQ(recorded_files(), QStringList{first_stored});
    EXPECT_EQ(testing_support::read_file(second_path), "schon da");
    QStringList expected = user_files() << first_stored;
    expected.sort();
    EXPECT_EQ(store_files(), expected);
}

TEST_F(InterruptedCopy, AStartRemovesNoFileOfTheUsersAndFinishesEveryRecordedCopy)
{
    const QDir store(config::ATTACHMENTS_DIR());
    const QDir folder(ui::gigs::gig_files_dir(gig));
    struct Placed {
        QString path;
        QByteArray content;
        QString recorded_as; ///< the path a record names, empty for none
        QString found_at;    ///< where the content is after a start, empty when it is gone
    };
    const auto place_and_start = [&](const std::vector<Placed>& files) {
        for (const Placed& file : files) {
            write_file(file.path, file.content);
            if (!file.recorded_as.isEmpty())
                record_media_file(gig, file.recorded_as);
        }
        start_again();
    };
    const auto expect_after_start = [&](const std::vector<Placed>& files) {
        for (const Placed& file : files) {
            SCOPED_TRACE(file.path.toStdString());
            if (file.found_at.isEmpty()) {
                EXPECT_FALSE(QFileInfo::exists(file.path));
                continue;
            }
            EXPECT_EQ(testing_support::read_file(file.found_at), file.content);
            if (file.found_at != file.path) {
                EXPECT_FALSE(QFileInfo::exists(file.path));
            }
        }
    };

    // A store as an earlier version left it, its copies in flight beside their final files.
    const QString notes = store.filePath(PENDING_MARK + QStringLiteral("meine-notizen.txt"));
    const QString recorded_by_unclean_path = folder.filePath(PENDING_MARK + QStringLiteral("z.jpg"));
    const QString killed_after_its_record = folder.filePath(PENDING_MARK + QStringLiteral("w.jpg"));
    const QString without_record = folder.filePath(PENDING_MARK + QStringLiteral("v.jpg"));
    const std::vector<Placed> earlier{
        {notes, "Notizen", {}, notes},
        {recorded_by_unclean_path, "z", unclean_media_path(gig, PENDING_MARK + QStringLiteral("z.jpg")),
         recorded_by_unclean_path},
        {killed_after_its_record, "w", folder.filePath(QStringLiteral("w.jpg")),
         folder.filePath(QStringLiteral("w.jpg"))},
        {without_record, "v", {}, without_record},
    };
    place_and_start(earlier);
    expect_after_start(earlier);

    // The store's own pending folder, as a killed process leaves it.
    const QString in_flight_recorded = attachment_store::pending_path(folder.filePath(QStringLiteral("u.jpg")));
    const QString in_flight_unrecorded =
        attachment_store::pending_path(store.filePath(QStringLiteral("contacts/%1/0123_Rider.pdf").arg(contact)));
    const std::vector<Placed> pending{
        {in_flight_recorded, "u", unclean_media_path(gig, QStringLiteral("u.jpg")),
         folder.filePath(QStringLiteral("u.jpg"))},
        {in_flight_unrecorded, "ohne Eintrag", {}, {}},
    };
    place_and_start(pending);
    expect_after_start(pending);
    expect_after_start(earlier);
}

} // namespace
