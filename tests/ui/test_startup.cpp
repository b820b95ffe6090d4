/*
 * End-to-end tests of the program's start-up and of the wired main window. Free helpers write
 * files atomically, snapshot a folder to prove nothing changed, collect the texts a user sees and
 * close the next modal dialog from a polling timer, since those dialogs run their own event loop.
 * The first tests start the shell in-process on a data folder and check the profile, the language,
 * restore rollback and refusal of a broken database. Others run the real program as a child
 * process, or as an unprivileged user, and read its error line. The Wired fixture fills the
 * database first, then starts the shell with a recording notification sink and drives the
 * navigation, search and due-action timer through their widgets and signals.
 */
#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "services/notification_service.h"
#include "support/fixtures.h"
#include "support/unprivileged_user.h"
#include "ui/backup/backup_view.h"
#include "ui/contacts/contact_detail_panel.h"
#include "ui/contacts/contacts_view.h"
#include "ui/contracts/contracts_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/invoice_panels.h"
#include "ui/finance/offer_panels.h"
#include "ui/gigs/calendar_view.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/gigs/gig_list.h"
#include "ui/gigs/gigs_view.h"
#include "ui/gigs/pipeline_view.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/setlists/setlist_view.h"
#include "ui/settings/settings_view.h"
#include "ui/startup.h"
#include "ui/topbar.h"
#include "ui/widgets/first_read.h"
#include "ui/wiring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

using i18n::_;

namespace {

// Writes through a temporary file that commit() renames into place; an ASSERT here returns only
// from this helper, and the calling test goes on.
void write_file(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    ASSERT_TRUE(file.commit());
}

// Everything in a folder: relative path → kind, size, modification time and content.
std::map<QString, QString> snapshot(const QString& root)
{
    // Each entry is keyed by its path relative to root and holds kind, size, modification time in
    // ms and hex content, so two equal maps mean no entry was added, removed or changed; hidden
    // and system entries are included.
    std::map<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString content =
            info.isFile() ? QString::fromLatin1(testing_support::read_file(info.filePath()).toHex()) : QString();
        entries[QDir(root).relativeFilePath(info.filePath())] =
            QStringLiteral("%1 %2 %3 %4")
                .arg(info.isDir() ? QStringLiteral("dir") : QStringLiteral("file"))
                .arg(info.size())
                .arg(info.lastModified().toMSecsSinceEpoch())
                .arg(content);
    }
    return entries;
}

// True as soon as any top-level widget is visible; used to prove that a failed start opened no
// window.
bool any_window_visible()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            return true;
    return false;
}

TEST(Startup, AFirstStartOpensTheDashboardWithTheNewProfile)
{
    ui::ScriptedPrompter prompter;
    // init_data_folder creates the data folder and the four subfolders checked below.
    ASSERT_TRUE(ui::init_data_folder());
    for (const char* folder : {"attachments", "backups", "logs", "pdfs"})
        EXPECT_TRUE(QFileInfo(QDir(config::DATA_DIR()).filePath(QLatin1String(folder))).isDir()) << folder;
    ui::set_application_identity();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Tarvello"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Quillmere"));

    // start_shell returns null when the start fails; on a first start it must neither prompt nor
    // fail.
    std::unique_ptr<ui::Shell> shell = ui::start_shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(prompter.calls.empty());
    ui::MainWindow& window = *shell->window;
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.stack()->currentWidget(), window.view(QStringLiteral("dashboard")));
    EXPECT_EQ(window.sidebar()->marked(), QStringLiteral("dashboard"));
    EXPECT_TRUE(QFileInfo::exists(config::DB_PATH()));
    // A first start creates a profile with a positive id and the default German name.
    EXPECT_GT(shell->profile_id, 0);
    const auto profile = settings_controller::get_profile(shell->profile_id);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->name, QStringLiteral("Mein Profil"));
    EXPECT_EQ(window.sidebar()->button(QStringLiteral("contacts"))->full_label(), QStringLiteral("👥  Kontakte"));
    EXPECT_EQ(QLocale().language(), QLocale::German);
    // Nothing is written at start beyond the database: no language file.
    EXPECT_FALSE(QFileInfo::exists(QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json"))));

    // The calendar entry is redirected to the gigs page.
    window.sidebar()->button(QStringLiteral("calendar"))->click();
    // The calendar entry has no page of its own: the gigs page is shown while the sidebar keeps
    // "calendar" marked.
    EXPECT_EQ(window.stack()->currentWidget(), window.view(QStringLiteral("gigs")));
    EXPECT_EQ(window.sidebar()->marked(), QStringLiteral("calendar"));

    // A second start finds the same profile.
    shell.reset();
    std::unique_ptr<ui::Shell> again = ui::start_shell();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->profile_id, profile->id);
}

/// The texts a user reads in `root`: labels, buttons, tabs, group titles, placeholders, tooltips.
QStringList shown_texts(QWidget* root)
{
    // Collects labels, button texts, group titles and line-edit placeholders through one else-if
    // chain, tab texts separately, and every widget's tooltip; empty strings are dropped at the
    // end.
    QStringList texts;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            texts << group->title();
        else if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->placeholderText();
        // Checked outside the else-if chain because a tab widget is none of the kinds above.
        if (auto* tabs = qobject_cast<QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        texts << widget->toolTip();
    }
    texts.removeAll(QString());
    return texts;
}

/// The German texts of the table that no English text reads the same.
std::set<QString> german_only_texts()
{
    // Any German text that equals some English text is dropped, so a word spelled the same in both
    // languages is not reported as German.
    std::set<QString> english;
    for (const QString& key : i18n::all_keys())
        english.insert(i18n::raw_text(QStringLiteral("en"), key));
    std::set<QString> german;
    for (const QString& key : i18n::all_keys()) {
        const QString de = i18n::raw_text(QStringLiteral("de"), key);
        if (!english.count(de))
            german.insert(de);
    }
    return german;
}

TEST(Startup, EnglishFromTheLanguageFile)
{
    ui::ScriptedPrompter prompter;
    ASSERT_TRUE(ui::init_data_folder());
    // The language file is written before the start, which reads it to pick English.
    write_file(QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json")), R"({"lang": "en"})");
    std::unique_ptr<ui::Shell> shell = ui::start_shell();
    ASSERT_NE(shell, nullptr);
    ui::MainWindow& window = *shell->window;
    EXPECT_EQ(window.sidebar()->button(QStringLiteral("contacts"))->full_label(), QStringLiteral("👥  Contacts"));
    EXPECT_EQ(QLocale().language(), QLocale::English);
    // English is shown with the United Kingdom locale, which sets the date and number formats.
    EXPECT_EQ(QLocale().territory(), QLocale::UnitedKingdom);

    // One characteristic text per view, read in English.
    const std::vector<std::pair<const char*, const char*>> characteristic{
        {"dashboard", "dash_refresh"},   {"contacts", "con_search_placeholder"}, {"gigs", "gig_tab_list"},
        {"finance", "fin_tab_invoices"}, {"setlists", "setl_tab_setlists"},      {"contracts", "contr_tab_contracts"},
        {"backup", "backup_title"},      {"settings", "set_tab_profile"}};
    const std::set<QString> german = german_only_texts();
    for (const auto& [key, text_key] : characteristic) {
        QWidget* view = window.view(QString::fromLatin1(key));
        ASSERT_NE(view, nullptr) << key;
        const QStringList texts = shown_texts(view);
        const QString english = i18n::raw_text(QStringLiteral("en"), QString::fromLatin1(text_key));
        // endsWith, because the shown text may carry an emoji and spaces in front of the
        // translation.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.endsWith(english); }))
            << key << ": " << english.toStdString();
        for (const QString& text : texts) {
            // Also without an emoji in front ("📋  Liste").
            const QString bare = text.section(QStringLiteral("  "), 1).trimmed();
            EXPECT_FALSE(german.count(text) || german.count(bare)) << key << " shows German: " << text.toStdString();
        }
    }
}

/// Runs `read` on the next modal dialog of type T that comes up, then closes it with `result`.
/// (The dialog runs its own event loop, so the reader looks until it is there.)
template <class T> void on_next_dialog(std::function<void(T&)> read, int result = QDialog::Rejected)
{
    // The timer lives on the heap because this function returns before the dialog exists; the
    // dialog's own event loop fires it every 5 ms until the active modal widget is a T.
    auto* finder = new QTimer;
    finder->setInterval(5);
    QObject::connect(finder, &QTimer::timeout, [finder, read, result] {
        // qobject_cast returns null while no modal widget, or one of another type, is active, so
        // the timer just waits for its next tick.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            finder->stop();
            finder->deleteLater();
            // An ASSERT failing inside read returns from read only; the dialog is still closed on
            // the next line.
            read(*dialog);
            // done() ends the dialog's event loop, which lets the blocking call that opened it
            // return.
            static_cast<QDialog*>(dialog)->done(result);
        }
    });
    finder->start();
}

