/*
 * Shared test helpers: they reset the database and data folders between cases, read files, and
 * rerun one case of this same executable in a child process. passes_on_screen writes a screen
 * description with offscreen_platform, passes the size in TARVELLO_OWN_SCREEN, and hands over to
 * passes_in_child; the child reads the size back through own_screen.
 */
#include "support/fixtures.h"

#include "config.h"
#include "database/models.h"
#include "i18n.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace testing_support {

QString test_data(const QString& name) { return QDir(QStringLiteral(TARVELLO_TEST_DATA)).filePath(name); }

void DatabaseTest::SetUp()
{
    config::init();
    database::init_db();
}

// Clears any fixed time a case set, so later cases see the real clock again.
void DatabaseTest::TearDown() { platform::clock::set_fixed_now(std::nullopt); }

void empty_tables()
{
    database::db_session([](database::Session& s) {
        // SQLite then checks foreign keys only when the outermost transaction commits, so the
        // order of the deletes below cannot make one fail midway.
        s.exec(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        // Triggers go first so that none fires on the deletes below; a trigger a case made to fail
        // would otherwise stop them.
        for (const QVariantList& row : s.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'")))
            s.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(row.front().toString()));
        for (const models::TableSchema& table : models::all_tables())
            s.exec(QStringLiteral("DELETE FROM \"%1\"").arg(table.name));
    });
    // The search tables, whose triggers went with the others, are made anew from the empty tables.
    database::init_db();
}

void empty_data()
{
    empty_tables();
    for (const QString& dir : {config::ATTACHMENTS_DIR(), config::BACKUP_DIR()}) {
        // Removing and recreating leaves the folder empty but existing.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool passes_in_child(const QString& test, const QProcessEnvironment& environment)
{
    QTemporaryDir dir;
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString report = dir.filePath(QStringLiteral("report.json"));
    // The child is this executable, limited by the filter to one case, and writes its results as
    // JSON into the temporary folder.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_output=json:") + report});
    // Two minutes at most; a child that hangs, crashes or exits non-zero counts as not passed.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    // A filter that matches nothing passes too: the case must have run, and not been skipped.
    const QJsonObject ran = QJsonDocument::fromJson(read_file(report)).object();
    // Exactly one case must have run; a misspelt name, for example, gives a tests count of 0 and
    // so false.
    return ran.value(QStringLiteral("tests")).toInt() == 1 && ran.value(QStringLiteral("disabled")).toInt() == 0 &&
           !read_file(report).contains("\"result\": \"SKIPPED\"");
}

QString offscreen_platform(const QSize& size, const QString& folder)
{
    const QString config = QDir(folder).filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // One screen at 0,0 of the given size, 96 DPI and device pixel ratio 1.
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                              "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8());
    return QStringLiteral("offscreen:configfile=") + config;
}

bool passes_on_screen(const QSize& size, const QString& test)
{
    QTemporaryDir dir;
    const QString platform = offscreen_platform(size, dir.path());
    if (platform.isEmpty())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("TARVELLO_OWN_SCREEN"),
                       QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    return passes_in_child(test, environment);
}

QSize own_screen()
{
    const QStringList parts = qEnvironmentVariable("TARVELLO_OWN_SCREEN").split(QLatin1Char('x'));
    // Anything but two parts, such as an unset variable giving one empty part, yields an invalid
    // QSize.
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

InLanguage::InLanguage(const QString& lang)
{
    i18n::save_lang(lang);
    i18n::apply_default_locale();
}

InLanguage::~InLanguage()
{
    i18n::save_lang(QStringLiteral("de"));
    i18n::apply_default_locale();
}

} // namespace testing_support
