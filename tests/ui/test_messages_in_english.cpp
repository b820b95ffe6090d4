// Messages of the lower layers in the user's language: with English switched on, each kind of
// failure is provoked once where it really happens, and its box or result reads English. The
// table of failures at the end provokes each in both languages and reads every word of it.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/setlist_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/errors.h"
#include "platform/zip_archive.h"
#include "services/backup_service.h"
#include "services/email_service.h"
#include "services/export_service.h"
#include "services/pdf_frame.h"
#include "services/pdf_service.h"
#include "support/fixtures.h"
#include "support/no_network.h"
#include "support/small_disk.h"
#include "support/smtp_peer.h"
#include "support/unprivileged_user.h"
#include "ui/gigs/gig_checklists.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/prompter.h"
#include "ui/startup.h"
#include "ui/widgets/file_opener.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QSaveFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hands a Latin-1 key and a value to settings_controller::set_setting, so the SMTP settings below
// can be written with plain string keys.
void set(const char* key, const QString& value)
{
    settings_controller::set_setting(QString::fromLatin1(key), value);
}

// Runs each test on the database of DatabaseTest with English saved as the language; the prompter
// member records every box the code under test would show, and the tests read those records back.
class MessagesInEnglish : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Saved before the test body runs, so every message raised during the test is worded in
        // English.
        i18n::save_lang(QStringLiteral("en"));
    }
    void TearDown() override
    {
        // Clears the CA file and timeout that email tests set through the test hooks, before the
        // database goes, so the next test starts from an empty CA file and a timeout of zero.
        email_service::set_ca_file_for_tests({});
        email_service::set_timeout_for_tests(0);
        DatabaseTest::TearDown();
    }

    /// The text of the one critical box that `action` shows through guarded().
    QString guarded_box(const std::function<void()>& action)
    {
        // Counts the critical boxes already recorded, so a box left from an earlier step of the
        // same test is not taken for this action's box.
        const std::size_t before = prompter.calls_of(QStringLiteral("critical")).size();
        // guarded() is expected to run the action, catch what it throws and show exactly one
        // critical box through the prompter.
        ui::guarded(nullptr, action);
        const auto boxes = prompter.calls_of(QStringLiteral("critical"));
        // Exactly one new box must appear. When no box exists at all, an empty string is returned
        // instead of reading past an empty list.
        EXPECT_EQ(boxes.size(), before + 1);
        return boxes.empty() ? QString() : boxes.back().text;
    }

    // Records the calls made to it as boxes; its open_files queue supplies the answers to file
    // dialogs, as used when the gig's add button is clicked.
    ui::ScriptedPrompter prompter;
};

} // namespace

// std::bad_alloc must map to the memory-shortage text, and a thrown value that is no exception at
// all (the int 42) must map to the generic unknown-error text.
TEST_F(MessagesInEnglish, MemoryShortageAndUnknownFailuresInBoxes)
{
    EXPECT_EQ(guarded_box([] { throw std::bad_alloc(); }),
              QStringLiteral("Not enough memory for this step. Please close other programs and try again."));
    // Passing the exception itself as the {error} value must give the same sentence as passing the
    // translated out-of-memory text, and the raw type name must never reach the user.
    EXPECT_EQ(guarded_box([] { throw 42; }), QStringLiteral("Unknown error"));
    // An error filled into a message as {error} is worded the same way.
    EXPECT_EQ(i18n::_("set_logo_error", {{"error", std::bad_alloc()}}),
              i18n::_("set_logo_error", {{"error", i18n::_("common_out_of_memory")}}));
    EXPECT_FALSE(i18n::_("set_logo_error", {{"error", std::bad_alloc()}}).contains(QStringLiteral("bad_alloc")));
}

TEST_F(MessagesInEnglish, TheOpenerThatCannotStart)
{
    // The opener is started by name through PATH, and only on Linux is that opener xdg-open.
    if (config::current_platform() != config::Platform::Linux)
        GTEST_SKIP() << "xdg-open is the Linux opener";
    QTemporaryDir empty;
    const QByteArray old_path = qgetenv("PATH");
    // PATH points at an empty temporary folder, so no program named xdg-open can be found and the
    // start fails.
    qputenv("PATH", empty.path().toLocal8Bit());
    const QString text = guarded_box([] { ui::_open_file(QStringLiteral("/tmp/Setlist_Warm-up.pdf")); });
    // PATH is put back before the expectation, so a failing check does not leave the rest of the
    // run without a usable PATH.
    qputenv("PATH", old_path);
    EXPECT_EQ(text, QStringLiteral("The file “/tmp/Setlist_Warm-up.pdf” could not be opened: “xdg-open” could "
                                   "not be started."));
}