QString button_text(QMessageBox& box, QMessageBox::StandardButton which)
{
    QAbstractButton* button = box.button(which);
    // "(none)" stands in when the box lacks that button, so a mismatch shows which one is missing.
    return button ? button->text() : QStringLiteral("(none)");
}

class StartupLanguage : public testing::TestWithParam<const char*> {};
// Every case of this suite runs once with "de" and once with "en".
INSTANTIATE_TEST_SUITE_P(BothLanguages, StartupLanguage, testing::Values("de", "en"));

TEST_P(StartupLanguage, TheToolkitsStandardButtonsAndFileDialogsSpeakIt)
{
    ASSERT_TRUE(ui::init_data_folder());
    write_file(QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json")),
               QStringLiteral(R"({"lang": "%1"})").arg(QLatin1String(GetParam())).toUtf8());
    std::unique_ptr<ui::Shell> shell = ui::start_shell();
    ASSERT_NE(shell, nullptr);
    QWidget* window = shell->window.get();

    // The program's real dialogs (no scripted prompter is installed): the question of the
    // recurring gigs, the confirmation of a restore and the file dialog of the logo.
    QStringList shown;
    // The closer must be armed before the call, since question() does not return until its dialog
    // is closed.
    on_next_dialog<QMessageBox>([&](QMessageBox& box) {
        shown << button_text(box, QMessageBox::Yes) << button_text(box, QMessageBox::No);
    });
    ui::prompter().question(window, QStringLiteral("Serie"), QStringLiteral("?"));
    on_next_dialog<QMessageBox>([&](QMessageBox& box) { shown << button_text(box, QMessageBox::Cancel); });
    // A warning with Yes and Cancel; only Cancel's text is recorded.
    ui::prompter().question(window, QStringLiteral("Backup"), QStringLiteral("?"),
                            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Warning);
    // A file in the folder the dialog shows: its size and date are written in the language too.
    const QString probe = QDir::home().filePath(QStringLiteral("probe.png"));
    write_file(probe, QByteArray(40, 'p'));
    {
        QFile file(probe);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A fixed modification time gives the date column a known value to compare in both
        // locales.
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2027, 3, 5), QTime(14, 30)), QFileDevice::FileModificationTime));
    }
    on_next_dialog<QFileDialog>([&](QFileDialog& dialog) {
        // Labels looked up by object name in the toolkit's widget-based file dialog; a missing one
        // records "(none)".
        for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            auto* text = dialog.findChild<QLabel*>(QLatin1String(label));
            shown << (text ? text->text() : QStringLiteral("(none)"));
        }
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            for (auto which : {QDialogButtonBox::Open, QDialogButtonBox::Cancel})
                shown << (buttons->button(which) ? buttons->button(which)->text() : QStringLiteral("(none)"));
        // The folder is read on a thread of the dialog's own: its rows come when they come.
        auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        QModelIndex row;
        QElapsedTimer waited;
        waited.start();
        // Polls for up to 60 s, running events 50 ms at a time, until the file's row shows up in
        // the model.
        while (!row.isValid() && waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            const QAbstractItemModel* files = details->model();
            for (int i = 0; i < files->rowCount(details->rootIndex()); ++i)
                if (files->index(i, 0, details->rootIndex()).data().toString() == QLatin1String("probe.png"))
                    row = files->index(i, 0, details->rootIndex());
        }
        ASSERT_TRUE(row.isValid()) << "the dialog never listed the file";
        // Columns 1 and 3 of the file system model hold the size and the modification date.
        for (const int column : {1, 3})
            shown << row.siblingAtColumn(column).data().toString();
    });
    ui::prompter().get_open_file_name(window, QStringLiteral("Logo"), QDir::homePath(), QStringLiteral("PNG (*.png)"));

    const bool english = QLatin1String(GetParam()) == QLatin1String("en");
    // In the order recorded above: Yes, No, Cancel, the three labels, Open, Cancel, then the size
    // and the date in each locale's short format.
    const QStringList expected =
        english ? QStringList{QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel"),
                              QStringLiteral("Look in:"), QStringLiteral("File &name:"),
                              QStringLiteral("Files of type:"), QStringLiteral("&Open"), QStringLiteral("Cancel"),
                              QStringLiteral("40 bytes"), QStringLiteral("05/03/2027 14:30")}
                : QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein"), QStringLiteral("Abbrechen"),
                              QStringLiteral("Suchen in:"), QStringLiteral("Datei&name:"),
                              QStringLiteral("Dateien des Typs:"), QStringLiteral("&Öffnen"),
                              QStringLiteral("Abbrechen"), QStringLiteral("40 Bytes"),
                              QStringLiteral("05.03.27 14:30")};
    EXPECT_EQ(shown, expected);
}

TEST(Startup, AnUnfinishedRestoreIsRolledBackBeforeTheDatabaseIsOpened)
{
    ui::ScriptedPrompter prompter;
    ASSERT_TRUE(ui::init_data_folder());
    std::unique_ptr<ui::Shell> shell = ui::start_shell();
    ASSERT_NE(shell, nullptr);
    // A marker row that only the previous database holds, so the rollback can be told apart from a
    // new empty database.
    database::db_session([](database::Session& s) {
        s.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('marker', 'vorher')"));
    });
    shell.reset();
    // Shell and connections are closed first so that the file read next holds everything on disk.
    database::close_all_connections();
    const QByteArray database = testing_support::read_file(config::DB_PATH());

    // What a restore killed right after moving the database aside leaves behind.
    const QDir restore(QDir(config::DATA_DIR()).filePath(QStringLiteral(".restore-k1ll3d")));
    // A restore work folder inside the data folder, holding the database moved aside.
    ASSERT_TRUE(restore.mkpath(QStringLiteral("previous")));
    ASSERT_TRUE(QFile::rename(config::DB_PATH(), restore.filePath(QStringLiteral("previous/tarvello.db"))));
    // State "replacing" with two moves: the live database moved aside into previous, and the
    // extracted copy that was to take its place, which does not exist here.
    write_file(
        restore.filePath(QStringLiteral("restore-state.json")),
        R"({"state": "replacing", "moves": [{"live": "tarvello.db", "work": "previous/tarvello.db", "aside": true},
                   {"live": "tarvello.db", "work": "extracted/tarvello.db", "aside": false}]})");

    // The next init_data_folder must put the moved database back and remove the work folder,
    // before any database is opened.
    ASSERT_TRUE(ui::init_data_folder());
    // Byte for byte the file that was moved aside.
    EXPECT_EQ(testing_support::read_file(config::DB_PATH()), database);
    EXPECT_FALSE(restore.exists());
    std::unique_ptr<ui::Shell> again = ui::start_shell();
    ASSERT_NE(again, nullptr);
    const QVariant marker = database::db_session([](database::Session& s) {
        return s.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'marker'"));
    });
    EXPECT_EQ(marker.toString(), QStringLiteral("vorher")) << "the previous database, not a new empty one";
    EXPECT_TRUE(prompter.calls.empty());
}

