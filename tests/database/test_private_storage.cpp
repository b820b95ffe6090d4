// The data folder and the database are the user's alone, and deleted rows do not linger in the
// database file.

#include "config.h"
#include "database/engine.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

unsigned mode_of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 07777;
    return info.st_mode & 0777;
}

} // namespace

TEST(PrivateStorage, TheDataFolderAndTheDatabaseAreOwnerOnlyAndDeleteSecurely)
{
    const QString data_dir = QDir::homePath() + QStringLiteral("/.local/share/Tarvello");
    ASSERT_FALSE(QFileInfo::exists(data_dir)) << "needs a fresh home";
    config::init();
    database::init_db();

    EXPECT_EQ(mode_of(config::DATA_DIR()), 0700u);
    for (const QString& dir : {config::ATTACHMENTS_DIR(), config::BACKUP_DIR(), config::PDF_DIR(), config::LOG_DIR()})
        EXPECT_EQ(mode_of(dir), 0700u) << dir.toStdString();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString path = config::DB_PATH() + QLatin1String(suffix);
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(mode_of(path), 0600u) << path.toStdString();
    }
    const QVariant secure =
        database::db_session([](database::Session& s) { return s.scalar(QStringLiteral("PRAGMA secure_delete")); });
    EXPECT_EQ(secure.toInt(), 1);

    // A deleted secret is overwritten in the file, not left in a free page.
    const QString secret = QStringLiteral("geheimes-passwort-4711");
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('smtp_password', ?)"), {secret});
    });
    database::db_session(
        [](database::Session& s) { s.exec(QStringLiteral("DELETE FROM settings WHERE key = 'smtp_password'")); });
    database::close_all_connections(); // folds the log into the main file
    EXPECT_FALSE(testing_support::read_file(config::DB_PATH()).contains(secret.toUtf8()));
}
