#include "support/fixtures.h"

#include "config.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>

namespace testing_support {

QString test_data(const QString& name) { return QDir(QStringLiteral(TARVELLO_TEST_DATA)).filePath(name); }

void DatabaseTest::SetUp()
{
    config::init();
    database::init_db();
}

void DatabaseTest::TearDown() { platform::clock::set_fixed_now(std::nullopt); }

void empty_data()
{
    database::db_session([](database::Session& s) {
        s.exec(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        for (const QVariantList& row : s.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'")))
            s.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(row.front().toString()));
        for (const QVariantList& row :
             s.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")))
            s.exec(QStringLiteral("DELETE FROM \"%1\"").arg(row.front().toString()));
    });
    for (const QString& dir : {config::ATTACHMENTS_DIR(), config::BACKUP_DIR()}) {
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

} // namespace testing_support