TEST(Startup, AFileThatIsNoDatabaseIsReportedAndLeftAlone)
{
    ui::ScriptedPrompter prompter;
    ASSERT_TRUE(ui::init_data_folder());
    // 200 lines of text where the database file should be.
    write_file(config::DB_PATH(), QByteArray("this is not a database\n").repeated(200));
    write_file(QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json")), R"({"lang": "de"})");
    const auto before = snapshot(config::DATA_DIR());

    // The start gives up: exactly one critical message, titled with the application name and
    // naming the file's path.
    EXPECT_EQ(ui::start_shell(), nullptr);
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("critical"));
    EXPECT_EQ(prompter.calls[0].title, QStringLiteral("Tarvello"));
    EXPECT_TRUE(prompter.calls[0].text.contains(config::DB_PATH())) << prompter.calls[0].text.toStdString();
    EXPECT_FALSE(any_window_visible());
    // Nothing in the data folder was added, removed or changed, the bad file included.
    EXPECT_EQ(snapshot(config::DATA_DIR()), before);
}

// --- The running-instance guard -------------------------------------------------------------

// The start of the case below: the program's start-up as a user without privileges, on a data
// folder of that user's own. Skipped in any other process.
TEST(StartAsUnprivilegedUser, OnItsOwnDataFolder)
{
    // The parent case sets this variable to the prepared home; without it the case skips.
    const QByteArray home = qgetenv("TARVELLO_UNPRIVILEGED_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the start of the case below";
    // HOME points at the prepared home so that the data folder resolves inside it.
    qputenv("HOME", home);
    testing_support::UnprivilegedUser user;
    SKIP_WITHOUT_UNPRIVILEGED_USER(user);
    // The start runs inside user.run as the unprivileged user; any message the start shows is
    // turned into a failure.
    user.run([] {
        ui::ScriptedPrompter prompter;
        ASSERT_TRUE(ui::init_data_folder());
        EXPECT_NE(ui::start_shell(), nullptr);
        for (const auto& call : prompter.calls)
            ADD_FAILURE() << call.kind.toStdString() << ": " << call.text.toStdString();
    });
}

// A lock file in the data folder that the user cannot open (another user's, or one of mode 000)
// keeps no start out, and the start says nothing about it: the guard is the folder itself.
TEST(Startup, ALockFileThatCannotBeOpenedKeepsNoStartOutAndIsNotMentioned)
{
    testing_support::UnprivilegedUser user;
    SKIP_WITHOUT_UNPRIVILEGED_USER(user);
    // chown to another user needs root; the case skips otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing files to another user needs root";
    for (const bool others : {true, false}) {
        SCOPED_TRACE(others ? "another user's lock file" : "a lock file of mode 000");
        // One home per case: in the first the lock file stays root's with mode 0600, in the second
        // the user owns it with mode 000.
        const QString home = user.file_path(others ? QStringLiteral("others") : QStringLiteral("mode-000"));
        const QString data = home + QStringLiteral("/.local/share/Tarvello");
        ASSERT_TRUE(QDir().mkpath(data));
        // Hands each folder to the user from the data folder up to home itself; the parent of home
        // no longer starts with home, which ends the loop.
        for (QString level = data; level.startsWith(home); level = QFileInfo(level).absolutePath()) {
            ASSERT_EQ(::chown(QFile::encodeName(level).constData(), user.uid(), user.uid()), 0);
        }
        const QString lock = data + QStringLiteral("/tarvello.lock");
        // The lock file is created by root, and empty.
        write_file(lock, {});
        if (!others) {
            ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), user.uid(), user.uid()), 0);
        }
        // Either way the unprivileged user cannot open it: root's file at 0600, or the user's own
        // file at 000.
        ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), others ? 0600 : 0000), 0);
        QProcessEnvironment start = QProcessEnvironment::systemEnvironment();
        start.insert(QStringLiteral("TARVELLO_UNPRIVILEGED_HOME"), home);
        // Runs the child case in a new process with the home in its environment; passes only when
        // that case passed.
        EXPECT_TRUE(
            testing_support::passes_in_child(QStringLiteral("StartAsUnprivilegedUser.OnItsOwnDataFolder"), start));
    }
}

// The real program: the error reaches standard error before any window, and the data folder is
// as it was. The message box then waits for the user, so the test ends the process itself.
// Returns the program's line on standard error ("Tarvello: ...").
QString run_until_error(const QString& home)
{
    QProcess program;
    // Only standard error is read, since the error line goes there.
    program.setReadChannel(QProcess::StandardError);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // The offscreen platform lets the program start its window toolkit without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tarvello"), {});
    EXPECT_TRUE(program.waitForStarted(20000));
    QString line;
    // Reads whole lines until one starts with the program's prefix; a 30 s silence ends the loop
    // with an empty line.
    while (line.isEmpty() && program.waitForReadyRead(30000)) {
        while (program.canReadLine()) {
            const QString next = QString::fromUtf8(program.readLine());
            if (next.startsWith(QLatin1String("Tarvello: ")))
                line = next;
        }
    }
    // Still running: the message box waits for its answer.
    EXPECT_EQ(program.state(), QProcess::Running);
    // The program does not end on its own, so the test kills it and waits for it.
    program.kill();
    program.waitForFinished(10000);
    return line;
}