TEST_F(MessagesInEnglish, AGigFolderThatCannotBeCreated)
{
    // The gig belongs to the default profile, so the panel built for that profile can load it.
    const qint64 profile = contact_controller::get_default_profile_id();
    const qint64 gig = gig_controller::create_gig(profile, {{QStringLiteral("title"), QStringLiteral("Club")},
                                                            {QStringLiteral("date"), QDate(2027, 1, 1)}})
                           .gig.id;
    // A file where the gigs' folder belongs.
    QDir().mkpath(config::ATTACHMENTS_DIR());
    // A plain file named gig_files takes the place where the gigs' folder must be created, so
    // creating the gig's own folder below it fails.
    QFile blocker(QDir(config::ATTACHMENTS_DIR()).filePath(QStringLiteral("gig_files")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A small file in the home folder that starts with the PDF marker, used as the file the user
    // picks to attach.
    const QString source = QDir::home().filePath(QStringLiteral("rider.pdf"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();

    ui::gigs::GigDetailPanel panel(profile);
    panel.load_gig(gig);
    // The next file dialog returns this path, so the click below adds the file without any real
    // dialog.
    prompter.open_files.push_back({source});
    QTest::mouseClick(panel.media()->add_button(), Qt::LeftButton);
    const auto boxes = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(boxes.size(), 1u);
    // The expected path is gig_files_dir(gig) with native separators, the same form the box shows
    // to the user.
    EXPECT_EQ(boxes[0].text, QStringLiteral("The folder “%1” for the gig’s files cannot be created.")
                                 .arg(QDir::toNativeSeparators(ui::gigs::gig_files_dir(gig))));
}

TEST_F(MessagesInEnglish, EmailRefusals)
{
    testing_support::SmtpPeer peer;
    // In the "noauth" mode the peer offers no login, which is the first refusal checked below.
    const QString problem = peer.start(QStringLiteral("noauth"));
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    // The peer's CA file makes its certificate trusted, so the TLS step succeeds and the failure
    // comes from the missing login.
    email_service::set_ca_file_for_tests(peer.ca_file());
    email_service::set_timeout_for_tests(3000);
    set("smtp_host", QStringLiteral("127.0.0.1"));
    set("smtp_port", QString::number(peer.port));
    set("smtp_user", QStringLiteral("dj@example.test"));
    set("smtp_use_tls", QStringLiteral("1"));
    const QString to = QStringLiteral("kunde@example.test");

    // send_email reports refusals as a pair of false and a text rather than by throwing.
    EXPECT_EQ(email_service::send_email(to, QStringLiteral("Test"), QStringLiteral("x")),
              (std::pair<bool, QString>{
                  false, QStringLiteral("The server offers no login. No email is sent without logging in; please "
                                        "check the server and port.")}));
    // A line break in the subject is refused before anything is sent.
    EXPECT_EQ(email_service::send_email(to, QStringLiteral("Two\nlines"), QStringLiteral("x")),
              (std::pair<bool, QString>{false, QStringLiteral("The email was not sent: recipient, copy, subject and "
                                                              "sender must not contain a line break.")}));
    const QString gone = QDir::home().filePath(QStringLiteral("gone.pdf"));
    // A missing attachment is refused, and the full path is appended after the colon.
    EXPECT_EQ(email_service::send_email(to, QStringLiteral("Test"), QStringLiteral("x"), gone),
              (std::pair<bool, QString>{false, QStringLiteral("The email was not sent: the attachment was not "
                                                              "found: ") +
                                                   gone}));
    // None of the three attempts may have delivered a message to the peer.
    EXPECT_FALSE(peer.received_any());

    set("smtp_port", QStringLiteral("58x"));
    try {
        email_service::send_email(to, QStringLiteral("Test"), QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const platform::ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The SMTP port “58x” is not a whole number."));
    }
}

TEST_F(MessagesInEnglish, ACounterBeyondItsBound)
{
    const qint64 profile = contact_controller::get_default_profile_id();
    database::db_session([&](database::Session& s) {
        // 2147483648 is one above 2147483647, the largest value a signed 32-bit integer can hold,
        // so the counter is just past its allowed range of 1 to 2147483647.
        s.exec(QStringLiteral("UPDATE profiles SET next_invoice_nr = 2147483648 WHERE id = ?"), {profile});
    });
    try {
        // The next number must not be handed out; the call must throw ValueError that names the
        // stored value and the allowed range.
        finance_controller::next_invoice_number(profile);
        ADD_FAILURE() << "no error";
    } catch (const platform::ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The invoice counter 2147483648 is too large: set it in the profile to "
                                              "a number from 1 to 2147483647."));
    }
}

// A plain test without the database fixture: it builds the data folder itself, so the broken
// database is the first one the start meets.
TEST(MessagesInEnglishAtStart, ADatabaseThatCannotBeOpened)
{
    ui::ScriptedPrompter prompter;
    ASSERT_TRUE(ui::init_data_folder());
    // The database file gets 300 copies of a 12-byte text line (3600 bytes), which is no SQLite
    // file, and language.json selects English.
    for (const auto& [path, content] : {std::pair{config::DB_PATH(), QByteArray("no database\n").repeated(300)},
                                        std::pair{QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json")),
                                                  QByteArray(R"({"lang": "en"})")}}) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so each
        // file is complete before the start reads it.
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        ASSERT_TRUE(file.commit());
    }
    // start_shell returns null when the start fails, after showing exactly one box.
    EXPECT_EQ(ui::start_shell(), nullptr);
    ASSERT_EQ(prompter.calls.size(), 1U);
    const QString prefix =
        QStringLiteral("The database %1 cannot be opened: ").arg(QDir::toNativeSeparators(config::DB_PATH()));
    // Only the prefix is compared, because the reason after the colon comes from the database
    // layer.
    EXPECT_TRUE(prompter.calls[0].text.startsWith(prefix)) << prompter.calls[0].text.toStdString();
    // Resets the language state so English does not carry over into later tests.
    i18n::reset();
}

// --- Every failure in the chosen language ------------------------------------------------------

namespace {

/// The message a user reads for what `action` raises; "no error" when it raises nothing.
QString message_of(const std::function<void()>& action)
{
    // Only std::exception and its subclasses are caught; anything else escapes and fails the test.
    try {
        action();
    } catch (const std::exception& e) {
        // i18n::error_message turns the exception into the text the user would read.
        return i18n::error_message(e);
    }
    // A fixed text rather than an empty one, so a failure that never happens shows up as a
    // readable mismatch in check().
    return QStringLiteral("no error");
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

void write_file(const QString& path, const QByteArray& bytes)
{
    // Opening for writing truncates any existing file; the data is flushed when the QFile is
    // destroyed at the end of the scope.
    QFile file(path);
    // An ASSERT in a void function only leaves this helper, not the calling test, so the test goes
    // on and fails later at its own checks.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

/// A loopback port on which nothing listens.
int closed_port()
{
    QTcpServer server;
    // Port 0 asks the system for a free port; after close() nothing listens on the port that was
    // returned.
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const int port = server.serverPort();
    server.close();
    return port;
}

/// A failure, and its text in German and in English.
struct Failure {
    // Printed next to a mismatch, so it is clear which failure broke.
    const char* name;
    // Run only inside check(), so the setup each lambda performs happens in the order the table
    // lists the failures.
    std::function<QString()> message;
    QString de, en;
};

// Runs each test once per language parameter; the expected texts pick German or English from that
// parameter.
class MessagesInTheUsersLanguage : public testing_support::DatabaseTest,
                                   public testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The parameter is the language code saved for this run.
        i18n::save_lang(QString::fromLatin1(GetParam()));
        // As at a start: the toolkit's own texts, its file errors included, speak the language.
        i18n::apply_toolkit_language();
        // A sender address is set up front, so mail attempts get as far as the server.
        settings_controller::set_setting(QStringLiteral("smtp_user"), QStringLiteral("dj@example.test"));
        // 3000 is the test timeout given to the email service for each attempt; the silent-server
        // case lowers it further.
        email_service::set_timeout_for_tests(3000);
    }
    void TearDown() override
    {
        email_service::set_ca_file_for_tests({});
        email_service::set_timeout_for_tests(0);
        // The toolkit's catalogue goes again (English has none): the next case starts without it.
        i18n::save_lang(QStringLiteral("en"));
        // Applied after English is saved, so the toolkit's catalogue is dropped again before the
        // next case.
        i18n::apply_toolkit_language();
        DatabaseTest::TearDown();
    }
    bool english() const { return QLatin1String(GetParam()) == QLatin1String("en"); }
    void check(const std::vector<Failure>& failures)
    {
        // The failures run in table order, so settings stored by one entry (server, CA file,
        // password) are still in place for the entries after it.
        for (const Failure& failure : failures)
            EXPECT_EQ(failure.message(), english() ? failure.en : failure.de) << failure.name;
    }
    QString home(const QString& name) const { return QDir::home().filePath(name); }
    /// The box of a start whose database cannot be opened for the reason said `de` or `en`.
    QString database_not_opened(const QString& de, const QString& en) const
    {
        // The path is shown with native separators, as in the box itself.
        const QString path = native(config::DB_PATH());
        // Builds the box text from the fixed prefix of the chosen language plus the reason in that
        // language.
        return english() ? QStringLiteral("The database %1 cannot be opened: ").arg(path) + en
                         : QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden: ").arg(path) + de;
    }

    /// The text of sending a test message to the server configured now.
    static QString mail_text()
    {
        // Only the text of the returned pair is kept; each case compares it with the expected
        // refusal.
        return email_service::send_email(QStringLiteral("kunde@example.test"), QStringLiteral("Test"),
                                         QStringLiteral("x"))
            .second;
    }
    /// Sets the data folder up and uses its database, then ends every connection, as when the
    /// program is closed.
    static void use_the_data_folder_once()
    {
        // Sets up the folder and the database and opens a connection, so the files a database in
        // use leaves behind exist.
        ASSERT_TRUE(ui::init_data_folder());
        database::init_db();
        contact_controller::get_default_profile_id();
        // Closes every connection, so the next start has to open the files again under whatever
        // the test has changed on the disk.
        database::dispose_engine();
    }
    static void set_server(const QString& host, int port)
    {
        // Both values are stored as settings; the port as its decimal text.
        settings_controller::set_setting(QStringLiteral("smtp_host"), host);
        settings_controller::set_setting(QStringLiteral("smtp_port"), QString::number(port));
    }
};

// Each test in this suite runs once in German and once in English.
INSTANTIATE_TEST_SUITE_P(BothLanguages, MessagesInTheUsersLanguage, testing::Values("de", "en"));

} // namespace

TEST_P(MessagesInTheUsersLanguage, FilesFoldersAndArchives)
{
    // A plain file stands where the PDF's folder must be created; the message must name this file,
    // not the deeper PDF path.
    const QString blocker = home(QStringLiteral("blocked"));
    write_file(blocker, "a file where a folder belongs");
    const QString pdf_folder = blocker + QStringLiteral("/pdfs");
    const QString logo = home(QStringLiteral("logo.png"));
    // 20 copies of a 16-byte text line (320 bytes): readable data, but no image format.
    write_file(logo, QByteArray("no image at all\n").repeated(20));
    const QString not_zip = home(QStringLiteral("notes.zip"));
    // 20 copies of an 18-byte line (360 bytes), named like a ZIP archive but not one.
    write_file(not_zip, QByteArray("no archive at all\n").repeated(20));
    // 300 'a's plus ".zip" makes a 304-character name, above the 255-byte name limit common on
    // Linux file systems.
    const QString long_name = home(QString(300, QLatin1Char('a')) + QStringLiteral(".zip"));
    // Never created, so it is missing when the archive tries to read it.
    const QString gone = home(QStringLiteral("gone.txt"));
    const QString not_a_folder_de =
        QStringLiteral("Dort oder auf dem Weg dorthin liegt eine Datei statt eines Ordners.");
    const QString not_a_folder_en = QStringLiteral("A file stands there, or on the way there, in place of a folder.");

    check({
        {"the PDF's folder",
         [&] { return message_of([&] { pdf_frame::Document({}).write(pdf_folder + QStringLiteral("/a.pdf")); }); },
         QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: ").arg(native(blocker)) + not_a_folder_de,
         QStringLiteral("Cannot create the folder “%1”: ").arg(native(blocker)) + not_a_folder_en},
        {"an unreadable logo",
         [&] {
             // The logo setting points at the non-image file before the logo is loaded.
             settings_controller::set_setting(QStringLiteral("pdf_logo_path"), logo);
             return message_of([] { pdf_service::_logo_image(2.0, QStringLiteral("LEFT")); });
         },
         QStringLiteral("Das Logo „%1“ konnte nicht gelesen werden: Die Datei ist kein Bild in einem lesbaren "
                        "Format.")
             .arg(native(logo)),
         QStringLiteral("The logo “%1” could not be read: The file is not an image in a readable format.")
             .arg(native(logo))},
        {"a restore of a file that is not a ZIP",
         [&] { return message_of([&] { backup_service::restore_backup(not_zip); }); },
         QStringLiteral("Das Backup-Archiv kann nicht gelesen werden: Die Datei ist kein ZIP-Archiv."),
         QStringLiteral("The backup archive cannot be read: The file is not a ZIP archive.")},
        {"a restore of a FIFO named as an encrypted backup",
         [&] {
             const QString fifo = home(QStringLiteral("Backup.zip.enc"));
             // A FIFO with mode 0600 carries the name of an encrypted backup; the restore must
             // report that it is not a regular file.
             EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             return message_of([&] { backup_service::restore_backup(fifo, QStringLiteral("pw")); });
         },
         QStringLiteral("„%1“ kann nicht gelesen werden: Das ist keine gewöhnliche Datei.")
             .arg(native(home(QStringLiteral("Backup.zip.enc")))),
         QStringLiteral("Cannot read “%1”: That is not a regular file.")
             .arg(native(home(QStringLiteral("Backup.zip.enc"))))},
        {"a restore of a name too long", [&] { return message_of([&] { backup_service::restore_backup(long_name); }); },
         QStringLiteral("Das Backup-Archiv kann nicht gelesen werden: Der Name ist zu lang für das Dateisystem."),
         QStringLiteral("The backup archive cannot be read: The name is too long for the file system.")},
        {"an archive's missing source",
         [&] {
             return message_of([&] {
                 // The writer is given a source that does not exist, so add_file must throw.
                 platform::ZipWriter writer(home(QStringLiteral("x.zip")));
                 writer.add_file(QStringLiteral("gone.txt"), gone);
             });
         },
         QStringLiteral("„%1“ kann nicht gelesen werden: Die Datei oder der Ordner existiert nicht.").arg(native(gone)),
         QStringLiteral("Cannot read “%1”: The file or folder does not exist.").arg(native(gone))},
        {"the backups' folder",
         [&] {
             // The backups' folder is removed and a plain file written in its place, so creating
             // the local backup cannot create that folder.
             QDir(config::BACKUP_DIR()).removeRecursively();
             write_file(config::BACKUP_DIR(), "a file where the backups belong");
             return message_of([] { backup_service::create_local_backup(); });
         },
         QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: ").arg(native(config::BACKUP_DIR())) +
             not_a_folder_de,
         QStringLiteral("Cannot create the folder “%1”: ").arg(native(config::BACKUP_DIR())) + not_a_folder_en},
    });
}

TEST_P(MessagesInTheUsersLanguage, RulesOfTheControllers)
{
    // Each item is 450,000,000,000 at 19 % tax, so its gross is 535,500,000,000; two such items
    // sum to 1,071,000,000,000, over the bound of 1,000,000,000,000.
    const QVariantMap half_a_trillion{{QStringLiteral("quantity"), 1.0},
                                      {QStringLiteral("unit_price"), 450'000'000'000.0},
                                      {QStringLiteral("tax_rate"), 19.0}};
    // A quantity of 2e12 is over the same bound on its own, so as the second item it is named as
    // Item 2.
    const QVariantMap too_many{{QStringLiteral("quantity"), 2e12}};
    const QString range_de =
        QStringLiteral(" liegt außerhalb des erlaubten Bereichs. Beträge, Mengen und Preise liegen "
                       "zwischen -1.000.000.000.000 und 1.000.000.000.000.");
    const QString range_en = QStringLiteral(" is out of range. Amounts, quantities and prices lie between "
                                            "-1,000,000,000,000 and 1,000,000,000,000.");
    check({
        {"a gig that is gone",
         [] {
             // Id 4242 does not exist in the fresh test database, so each of these updates must
             // report the missing row by id.
             return message_of([] { gig_controller::update_gig(4242, {{QStringLiteral("date"), QDate(2027, 1, 1)}}); });
         },
         QStringLiteral("Der Gig 4242 wurde nicht gefunden."), QStringLiteral("Gig 4242 was not found.")},
        {"an invoice that is gone",
         [] { return message_of([] { finance_controller::add_payment(4242, 10.0, QDate(2027, 1, 1), {}, {}); }); },
         QStringLiteral("Die Rechnung 4242 wurde nicht gefunden."), QStringLiteral("Invoice 4242 was not found.")},
        {"a setlist that is gone", [] { return message_of([] { setlist_controller::set_tracks(4242, {}); }); },
         QStringLiteral("Die Setlist 4242 wurde nicht gefunden."), QStringLiteral("Setlist 4242 was not found.")},
        {"a series beyond the calendar",
         [] {
             // A week after 9999-12-30 falls in year 10000, which the code must report as outside
             // the calendar.
             return message_of(
                 [] { gig_controller::_next_date(QDate(9999, 12, 30), models::RecurrenceInterval::WEEKLY, 1); });
         },
         QStringLiteral("Der nächste Termin der Serie liegt außerhalb des Kalenders."),
         QStringLiteral("The next date of the series lies outside the calendar.")},
        {"line items whose sum is too large",
         [&] { return message_of([&] {
                   // Each item is within the bound on its own; only the gross total is over it.
                   finance_controller::calc_totals({half_a_trillion, half_a_trillion});
               }); },
         QStringLiteral("Summe brutto: 1.071.000.000.000,00") + range_de,
         QStringLiteral("Gross total: 1.071.000.000.000,00") + range_en},
        {"a quantity too large",
         [&] { return message_of([&] {
                   // The quantity is checked per item, before any total, and the message names its
                   // position.
                   finance_controller::calc_totals({half_a_trillion, too_many});
               }); },
         QStringLiteral("Position 2, Menge: 2.000.000.000.000,00") + range_de,
         QStringLiteral("Item 2, Quantity: 2.000.000.000.000,00") + range_en},
    });
}

TEST_P(MessagesInTheUsersLanguage, MailFailures)
{
    testing_support::SmtpPeer peer;
    // "starttls" peer whose CA file is never handed to the email service, so its certificate is
    // not trusted in the case that uses it.
    const QString problem = peer.start(QStringLiteral("starttls"));
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    testing_support::SmtpPeer silent;
    // A peer that accepts connections but never answers, for the timeout case.
    const QString silent_problem = silent.start(QStringLiteral("silent"));
    ASSERT_TRUE(silent_problem.isEmpty()) << silent_problem.toStdString();
    testing_support::SmtpPeer closing;
    // A peer that closes the connection, for the dropped-connection case.
    const QString closing_problem = closing.start(QStringLiteral("closes"));
    ASSERT_TRUE(closing_problem.isEmpty()) << closing_problem.toStdString();
    // A mistyped copy address: the server takes the first recipient and refuses the second.
    testing_support::SmtpPeer refusing;
    const QString refusing_problem =
        refusing.start(QStringLiteral("starttls"), {QStringLiteral("--refuse"), QStringLiteral("kundee@example.test")});
    ASSERT_TRUE(refusing_problem.isEmpty()) << refusing_problem.toStdString();
    // Refusals after the login: of the sender, of the message as a whole, and a login the server
    // cannot check now.
    struct Refusal {
        // Option and reply passed to the peer's start, in that order.
        const char* option;
        const char* reply;
        // Started in the loop below, after the array has been built.
        testing_support::SmtpPeer peer;
    };
    Refusal refusals[] = {
        {"--refuse-sender", "dj@example.test", {}},
        {"--refuse-message", "552 5.3.4 Message size exceeds fixed limit", {}},
        {"--refuse-message", "554 5.7.1 Message rejected as spam", {}},
        {"--auth-reply", "454 4.7.0 Temporary authentication failure", {}},
    };
    for (Refusal& refusal : refusals) {
        const QString refusal_problem = refusal.peer.start(
            QStringLiteral("starttls"), {QString::fromLatin1(refusal.option), QString::fromLatin1(refusal.reply)});
        ASSERT_TRUE(refusal_problem.isEmpty()) << refusal_problem.toStdString();
    }
    // Points the settings at the given peer and trusts its certificate, then sends the test
    // message and returns its text.
    const auto refused_by = [&](Refusal& refusal) {
        set_server(QStringLiteral("127.0.0.1"), refusal.peer.port);
        email_service::set_ca_file_for_tests(refusal.peer.ca_file());
        return mail_text();
    };
    // Taken once, before the table runs, so the expected text and the attempt use the same port.
    const int closed = closed_port();

    check({
        {"a host that does not exist",
         [] {
             // The .invalid top-level name is reserved and never resolves, so the lookup must
             // fail.
             set_server(QStringLiteral("nohost.invalid"), 587);
             return mail_text();
         },
         QStringLiteral("Der Server „nohost.invalid“ wurde nicht gefunden. Bitte den Servernamen prüfen."),
         QStringLiteral("The server “nohost.invalid” was not found. Please check the server name.")},
        {"a port on which nothing listens",
         [&] {
             set_server(QStringLiteral("127.0.0.1"), closed);
             return mail_text();
         },
         QStringLiteral("Der Server 127.0.0.1 nimmt auf Port %1 keine Verbindung an. Bitte Server und Port prüfen.")
             .arg(closed),
         QStringLiteral("The server 127.0.0.1 accepts no connection on port %1. Please check the server and port.")
             .arg(closed)},
        {"a certificate of an authority not trusted",
         [&] {
             set_server(QStringLiteral("127.0.0.1"), peer.port);
             return mail_text();
         },
         QStringLiteral("Die verschlüsselte Verbindung zu 127.0.0.1 kam nicht zustande (TLS oder Zertifikat). Bitte "
                        "Server, Port und Verschlüsselung prüfen."),
         QStringLiteral("The encrypted connection to 127.0.0.1 could not be made (TLS or certificate). Please check "
                        "the server, port and encryption.")},
        {"a server that never answers",
         [&] {
             // Lowered to 1000 so the silent server makes the test wait less; this value stays in
             // force for the entries after it until TearDown.
             email_service::set_timeout_for_tests(1000);
             set_server(QStringLiteral("127.0.0.1"), silent.port);
             return mail_text();
         },
         QStringLiteral("Der Server 127.0.0.1:%1 hat nicht rechtzeitig geantwortet.").arg(silent.port),
         QStringLiteral("The server 127.0.0.1:%1 did not answer in time.").arg(silent.port)},
        {"a server that closes the connection",
         [&] {
             set_server(QStringLiteral("127.0.0.1"), closing.port);
             return mail_text();
         },
         QStringLiteral("Die E-Mail wurde nicht gesendet: Der Server 127.0.0.1:%1 hat die Verbindung beendet. Bitte "
                        "später noch einmal versuchen oder Server und Port prüfen.")
             .arg(closing.port),
         QStringLiteral("The email was not sent: the server 127.0.0.1:%1 closed the connection. Please try again "
                        "later or check the server and port.")
             .arg(closing.port)},
        {"a recipient the server refuses",
         [&] {
             set_server(QStringLiteral("127.0.0.1"), refusing.port);
             // Trusting the peer's CA lets TLS succeed, so the refusal comes at the recipient
             // step.
             email_service::set_ca_file_for_tests(refusing.ca_file());
             // The password as a row of an earlier version: there is no credential store here.
             database::db_session([](database::Session& session) {
                 session.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('smtp_password', ?)"),
                              {QStringLiteral("geheim-Passwort-42")});
             });
             // The fifth argument is the copy address, the one the peer refuses; the fourth, the
             // attachment, is left empty.
             return email_service::send_email(QStringLiteral("kunde@example.test"), QStringLiteral("Test"),
                                              QStringLiteral("x"), {}, QStringLiteral("kundee@example.test"))
                 .second;
         },
         QStringLiteral("Die E-Mail wurde nicht gesendet: Der Server hat den Empfänger „kundee@example.test“ "
                        "abgelehnt. Bitte die Adresse prüfen."),
         QStringLiteral("The email was not sent: the server refused the recipient “kundee@example.test”. Please "
                        "check the address.")},
        {"a sender the server refuses", [&] { return refused_by(refusals[0]); },
         QStringLiteral("Die E-Mail wurde nicht gesendet: Der Server hat den Absender „dj@example.test“ abgelehnt. "
                        "Bitte die Absenderadresse in den E-Mail-Einstellungen prüfen."),
         QStringLiteral("The email was not sent: the server refused the sender “dj@example.test”. Please check the "
                        "sender address in the email settings.")},
        {"a message too large for the server", [&] { return refused_by(refusals[1]); },
         QStringLiteral("Die E-Mail wurde nicht gesendet: Sie ist dem Server zu groß. Bitte einen kleineren Anhang "
                        "wählen oder den Anbieter nach der Größengrenze fragen."),
         QStringLiteral("The email was not sent: it is too large for the server. Please choose a smaller attachment "
                        "or ask the provider for its size limit.")},
        {"a message the server refuses", [&] { return refused_by(refusals[2]); },
         QStringLiteral("Die E-Mail wurde nicht gesendet: Der Server hat die Nachricht abgelehnt. Antwort des "
                        "Servers: 554 5.7.1 Message rejected as spam"),
         QStringLiteral("The email was not sent: the server refused the message. The server’s answer: 554 5.7.1 "
                        "Message rejected as spam")},
        {"a login the server cannot check now", [&] { return refused_by(refusals[3]); },
         QStringLiteral("Der Server kann die Anmeldung gerade nicht prüfen (vorübergehender Fehler des Servers). "
                        "Bitte später noch einmal versuchen."),
         QStringLiteral("The server cannot check the login right now (a temporary failure of the server). Please "
                        "try again later.")},
    });
    // None of the refusing peers may have received a message.
    EXPECT_FALSE(refusing.received_any());
    for (const Refusal& refusal : refusals)
        EXPECT_FALSE(refusal.peer.received_any()) << refusal.reply;
}

TEST_P(MessagesInTheUsersLanguage, MailWithoutANetwork)
{
    testing_support::NoNetwork no_network;
    // Without a way to cut the network the test cannot provoke these failures, so it is skipped
    // with the reason given.
    if (!no_network.active())
        GTEST_SKIP() << no_network.problem().toStdString();
    // Returns a message lambda for a host; the host pointers are string literals, so capturing
    // them by value is enough.
    const auto sent_to = [](const char* host) {
        return [host] {
            set_server(QString::fromLatin1(host), 587);
            return mail_text();
        };
    };
    // The unreachable text is the same for an address and a local name; only the host differs.
    const auto unreachable = [&](const char* name, const char* host) {
        return Failure{name, sent_to(host),
                       QStringLiteral("Der Server %1 ist nicht erreichbar: Es besteht keine Netzwerkverbindung oder "
                                      "kein Weg dorthin. Bitte die Netzwerkverbindung prüfen.")
                           .arg(QLatin1String(host)),
                       QStringLiteral("The server %1 cannot be reached: there is no network connection or no route "
                                      "to it. Please check the network connection.")
                           .arg(QLatin1String(host))};
    };
    // An address, the name of this machine, and a name only a name server knows, which cannot be
    // asked.
    check({unreachable("an address", "127.0.0.1"),
           unreachable("the name of this machine", "localhost"),
           {"a name that cannot be looked up", sent_to("mail.example.com"),
            QStringLiteral("Der Servername „mail.example.com“ kann gerade nicht aufgelöst werden: Es besteht keine "
                           "Netzwerkverbindung, oder der Namensdienst antwortet nicht. Bitte die Netzwerkverbindung "
                           "prüfen."),
            QStringLiteral("The server name “mail.example.com” cannot be looked up right now: there is no network "
                           "connection, or the name service does not answer. Please check the network connection.")}});
}

TEST_P(MessagesInTheUsersLanguage, TheDataFolderAtStart)
{
    // A fresh start: German until the language file is read, which lies in the data folder.
    const QString logs = config::LOG_DIR();
    // The log folder is removed and replaced with a plain file, so the data folder setup fails
    // when it creates the logs folder.
    QDir(logs).removeRecursively();
    write_file(logs, "a file where the logs folder belongs");
    // Resets the language to its start state, so the chosen language has to come from the language
    // file.
    i18n::reset();
    // The language file in the data folder selects this run's language; the single box must then
    // appear in that language.
    write_file(QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json")),
               QStringLiteral(R"({"lang": "%1"})").arg(QLatin1String(GetParam())).toUtf8());
    ui::ScriptedPrompter prompter;

    // Setup reports failure after showing one box.
    EXPECT_FALSE(ui::init_data_folder());

    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].text,
              english() ? QStringLiteral("Cannot create the folder “%1”: A file stands there, or on the way there, in "
                                         "place of a folder.")
                              .arg(native(logs))
                        : QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: Dort oder auf dem Weg dorthin "
                                         "liegt eine Datei statt eines Ordners.")
                              .arg(native(logs)));
    // Removes the blocking file so the logs folder can be created again.
    QFile::remove(logs);
}

