#include "config.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "support/fixtures.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using i18n::_;

namespace {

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
    ASSERT_TRUE(ui::init_data_folder());
    for (const char* folder : {"attachments", "backups", "logs", "pdfs"})
        EXPECT_TRUE(QFileInfo(QDir(config::DATA_DIR()).filePath(QLatin1String(folder))).isDir()) << folder;
    ui::set_application_identity();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Tarvello"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Quillmere"));

    std::unique_ptr<ui::Shell> shell = ui::start_shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(prompter.calls.empty());
    ui::MainWindow& window = *shell->window;
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.stack()->currentWidget(), window.view(QStringLiteral("dashboard")));
    EXPECT_EQ(window.sidebar()->marked(), QStringLiteral("dashboard"));
    EXPECT_TRUE(QFileInfo::exists(config::DB_PATH()));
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
    EXPECT_EQ(window.stack()->currentWidget(), window.view(QStringLiteral("gigs")));
    EXPECT_EQ(window.sidebar()->marked(), QStringLiteral("calendar"));

    // A second start finds the same profile.
    shell.reset();
    std::unique_ptr<ui::Shell> again = ui::start_shell();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->profile_id, profile->id);
}

TEST(Startup, EnglishFromTheLanguageFile)
{
    ui::ScriptedPrompter prompter;
    ASSERT_TRUE(ui::init_data_folder());
    write_file(QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json")), R"({"lang": "en"})");
    std::unique_ptr<ui::Shell> shell = ui::start_shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->window->sidebar()->button(QStringLiteral("contacts"))->full_label(), QStringLiteral("👥  Contacts"));
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(QLocale().territory(), QLocale::UnitedKingdom);
}

TEST(Startup, AnUnfinishedRestoreIsRolledBackBeforeTheDatabaseIsOpened)
{
    ui::ScriptedPrompter prompter;
    ASSERT_TRUE(ui::init_data_folder());
    std::unique_ptr<ui::Shell> shell = ui::start_shell();
    ASSERT_NE(shell, nullptr);
    database::db_session([](database::Session& s) {
        s.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('marker', 'vorher')"));
    });
    shell.reset();
    database::close_all_connections();
    const QByteArray database = testing_support::read_file(config::DB_PATH());

    // What a restore killed right after moving the database aside leaves behind.
    const QDir restore(QDir(config::DATA_DIR()).filePath(QStringLiteral(".restore-k1ll3d")));
    ASSERT_TRUE(restore.mkpath(QStringLiteral("previous")));
    ASSERT_TRUE(QFile::rename(config::DB_PATH(), restore.filePath(QStringLiteral("previous/tarvello.db"))));
    write_file(restore.filePath(QStringLiteral("restore-state.json")),
               R"({"state": "replacing", "moves": [{"live": "tarvello.db", "work": "previous/tarvello.db", "aside": true},
                   {"live": "tarvello.db", "work": "extracted/tarvello.db", "aside": false}]})");

    ASSERT_TRUE(ui::init_data_folder());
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
    write_file(config::DB_PATH(), QByteArray("this is not a database\n").repeated(200));
    write_file(QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json")), R"({"lang": "de"})");
    const auto before = snapshot(config::DATA_DIR());

    EXPECT_EQ(ui::start_shell(), nullptr);
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("critical"));
    EXPECT_EQ(prompter.calls[0].title, QStringLiteral("Tarvello"));
    EXPECT_TRUE(prompter.calls[0].text.contains(config::DB_PATH())) << prompter.calls[0].text.toStdString();
    EXPECT_FALSE(any_window_visible());
    EXPECT_EQ(snapshot(config::DATA_DIR()), before);
}

// The real program: the error reaches standard error before any window, and the data folder is
// as it was. The message box then waits for the user, so the test ends the process itself.
// Returns the program's line on standard error ("Tarvello: ...").
QString run_until_error(const QString& home)
{
    QProcess program;
    program.setReadChannel(QProcess::StandardError);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tarvello"), {});
    EXPECT_TRUE(program.waitForStarted(20000));
    QString line;
    while (line.isEmpty() && program.waitForReadyRead(30000)) {
        while (program.canReadLine()) {
            const QString next = QString::fromUtf8(program.readLine());
            if (next.startsWith(QLatin1String("Tarvello: ")))
                line = next;
        }
    }
    // Still running: the message box waits for its answer.
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished(10000);
    return line;
}

TEST(StartupProgram, ADataFolderThatCannotBeCreated)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home-is-a-file"));
    write_file(home, "x");
    const QString err = run_until_error(home);
    EXPECT_TRUE(err.startsWith(QStringLiteral("Tarvello: Der Ordner"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("kann nicht angelegt werden"))) << err.toStdString();
    EXPECT_EQ(testing_support::read_file(home), QByteArray("x"));
}

TEST(StartupProgram, ADatabaseFileThatIsNoDatabase)
{
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral(".local/share/Tarvello"));
    for (const char* folder : {"attachments", "backups", "logs", "pdfs"})
        ASSERT_TRUE(QDir().mkpath(data + QLatin1Char('/') + QLatin1String(folder)));
    write_file(data + QStringLiteral("/tarvello.db"), "garbage, not SQLite");
    const auto before = snapshot(data);
    const QString err = run_until_error(home.path());
    EXPECT_TRUE(err.startsWith(QStringLiteral("Tarvello: Die Datenbank"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("tarvello.db"))) << err.toStdString();
    EXPECT_EQ(snapshot(data), before);
}

} // namespace