TEST(StartupProgram, ADataFolderThatCannotBeCreated)
{
    QTemporaryDir dir;
    // A plain file where home should be, so no folder can be created beneath it.
    const QString home = dir.filePath(QStringLiteral("home-is-a-file"));
    write_file(home, "x");
    const QString err = run_until_error(home);
    EXPECT_TRUE(err.startsWith(QStringLiteral("Tarvello: Der Ordner"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("kann nicht angelegt werden"))) << err.toStdString();
    // The file that stood in for home keeps its content.
    EXPECT_EQ(testing_support::read_file(home), QByteArray("x"));
}

TEST(StartupProgram, ADatabaseFileThatIsNoDatabase)
{
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral(".local/share/Tarvello"));
    // The subfolders already exist, so the start has nothing of its own to create in the folder.
    for (const char* folder : {"attachments", "backups", "logs", "pdfs"})
        ASSERT_TRUE(QDir().mkpath(data + QLatin1Char('/') + QLatin1String(folder)));
    write_file(data + QStringLiteral("/tarvello.db"), "garbage, not SQLite");
    const auto before = snapshot(data);
    const QString err = run_until_error(home.path());
    EXPECT_TRUE(err.startsWith(QStringLiteral("Tarvello: Die Datenbank"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("tarvello.db"))) << err.toStdString();
    // The refused start left the data folder as it was.
    EXPECT_EQ(snapshot(data), before);
}

// --- The wired program ---------------------------------------------------------------------

QString S(const char* text)
{
    // Reads the literal as UTF-8, so texts with umlauts, dashes or emoji keep their characters.
    return QString::fromUtf8(text);
}

/// The real start-up on a database that the case fills first; notifications are recorded.
class Wired : public ::testing::Test {
  protected:
    struct Note {
        QString title;
        QString message;
    };

    // Each case gets the data folder, the database and the default profile before it fills data,
    // and then the real start-up.
    void SetUp() override
    {
        ASSERT_TRUE(ui::init_data_folder());
        database::init_db();
        profile = contact_controller::get_default_profile_id();
        // Every notification is recorded as title and message instead of being shown; the third
        // argument is dropped, and true is returned.
        notification_service::set_sink_for_tests([this](const QString& title, const QString& message, const QString&) {
            notes.push_back({title, message});
            return true;
        });
    }

    void TearDown() override
    {
        // The shell is destroyed while the recording sink is still installed.
        shell.reset();
        notification_service::set_sink_for_tests({});
    }

    /// Starts the program; `on_dialog` sees the first modal dialog shown during the start and
    /// closes it. (Building the views may run the event loop before the dialog is up, so the
    /// closer looks again until it finds one.)
    void start(std::function<void(QDialog&)> on_dialog = {})
    {
        // The closer lives on the stack: start_shell runs the dialog's event loop before it
        // returns, and that loop fires the closer.
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                closer.stop();
                on_dialog(*dialog);
                // The dialog is accepted after on_dialog has read it.
                dialog->accept();
            }
        });
        // The closer runs only when a reader is given; without one, a dialog would stay open.
        if (on_dialog)
            closer.start();
        shell = ui::start_shell();
        ASSERT_NE(shell, nullptr);
    }

    qint64 contact(const QString& name, const QString& company = {})
    {
        QVariantMap data{{QStringLiteral("name"), name}};
        // The company is set only when one is given.
        if (!company.isEmpty())
            data[QStringLiteral("company")] = company;
        return contact_controller::create_contact(profile, data).id;
    }

    qint64 gig(const QString& title, const QDate& date, const QString& venue, qint64 contact_id)
    {
        // create_gig returns a result; only the id of its gig is kept.
        return gig_controller::create_gig(profile, {{QStringLiteral("title"), title},
                                                    {QStringLiteral("date"), date},
                                                    {QStringLiteral("location_name"), venue},
                                                    {QStringLiteral("contact_id"), contact_id}})
            .gig.id;
    }

    models::Invoice invoice(qint64 contact_id)
    {
        // One line: 1 × 500 at 19 % tax.
        return finance_controller::create_invoice(profile, {{QStringLiteral("contact_id"), contact_id}},
                                                  {{{QStringLiteral("description"), QStringLiteral("DJ-Set")},
                                                    {QStringLiteral("quantity"), 1.0},
                                                    {QStringLiteral("unit_price"), 500.0},
                                                    {QStringLiteral("tax_rate"), 19.0}}});
    }

    models::Offer offer(qint64 contact_id)
    {
        // An offer with no lines.
        return finance_controller::create_offer(profile, {{QStringLiteral("contact_id"), contact_id}}, {});
    }

    ui::MainWindow& window() { return *shell->window; }
    QWidget* current_page() { return window().stack()->currentWidget(); }
    QWidget* page(const char* key) { return window().view(QString::fromLatin1(key)); }

    /// Types `query` into the search field and runs the search at once.
    std::vector<std::pair<QString, QString>> search(const QString& query)
    {
        QLineEdit* field = window().topbar()->search_field();
        field->clear();
        QTest::keyClicks(field, query);
        // Return runs the search at once instead of waiting for typing to pause.
        QTest::keyClick(field, Qt::Key_Return);
        // Header rows carry an empty type key, so expected lists hold (empty, header) pairs
        // between the result rows.
        std::vector<std::pair<QString, QString>> rows; // (type key, text); headers have no type
        QListWidget* list = window().topbar()->search_popup()->list();
        for (int i = 0; i < list->count(); ++i)
            rows.emplace_back(list->item(i)->data(Qt::UserRole).toString(), list->item(i)->text().trimmed());
        return rows;
    }

    /// Clicks the search row that reads `text`.
    void click_result(const QString& text)
    {
        QListWidget* list = window().topbar()->search_popup()->list();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().trimmed() == text) {
                const QRect rect = list->visualItemRect(list->item(i));
                // Clicks the middle of the row's rectangle in the viewport, as a user would.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
                return;
            }
        ADD_FAILURE() << "no row " << text.toStdString();
    }

    std::optional<qint64> shown_gig() { return shell->gigs_view->detail()->gig_id(); }
    std::optional<qint64> shown_contact() { return shell->contacts_view->_detail_panel->contact_id(); }
    std::optional<qint64> shown_invoice()
    {
        auto invoice = shell->finance_view->invoice_detail()->invoice();
        // Empty when the panel shows no invoice.
        return invoice ? std::optional<qint64>(invoice->id) : std::nullopt;
    }
    std::optional<qint64> shown_offer()
    {
        auto offer = shell->finance_view->offer_detail()->offer();
        return offer ? std::optional<qint64>(offer->id) : std::nullopt;
    }

    ui::ScriptedPrompter prompter;
    qint64 profile = 0;
    std::vector<Note> notes;
    std::unique_ptr<ui::Shell> shell;
};

TEST_F(Wired, TheEightViewsStandInTheirPagesAndTheDashboardIsShown)
{
    start();
    // Nine pages in stack order: the eight views plus the calendar placeholder.
    const std::vector<std::pair<const char*, const QMetaObject*>> pages{
        {"dashboard", &ui::dashboard::DashboardView::staticMetaObject},
        {"contacts", &ui::contacts::ContactsView::staticMetaObject},
        {"gigs", &ui::gigs::GigsView::staticMetaObject},
        {"calendar", &ui::PlaceholderView::staticMetaObject},
        {"finance", &ui::finance::FinanceView::staticMetaObject},
        {"setlists", &ui::setlists::SetlistView::staticMetaObject},
        {"contracts", &ui::contracts::ContractsView::staticMetaObject},
        {"backup", &ui::backup::BackupView::staticMetaObject},
        {"settings", &ui::settings::SettingsView::staticMetaObject}};
    ASSERT_EQ(window().stack()->count(), int(pages.size()));
    for (int i = 0; i < int(pages.size()); ++i) {
        QWidget* widget = window().stack()->widget(i);
        EXPECT_EQ(widget, page(pages[std::size_t(i)].first)) << i;
        // Compares meta objects, so a subclass would not pass for the view.
        EXPECT_EQ(widget->metaObject(), pages[std::size_t(i)].second) << pages[std::size_t(i)].first;
    }
    EXPECT_EQ(current_page(), page("dashboard"));
    EXPECT_EQ(window().sidebar()->marked(), QStringLiteral("dashboard"));
    EXPECT_EQ(shell->gigs_view, page("gigs"));
    EXPECT_EQ(shell->settings_view, page("settings"));

    // The calendar entry shows the gigs view on its calendar tab.
    window().sidebar()->button(QStringLiteral("calendar"))->click();
    EXPECT_EQ(current_page(), page("gigs"));
    // The calendar entry switches the gigs view to its calendar tab.
    EXPECT_EQ(shell->gigs_view->tabs()->currentIndex(), ui::gigs::GigsView::IDX_CAL);
}