TEST_P(MessagesInTheUsersLanguage, AFullDisk)
{
    // A small file system mounted below home; the test is skipped when one cannot be made.
    testing_support::SmallDisk disk(home(QStringLiteral("small")), 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    // The database and its table are created before the disk is filled, so only the insert below
    // runs out of room.
    SQLite::Database db(QFile::encodeName(disk.folder() + QStringLiteral("/full.db")).toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE t (x BLOB)");
    disk.fill();
    const QString no_space = english() ? QStringLiteral("There is no space left on the disk.")
                                       : QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei.");

    // A 200000-byte zeroblob needs more room than is left; the SQLite error maps to the bare
    // no-space text with no prefix.
    EXPECT_EQ(message_of([&] { db.exec("INSERT INTO t VALUES (zeroblob(200000))"); }), no_space);
    const QString pdf = disk.folder() + QStringLiteral("/a.pdf");
    // Writing a PDF on the full disk gives the same reason, after the "Cannot write" prefix naming
    // the file.
    EXPECT_EQ(message_of([&] { pdf_frame::Document({}).write(pdf); }),
              english() ? QStringLiteral("Cannot write “%1”: ").arg(native(pdf)) + no_space
                        : QStringLiteral("„%1“ kann nicht geschrieben werden: ").arg(native(pdf)) + no_space);
}

TEST_P(MessagesInTheUsersLanguage, TheDataFolderOnAFullDisk)
{
    // The data folder on a small file system of its own, with a database that was in use.
    database::dispose_engine();
    testing_support::SmallDisk disk(config::DATA_DIR(), 2048);
    SKIP_WITHOUT_SMALL_DISK(disk);
    ui::ScriptedPrompter prompter;
    // The next connection to open maps the database's shared-memory file anew, which needs room
    // on the disk.
    use_the_data_folder_once();
    // Filled only after the database has been used, so the database exists and only new files lack
    // room.
    disk.fill();
    const QString no_space = english() ? QStringLiteral("There is no space left on the disk.")
                                       : QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei.");
    // Not a byte left: the backup's work folder cannot even take its lock file.
    const QString full = message_of([] { backup_service::create_local_backup(); });
    // The lock file is named in the prefix, so only the reason at the end is compared exactly.
    EXPECT_TRUE(full.endsWith(QStringLiteral(": ") + no_space)) << full.toStdString();
    EXPECT_TRUE(full.contains(QStringLiteral(".lock"))) << full.toStdString();

    // Frees room for the backup's lock file and work folder, but not for the backup itself.
    disk.free(8192); // room for the backup's work folder, too little for anything else
    EXPECT_EQ(message_of([] { backup_service::create_local_backup(); }), no_space);
    // The start must fail as well, with one box whose reason is the no-space text in both
    // languages.
    EXPECT_EQ(ui::start_shell(), nullptr);
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].text, database_not_opened(no_space, no_space));
}