TEST_F(Wired, ASectionNotYetShownReadsItsDataWhenFirstShown)
{
    const qint64 client = contact(S("Club Nord"));
    const QDate day = QDate::currentDate().addDays(5);
    // A gig that exists before the start.
    gig(S("Before the start"), day, S("Halle"), client);
    start();
    ui::gigs::GigsView* gigs = shell->gigs_view;
    // The dashboard in sight has read; the gigs view and its tabs wait for their showing.
    EXPECT_FALSE(ui::waits_for_first_read(shell->dash_view));
    EXPECT_TRUE(ui::waits_for_first_read(gigs->list()));
    EXPECT_TRUE(ui::waits_for_first_read(gigs->pipeline()));
    // The list has not read yet, so it holds no rows.
    EXPECT_EQ(gigs->list()->model()->rowCount(), 0);

    // What it shows then is what the data is then, the gig added after the start included.
    const qint64 later = gig(S("After the start"), day.addDays(1), S("Halle"), client);
    window().sidebar()->button(QStringLiteral("gigs"))->click();
    EXPECT_FALSE(ui::waits_for_first_read(gigs->pipeline()));
    // Showing the gigs page reads its pipeline tab; both gigs stand in the INQUIRY column.
    EXPECT_EQ(gigs->pipeline()->column(models::GigStatus::INQUIRY)->column()->count(), 2);
    EXPECT_TRUE(ui::waits_for_first_read(gigs->list())); // its tab is not shown yet
    // Opening a gig brings up the list tab, which reads then; the later gig is row 1, a day after
    // the other.
    gigs->open_gig(later);
    EXPECT_FALSE(ui::waits_for_first_read(gigs->list()));
    ASSERT_EQ(gigs->list()->model()->rowCount(), 2);
    EXPECT_EQ(gigs->list()->model()->row_at(1).title, S("After the start"));
    EXPECT_EQ(shown_gig(), later);
    const QModelIndex current = gigs->list()->view()->selectionModel()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.row(), 1);

    // A view built after the start reads at once, as dialogs and tools build theirs.
    ui::gigs::GigListPanel fresh(profile);
    EXPECT_FALSE(ui::waits_for_first_read(&fresh));
    EXPECT_EQ(fresh.model()->rowCount(), 2);
}

// The window paints the dashboard's frame first, its figures not yet read; the page fills in
// right after that paint, before the start-up goes on, so whoever looks at the dashboard once
// the start is done sees what the data is.
TEST_F(Wired, TheDashboardFillsRightAfterTheWindowsFirstPaint)
{
    contact(S("Club Nord"));
    struct FirstPaint : QObject {
        bool painted = false;
        QString contacts_then;
        // Records the dashboard's contact figure at the first paint of any widget in the main
        // window; returning false lets each event through.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!painted && event->type() == QEvent::Paint && widget &&
                qobject_cast<ui::MainWindow*>(widget->window())) {
                painted = true;
                auto* dash = widget->window()->findChild<ui::dashboard::DashboardView*>();
                contacts_then = dash ? dash->kpi_contacts()->value() : S("no dashboard");
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    start();
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(watch.painted);
    // At the first paint the figure still shows the placeholder dash; after the start it reads 1.
    EXPECT_EQ(watch.contacts_then, S("–"));
    EXPECT_EQ(shell->dash_view->kpi_contacts()->value(), S("1"));
    EXPECT_FALSE(ui::waits_for_first_read(shell->dash_view));
    // The dashboard's refresh timer runs once it has read.
    EXPECT_TRUE(shell->dash_view->refresh_timer()->isActive());
}

// A gig made before the list tab was ever shown: the list's first read, when its tab comes up,
// keeps the new gig's row selected, as a list that had read already does.
TEST_F(Wired, ANewGigIsSelectedWhenTheListIsFirstShown)
{
    const qint64 client = contact(S("Club Nord"));
    gig(S("Earlier"), QDate::currentDate().addDays(3), S("Halle"), client);
    // Two ways to create a gig; quick-add entry 1 is the gig entry.
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"pipeline",
         [this] { shell->gigs_view->pipeline()->column(models::GigStatus::INQUIRY)->new_button()->click(); }},
        {"quick-add",
         [this] {
             std::unique_ptr<QMenu> menu(window().topbar()->build_quick_add_menu(&window()));
             menu->actions().at(1)->trigger();
         }},
    };
    for (const auto& [way, create] : ways) {
        SCOPED_TRACE(way);
        // Each pass starts a new shell; assigning it destroys the previous one.
        start();
        ui::gigs::GigsView* gigs = shell->gigs_view;
        window().sidebar()->button(QStringLiteral("gigs"))->click();
        ASSERT_EQ(gigs->tabs()->currentIndex(), ui::gigs::GigsView::IDX_PIPELINE);
        ASSERT_TRUE(ui::waits_for_first_read(gigs->list()));
        const QString title = QStringLiteral("New by ") + QString::fromLatin1(way);
        // Queued answer for the next dialog: it fills the title and saves through the button, and
        // the dialog's result is returned.
        prompter.dialogs.push_back([&](QDialog& d) {
            auto& dialog = dynamic_cast<ui::gigs::GigDialog&>(d);
            dialog.title_field()->setText(title);
            QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
            return dialog.result();
        });
        create();
        // Creating from either way leaves the pipeline tab in front.
        EXPECT_EQ(gigs->tabs()->currentIndex(), ui::gigs::GigsView::IDX_PIPELINE);
        const auto made = gig_controller::get_all_gigs(profile);
        const auto it = std::find_if(made.begin(), made.end(), [&](const models::Gig& g) { return g.title == title; });
        ASSERT_NE(it, made.end());
        EXPECT_EQ(shown_gig(), it->id);

        gigs->tabs()->tabBar()->setCurrentIndex(ui::gigs::GigsView::IDX_LIST);
        // Lets the list's first read run once its tab is current.
        QCoreApplication::processEvents();
        const QModelIndex current = gigs->list()->view()->selectionModel()->currentIndex();
        ASSERT_TRUE(current.isValid());
        EXPECT_EQ(current.data(ui::gigs::GigListModel::GigIdRole).toLongLong(), it->id);
        EXPECT_TRUE(gigs->list()->view()->selectionModel()->isSelected(current));
        EXPECT_EQ(shown_gig(), it->id);
        // Every gig made so far is listed: 2 rows after the first pass and 3 after the second,
        // since the data stays.
        EXPECT_EQ(gigs->list()->model()->rowCount(), int(made.size()));
    }
}

// The sidebar marks where the user is: "calendar" while the gigs view shows its calendar tab,
// "gigs" while it shows any other, however the tab came up.
TEST_F(Wired, TheSidebarMarkFollowsTheTabOfTheGigsView)
{
    const qint64 fest = gig(S("Sommerfest"), QDate::currentDate().addDays(4), S("Halle"), contact(S("Anna")));
    start();
    ui::gigs::GigsView* gigs = shell->gigs_view;
    QTabBar* bar = gigs->tabs()->tabBar();
    const auto marked = [this] { return window().sidebar()->marked(); };
    // Lists the checked sidebar buttons; each check expects exactly one.
    const auto checked = [this] {
        QStringList keys;
        for (const ui::Section& section : ui::sections())
            if (window().sidebar()->button(section.key)->isChecked())
                keys << section.key;
        return keys;
    };

    window().sidebar()->button(QStringLiteral("calendar"))->click();
    EXPECT_EQ(marked(), QStringLiteral("calendar"));
    const std::vector<std::pair<int, const char*>> tabs{{ui::gigs::GigsView::IDX_LIST, "gigs"},
                                                        {ui::gigs::GigsView::IDX_CAL, "calendar"},
                                                        {ui::gigs::GigsView::IDX_EXPORT, "gigs"},
                                                        {ui::gigs::GigsView::IDX_CAL, "calendar"},
                                                        {ui::gigs::GigsView::IDX_PIPELINE, "gigs"}};
    for (const auto& [tab, key] : tabs) {
        // Clicks the tab itself, so the tab bar's own signal path is taken.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        ASSERT_EQ(gigs->tabs()->currentIndex(), tab);
        EXPECT_EQ(checked(), QStringList{QString::fromLatin1(key)}) << tab;
    }

    // The entry "gigs" shows the tab the view was left on, and the mark says which.
    window().sidebar()->button(QStringLiteral("calendar"))->click();
    window().sidebar()->button(QStringLiteral("dashboard"))->click();
    window().sidebar()->button(QStringLiteral("gigs"))->click();
    // The gigs entry returns to the calendar tab the view was left on, and the mark follows it.
    EXPECT_EQ(gigs->tabs()->currentIndex(), ui::gigs::GigsView::IDX_CAL);
    EXPECT_EQ(checked(), QStringList{QStringLiteral("calendar")});

    // A jump to a gig brings up the list tab and marks "gigs"; so does a new gig on a day.
    Q_EMIT shell->dash_view->open_record(QStringLiteral("gig"), fest);
    EXPECT_EQ(gigs->tabs()->currentIndex(), ui::gigs::GigsView::IDX_LIST);
    EXPECT_EQ(checked(), QStringList{QStringLiteral("gigs")});
    window().sidebar()->button(QStringLiteral("calendar"))->click();
    EXPECT_EQ(checked(), QStringList{QStringLiteral("calendar")});
    // A new gig on a day also switches to the list tab.
    Q_EMIT gigs->calendar()->new_gig_on_day(QDate::currentDate());
    EXPECT_EQ(gigs->tabs()->currentIndex(), ui::gigs::GigsView::IDX_LIST);
    EXPECT_EQ(checked(), QStringList{QStringLiteral("gigs")});

    // A tab change while another section is shown leaves that section marked.
    window().sidebar()->button(QStringLiteral("finance"))->click();
    // The tab changes while finance is shown; the mark stays on finance.
    gigs->tabs()->setCurrentIndex(ui::gigs::GigsView::IDX_CAL);
    EXPECT_EQ(checked(), QStringList{QStringLiteral("finance")});
}

TEST_F(Wired, EachQuickAddEntryOpensItsDialogInItsSection)
{
    contact(S("Anna Berg"));
    start();
    struct Seen {
        QString dialog;
        QWidget* page;
        int finance_tab;
    };
    std::vector<Seen> seen;
    std::unique_ptr<QMenu> menu(window().topbar()->build_quick_add_menu(&window()));
    const QList<QAction*> entries = menu->actions();
    // Four entries, in the order contact, gig, invoice, offer.
    ASSERT_EQ(entries.size(), 4);
    for (QAction* entry : entries) {
        EXPECT_TRUE(entry->isEnabled()) << entry->text().toStdString();
        // Records the class of each dialog, the page shown and the finance tab at that moment,
        // then rejects the dialog.
        prompter.dialogs.push_back([&](QDialog& dialog) {
            seen.push_back({QString::fromLatin1(dialog.metaObject()->className()), current_page(),
                            shell->finance_view->tabs()->currentIndex()});
            return int(QDialog::Rejected);
        });
        // Back to the dashboard before each entry, so the switch to the entry's section is seen.
        shell->window->sidebar()->select(QStringLiteral("dashboard"));
        entry->trigger();
    }
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[0].dialog, QStringLiteral("ui::contacts::ContactDialog"));
    EXPECT_EQ(seen[0].page, page("contacts"));
    EXPECT_EQ(seen[1].dialog, QStringLiteral("ui::gigs::GigDialog"));
    EXPECT_EQ(seen[1].page, page("gigs"));
    EXPECT_EQ(seen[2].dialog, QStringLiteral("ui::finance::InvoiceDialog"));
    EXPECT_EQ(seen[2].page, page("finance"));
    EXPECT_EQ(seen[2].finance_tab, ui::finance::FinanceView::IDX_INVOICES);
    EXPECT_EQ(seen[3].dialog, QStringLiteral("ui::finance::OfferDialog"));
    EXPECT_EQ(seen[3].page, page("finance"));
    EXPECT_EQ(seen[3].finance_tab, ui::finance::FinanceView::IDX_OFFERS);
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("critical")).empty());

    // A dialog that is saved creates its record: the contact from the quick-add is shown.
    prompter.dialogs.push_back([](QDialog& dialog) {
        // The first line edit found in the dialog is taken as the name field.
        auto* name = dialog.findChild<QLineEdit*>();
        EXPECT_NE(name, nullptr);
        if (name)
            name->setText(QStringLiteral("Neu Kontakt"));
        dialog.accept();
        return dialog.result();
    });
    entries[0]->trigger();
    EXPECT_EQ(window().sidebar()->marked(), QStringLiteral("contacts"));
}

TEST_F(Wired, TheProfileButtonOpensTheProfileTabOfTheSettings)
{
    start();
    // Another tab first, so the jump back to tab 0 is seen.
    shell->settings_view->tabs()->setCurrentIndex(2);
    window().topbar()->profile_button()->click();
    EXPECT_EQ(current_page(), page("settings"));
    EXPECT_EQ(window().sidebar()->marked(), QStringLiteral("settings"));
    EXPECT_EQ(shell->settings_view->tabs()->currentIndex(), 0);
}

TEST_F(Wired, DashboardSignalsSwitchSectionsAndJumpToRecords)
{
    const qint64 anna = contact(S("Anna Berg"));
    const qint64 fest = gig(S("Sommerfest"), QDate::currentDate().addDays(20), S("Halle"), anna);
    const qint64 bill = invoice(anna).id;
    const qint64 proposal = offer(anna).id;
    start();
    ui::dashboard::DashboardView* dash = shell->dash_view;

    // Signal and target page; the signals are member functions emitted by calling them.
    const std::vector<std::pair<void (ui::dashboard::DashboardView::*)(), const char*>> switches{
        {&ui::dashboard::DashboardView::open_gigs, "gigs"},
        {&ui::dashboard::DashboardView::open_finance, "finance"},
        {&ui::dashboard::DashboardView::open_contacts, "contacts"},
        {&ui::dashboard::DashboardView::open_backup, "backup"}};
    for (const auto& [signal, key] : switches) {
        // Back to the dashboard each time, so every switch is seen.
        window().sidebar()->select(QStringLiteral("dashboard"));
        (dash->*signal)();
        EXPECT_EQ(current_page(), page(key)) << key;
        EXPECT_EQ(window().sidebar()->marked(), QString::fromLatin1(key));
    }

    Q_EMIT dash->open_record(QStringLiteral("gig"), fest);
    EXPECT_EQ(current_page(), page("gigs"));
    EXPECT_EQ(shell->gigs_view->tabs()->currentIndex(), ui::gigs::GigsView::IDX_LIST);
    EXPECT_EQ(shown_gig(), fest);

    // The contact is loaded even when the list's search hides it.
    shell->contacts_view->_list_panel->search_field()->setText(QStringLiteral("zzz"));
    Q_EMIT dash->open_record(QStringLiteral("contact"), anna);
    EXPECT_EQ(current_page(), page("contacts"));
    EXPECT_EQ(shown_contact(), anna);

    Q_EMIT dash->open_record(QStringLiteral("invoice"), bill);
    EXPECT_EQ(current_page(), page("finance"));
    EXPECT_EQ(shell->finance_view->tabs()->currentIndex(), ui::finance::FinanceView::IDX_INVOICES);
    EXPECT_EQ(shown_invoice(), bill);

    Q_EMIT dash->open_record(QStringLiteral("offer"), proposal);
    EXPECT_EQ(shell->finance_view->tabs()->currentIndex(), ui::finance::FinanceView::IDX_OFFERS);
    EXPECT_EQ(shown_offer(), proposal);

    // Another kind changes nothing.
    Q_EMIT dash->open_record(QStringLiteral("setlist"), 1);
    EXPECT_EQ(current_page(), page("finance"));

    // The contacts view's gig jump.
    Q_EMIT shell->contacts_view->gig_open_requested(fest);
    EXPECT_EQ(current_page(), page("gigs"));
    EXPECT_EQ(shown_gig(), fest);

    // A jump to a record deleted in the meantime tells so and stays where it is.
    gig_controller::soft_delete_gig(fest);
    window().sidebar()->select(QStringLiteral("dashboard"));
    Q_EMIT dash->open_record(QStringLiteral("gig"), fest);
    EXPECT_EQ(current_page(), page("dashboard"));
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("information"));
    EXPECT_EQ(prompter.calls[0].title, i18n::_("qa_gig"));
    EXPECT_EQ(prompter.calls[0].text, i18n::_("search_record_gone"));
}