TEST_P(MessagesInTheUsersLanguage, TheDataFolderOnAReadOnlyDisk)
{
    // A database that was in use, on a disk that is then write-protected: its journal files went
    // with the last connection, and a read-only disk cannot have them made again.
    database::dispose_engine();
    testing_support::SmallDisk disk(config::DATA_DIR(), 2048);
    SKIP_WITHOUT_SMALL_DISK(disk);
    ui::ScriptedPrompter prompter;
    // The database is used and closed while the disk is still writable.
    use_the_data_folder_once();
    // errno is printed if making the disk read-only fails.
    ASSERT_TRUE(disk.make_read_only()) << std::strerror(errno);

    EXPECT_EQ(ui::start_shell(), nullptr);
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].text, database_not_opened(QStringLiteral("Der Datenträger oder die Datei ist "
                                                                         "schreibgeschützt."),
                                                          QStringLiteral("The disk or the file is read-only.")));
}

TEST_P(MessagesInTheUsersLanguage, TheDatabaseOfAnotherUser)
{
    // The user's data folder, whose database belongs to another user who alone may read it:
    // SQLite says only "unable to open database file", the system tells why.
    testing_support::UnprivilegedUser user;
    SKIP_WITHOUT_UNPRIVILEGED_USER(user);
    // Handing the database to another user with chown needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing the database to another user needs root";
    database::dispose_engine();
    const QString users_home = user.file_path(QStringLiteral("home"));
    // HOME points at the other user's home, so the data folder set up next lies there.
    qputenv("HOME", QFile::encodeName(users_home));
    use_the_data_folder_once();
    // Saved again after the setup, so the language file below the new HOME holds this run's
    // language.
    i18n::save_lang(QString::fromLatin1(GetParam()));
    // Everything of the user's home is the user's, but the database.
    QDirIterator walk(users_home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // Starts with the home folder itself, then each entry the iterator yields; the empty string
    // ends the loop.
    for (QString path = users_home; !path.isEmpty(); path = walk.hasNext() ? walk.next() : QString()) {
        // user.uid() serves as both owner and group.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user.uid(), user.uid()), 0) << path.toStdString();
    }
    // The database goes back to root with mode 0600, so the user's start cannot open it, and the
    // system gives the permission reason.
    ASSERT_EQ(::chown(QFile::encodeName(config::DB_PATH()).constData(), 0, 0), 0);
    ASSERT_TRUE(QFile::setPermissions(config::DB_PATH(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ui::ScriptedPrompter prompter;

    // The start runs as the unprivileged user; the box is recorded in this process's prompter.
    user.run([] { EXPECT_EQ(ui::start_shell(), nullptr); });
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].text,
              database_not_opened(QStringLiteral("Der Zugriff wurde verweigert (keine Berechtigung)."),
                                  QStringLiteral("Access was denied (no permission).")));
}

TEST_P(MessagesInTheUsersLanguage, DocumentsThatCannotBeWrittenOver)
{
    testing_support::UnprivilegedUser user;
    SKIP_WITHOUT_UNPRIVILEGED_USER(user);
    const qint64 profile = contact_controller::get_default_profile_id();
    const QString pdf = user.file_path(QStringLiteral("Rechnung.pdf"));
    const QString csv = user.file_path(QStringLiteral("Kontakte.csv"));
    // Earlier copies with read-only permissions for everyone, placed where the unprivileged user's
    // exports go.
    for (const QString& path : {pdf, csv}) {
        write_file(path, "an earlier copy, write-protected");
        ASSERT_TRUE(
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    // A folder carrying a PDF name; writing the PDF there must report that it is a folder.
    const QString folder = home(QStringLiteral("Rechnungen.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder that user may enter but not write in.
    const QString closed = user.file_path(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(closed));
    // Owner rwx, others r-x only: the unprivileged user counts as other, so it can enter the
    // folder but not create files in it.
    ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString new_pdf = closed + QStringLiteral("/Angebot.pdf");
    const auto de = [](const QString& path) {
        return QStringLiteral("„%1“ kann nicht geschrieben werden: ").arg(native(path));
    };
    const auto en = [](const QString& path) { return QStringLiteral("Cannot write “%1”: ").arg(native(path)); };
    const QString no_permission_de = QStringLiteral("Der Zugriff wurde verweigert (keine Berechtigung).");
    const QString no_permission_en = QStringLiteral("Access was denied (no permission).");
    // Runs the action as the unprivileged user and returns its message text.
    const auto unprivileged = [&](const std::function<void()>& action) {
        QString text;
        user.run([&] { text = message_of(action); });
        return text;
    };

    check({
        {"a write-protected PDF", [&] { return unprivileged([&] { pdf_frame::Document({}).write(pdf); }); },
         de(pdf) + no_permission_de, en(pdf) + no_permission_en},
        {"a write-protected CSV",
         [&] { return unprivileged([&] { export_service::export_contacts_csv(profile, csv); }); },
         de(csv) + no_permission_de, en(csv) + no_permission_en},
        {"a PDF in a folder that cannot be written",
         [&] { return unprivileged([&] { pdf_frame::Document({}).write(new_pdf); }); }, de(new_pdf) + no_permission_de,
         en(new_pdf) + no_permission_en},
        {"a folder where the PDF belongs", [&] { return message_of([&] { pdf_frame::Document({}).write(folder); }); },
         de(folder) + QStringLiteral("Das ist ein Ordner, keine Datei."),
         en(folder) + QStringLiteral("That is a folder, not a file.")},
    });
    // The refused write must leave the earlier copy unchanged.
    EXPECT_EQ(testing_support::read_file(pdf), QByteArray("an earlier copy, write-protected"));
}

// The unprivileged user's files lie where that user can reach them, also when the temporary
// folder is private to its owner.
TEST(UnprivilegedUser, WritesInItsFolderBelowAPrivateTemporaryFolder)
{
    const QString private_temp = QDir::home().filePath(QStringLiteral("private-tmp"));
    ASSERT_TRUE(QDir().mkpath(private_temp));
    // The temporary folder is made private to its owner, mode 0700.
    ASSERT_TRUE(
        QFile::setPermissions(private_temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Set before the user object is constructed, so its folder is placed below the private
    // temporary folder.
    qputenv("TMPDIR", QFile::encodeName(private_temp));
    testing_support::UnprivilegedUser user;
    SKIP_WITHOUT_UNPRIVILEGED_USER(user);
    bool written = false;
    user.run([&] {
        QFile file(user.file_path(QStringLiteral("Rechnung.pdf")));
        // Succeeds only when the file opens and all 4 bytes are written.
        written = file.open(QIODevice::WriteOnly) && file.write("%PDF") == 4;
    });
    EXPECT_TRUE(written);
}