TEST_F(Wired, TheGlobalSearchFindsEverySectionAndEachRowJumpsToItsRecord)
{
    const qint64 maria = contact(S("Maria Klein"), S("Marlin Events"));
    // A gig on 1 July 2026, shown in the result as dd.MM.yyyy.
    const qint64 fest = gig(S("Sommerfest"), QDate(2026, 7, 1), S("Markthalle"), maria);
    const models::Invoice bill = invoice(maria);
    gig_controller::set_next_action(fest, S("Mail an Veranstalter"), std::nullopt);
    contact_controller::set_next_action(maria, S("Material schicken"), std::nullopt);
    // The contact's completed action becomes an activity row.
    contact_controller::complete_next_action(maria);
    start();

    const auto rows = search(QStringLiteral("ma"));
    // Sections in this order: contacts, gigs, invoices, open actions, activity; each header
    // followed by its rows.
    const std::vector<std::pair<QString, QString>> expected{
        {QString(), i18n::_("sec_contacts")},    {S("contact"), S("Maria Klein (Marlin Events)")},
        {QString(), i18n::_("sec_gigs")},        {S("gig"), S("Sommerfest  ·  01.07.2026")},
        {QString(), i18n::_("sec_invoices")},    {S("invoice"), bill.invoice_number + S("  ·  Maria Klein")},
        {QString(), i18n::_("sec_open_action")}, {S("open_action"), S("➤ Mail an Veranstalter  ·  Sommerfest")},
        {QString(), i18n::_("sec_activity")},    {S("activity"), S("✓ Material schicken  ·  Maria Klein")}};
    EXPECT_EQ(rows, expected);
    // Index 0 is the gig's open action and index 1 the contact's activity, in row order.
    ASSERT_EQ(shell->_activity_targets.size(), 2U);
    EXPECT_EQ(shell->_activity_targets[0], ui::RecordKey(S("gig"), fest));
    EXPECT_EQ(shell->_activity_targets[1], ui::RecordKey(S("contact"), maria));

    click_result(S("Maria Klein (Marlin Events)"));
    EXPECT_EQ(current_page(), page("contacts"));
    EXPECT_EQ(shown_contact(), maria);
    // A jump clears the search field.
    EXPECT_TRUE(window().topbar()->search_field()->text().isEmpty());

    search(QStringLiteral("ma"));
    click_result(S("Sommerfest  ·  01.07.2026"));
    EXPECT_EQ(current_page(), page("gigs"));
    EXPECT_EQ(shown_gig(), fest);

    search(QStringLiteral("ma"));
    click_result(bill.invoice_number + S("  ·  Maria Klein"));
    EXPECT_EQ(current_page(), page("finance"));
    EXPECT_EQ(shown_invoice(), bill.id);

    search(QStringLiteral("ma"));
    click_result(S("➤ Mail an Veranstalter  ·  Sommerfest"));
    EXPECT_EQ(current_page(), page("gigs"));
    EXPECT_EQ(shown_gig(), fest);

    search(QStringLiteral("ma"));
    // The dashboard is selected so the switch to contacts is seen.
    window().sidebar()->select(QStringLiteral("dashboard"));
    click_result(S("✓ Material schicken  ·  Maria Klein"));
    EXPECT_EQ(current_page(), page("contacts"));
    EXPECT_EQ(shown_contact(), maria);

    // An index outside the targets is ignored.
    window().sidebar()->select(QStringLiteral("dashboard"));
    // Only two targets: index 2 and index -1 are outside them.
    ui::wiring::_on_search_navigate(*shell, S("activity"), 2);
    ui::wiring::_on_search_navigate(*shell, S("open_action"), -1);
    EXPECT_EQ(current_page(), page("dashboard"));
    EXPECT_TRUE(prompter.calls.empty());

    // A row that outlived its record: a message, the section stays, the program goes on.
    const std::vector<std::tuple<QString, const char*, std::function<void()>>> stale{
        {S("Sommerfest  ·  01.07.2026"), "qa_gig", [&] { gig_controller::soft_delete_gig(fest); }},
        {bill.invoice_number + S("  ·  Maria Klein"), "qa_invoice",
         [&] { finance_controller::soft_delete_invoice(bill.id); }},
        {S("Maria Klein (Marlin Events)"), "qa_contact", [&] { contact_controller::soft_delete_contact(maria); }}};
    for (const auto& [row, title, remove] : stale) {
        window().sidebar()->select(QStringLiteral("dashboard"));
        prompter.calls.clear();
        search(QStringLiteral("ma"));
        remove();
        click_result(row);
        EXPECT_EQ(current_page(), page("dashboard")) << row.toStdString();
        ASSERT_EQ(prompter.calls.size(), 1U) << row.toStdString();
        EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("information"));
        EXPECT_EQ(prompter.calls[0].title, i18n::_(title));
        EXPECT_EQ(prompter.calls[0].text, i18n::_("search_record_gone"));
    }
    // The completed step of the deleted contact is still found; its record is gone.
    prompter.calls.clear();
    search(QStringLiteral("ma"));
    click_result(S("✓ Material schicken  ·  Maria Klein"));
    EXPECT_EQ(current_page(), page("dashboard"));
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].title, i18n::_("qa_contact"));
}

TEST_F(Wired, EachSearchSectionListsAtMostFiveAndTheIndexesRunAcrossTheLastTwo)
{
    std::vector<qint64> ids;
    // Six of each kind, made out of order; every name contains "ab".
    for (const char* name : {"Abt F", "Abt B", "Abt D", "Abt A", "Abt E", "Abt C"}) {
        const qint64 id = contact(S(name));
        ids.push_back(id);
        gig(S("Gig ") + S(name), QDate(2026, 3, 1), S("Ort"), id);
        invoice(id);
        contact_controller::set_next_action(id, S("Abholen"), std::nullopt);
        contact_controller::complete_next_action(id);
        contact_controller::set_next_action(id, S("Abrechnen"), std::nullopt);
    }
    start();
    const std::vector<ui::SearchResult> results = ui::wiring::_global_search(*shell, S("ab"));
    std::map<QString, int> per_kind;
    for (const auto& result : results)
        ++per_kind[result.type_key];
    EXPECT_EQ(per_kind,
              (std::map<QString, int>{
                  {S("contact"), 5}, {S("gig"), 5}, {S("invoice"), 5}, {S("open_action"), 5}, {S("activity"), 5}}));
    // Five per section × five sections = 25.
    ASSERT_EQ(results.size(), 25U);
    QStringList names;
    for (int i = 0; i < 5; ++i)
        names << results[std::size_t(i)].text;
    // Contacts sorted by name; the sixth, "Abt F", is cut.
    EXPECT_EQ(names, (QStringList{S("Abt A"), S("Abt B"), S("Abt C"), S("Abt D"), S("Abt E")}));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(results[std::size_t(15 + i)].id, i);
    EXPECT_EQ(shell->_activity_targets.size(), 10U);

    // The database folds A to Z only for contacts; gigs fold the whole of Unicode.
    contact(S("Müller"));
    gig(S("Müller-Party"), QDate(2026, 4, 1), S("Saal"), ids[0]);
    const auto upper = ui::wiring::_global_search(*shell, S("MÜLLER"));
    ASSERT_EQ(upper.size(), 1U);
    EXPECT_EQ(upper[0].type_key, S("gig"));
    EXPECT_EQ(upper[0].text, S("Müller-Party  ·  01.04.2026"));
}

TEST_F(Wired, ActionsDueAtStartAreShownOnceAndNotNotifiedAgain)
{
    const qint64 anna = contact(S("Anna Berg"));
    const qint64 fest = gig(S("Sommerfest"), QDate::currentDate().addDays(20), S("Halle"), anna);
    // Two days overdue, and due today.
    contact_controller::set_next_action(anna, S("Anrufen"), QDate::currentDate().addDays(-2));
    gig_controller::set_next_action(fest, S("Technik klären"), QDate::currentDate());
    QStringList dialog_texts;
    // The start shows the due actions in a dialog; the reader keeps every label's text.
    start([&](QDialog& dialog) {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            dialog_texts << label->text();
    });
    EXPECT_TRUE(dialog_texts.contains(S("  • 👤 Anrufen  –  Anna Berg  [2T überfällig]")))
        << dialog_texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dialog_texts.contains(S("  • 🎵 Technik klären  –  Sommerfest  [heute fällig]")));
    // One summary notification for both actions, and both records kept as notified.
    ASSERT_EQ(notes.size(), 1U); // the summary
    EXPECT_EQ(notes[0].title, i18n::_("rem_notify_title"));
    EXPECT_EQ(shell->_notified_action_keys, (std::set<ui::RecordKey>{{S("contact"), anna}, {S("gig"), fest}}));

    // The timer runs every 30 minutes; its first tick does not notify them again.
    ASSERT_NE(shell->_due_timer, nullptr);
    EXPECT_EQ(shell->_due_timer->parent(), &window());
    EXPECT_TRUE(shell->_due_timer->isActive());
    EXPECT_EQ(shell->_due_timer->interval(), 30 * 60000);
    // Waits for ticks, not for a time in which a busy machine may not get to one.
    QSignalSpy ticks(shell->_due_timer, &QTimer::timeout);
    // Restarted at 1 ms so ticks come fast; QSignalSpy counts them rather than waiting for a time
    // span.
    shell->_due_timer->start(1);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 10000);
    EXPECT_EQ(notes.size(), 1U);

    // A newly due action: one notification with its text and reference, once. A record counts
    // once per run, whatever its action.
    const models::Invoice bill = invoice(anna);
    // A new record due today gives a second notification naming its action and invoice number.
    finance_controller::set_invoice_next_action(bill.id, S("Zahlung prüfen"), QDate::currentDate());
    QTRY_COMPARE_WITH_TIMEOUT(notes.size(), 2U, 10000);
    EXPECT_EQ(notes[1].title, i18n::_("notify_due_action_title"));
    EXPECT_EQ(notes[1].message, S("Zahlung prüfen – ") + bill.invoice_number);
    // Anna's record was notified already; a new action on it adds no notification.
    contact_controller::set_next_action(anna, S("Nochmal anrufen"), QDate::currentDate());
    const qsizetype ticked = ticks.count();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= ticked + 2, 10000);
    EXPECT_EQ(notes.size(), 2U);

    // Three at once: one notification with their number.
    shell->_due_timer->stop();
    for (const char* name : {"Ben", "Cem", "Dora"})
        contact_controller::set_next_action(contact(S(name)), S("Melden"), QDate::currentDate().addDays(-1));
    // Three new records at once give one notification with their number.
    ui::wiring::_check_due_actions(*shell);
    ASSERT_EQ(notes.size(), 3U);
    EXPECT_EQ(notes[2].title, i18n::_("notify_due_actions_title"));
    EXPECT_EQ(notes[2].message, i18n::_("notify_due_actions_body", {{"n", S("3")}}));
    // A second check finds nothing new.
    ui::wiring::_check_due_actions(*shell);
    EXPECT_EQ(notes.size(), 3U);
}

TEST_F(Wired, NothingDueShowsNoDialogAndNoNotification)
{
    contact_controller::set_next_action(contact(S("Anna Berg")), S("Anrufen"), QDate::currentDate().addDays(1));
    bool dialog = false;
    start([&](QDialog&) { dialog = true; });
    // Runs events once more so a dialog could still have come up.
    QApplication::processEvents();
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(shell->_notified_action_keys.empty());
}

TEST_F(Wired, NotificationsOffRunNoTimerUntilTheSettingsSwitchThemOn)
{
    settings_controller::set_setting(S("notify_enabled"), S("0"));
    start();
    ASSERT_NE(shell->_due_timer, nullptr);
    // With notifications off the timer exists but does not run.
    EXPECT_FALSE(shell->_due_timer->isActive());

    settings_controller::set_setting(S("notify_enabled"), S("1"));
    settings_controller::set_setting(S("notify_interval_min"), S("15"));
    // The signal re-reads the settings: the timer starts with 15 minutes.
    Q_EMIT shell->settings_view->notifications_changed();
    EXPECT_TRUE(shell->_due_timer->isActive());
    EXPECT_EQ(shell->_due_timer->interval(), 15 * 60000);
    // Within 5 s of a full interval, so the timer was restarted, not just given a new interval.
    EXPECT_GT(shell->_due_timer->remainingTime(), 15 * 60000 - 5000); // a full interval from now

    settings_controller::set_setting(S("notify_enabled"), S("0"));
    Q_EMIT shell->settings_view->notifications_changed();
    EXPECT_FALSE(shell->_due_timer->isActive());
}

TEST_F(Wired, TheIntervalSettingIsReadSafely)
{
    constexpr int max = ui::wiring::MAX_NOTIFY_INTERVAL_MIN;
    // Unreadable values fall back to 30, values below 1 become 1, spaces and a leading plus are
    // accepted, and values above the maximum become it.
    const std::vector<std::pair<const char*, int>> table{{"30", 30},
                                                         {"", 30},
                                                         {"abc", 30},
                                                         {"1.5", 30},
                                                         {"15min", 30},
                                                         {"+", 30},
                                                         {"0", 1},
                                                         {"-5", 1},
                                                         {" 45 ", 45},
                                                         {"+7", 7},
                                                         {"1440", 1440},
                                                         {"35791", 35791},
                                                         {"35792", max},
                                                         {"99999999999999999999999999999999", max},
                                                         {"-99999999999999999999999999", 1}};
    for (const auto& [value, minutes] : table)
        EXPECT_EQ(ui::wiring::notify_interval_minutes(S(value)), minutes) << value;
    // 35791 × 60000 = 2147460000 fits in an int, while 35792 × 60000 = 2147520000 does not.
    EXPECT_EQ(max, 35791);

    start();
    for (const auto& [value, minutes] : table) {
        settings_controller::set_setting(S("notify_interval_min"), S(value));
        // Each value is applied to the running timer, which stays active with the expected
        // interval.
        ui::wiring::_apply_notification_settings(*shell);
        EXPECT_EQ(shell->_due_timer->interval(), minutes * 60000) << value;
        EXPECT_TRUE(shell->_due_timer->isActive()) << value;
    }
}

} // namespace
