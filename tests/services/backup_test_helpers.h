#pragma once

// Small helpers shared by the backup tests: files, hashes of whole folders and marker rows.

#include "config.h"
#include "database/engine.h"
#include "support/fixtures.h"
#include "support/python.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <map>

#include <ctime>

namespace backup_tests {

/// Sets the local time zone for one test and puts the previous one back.
struct ZoneForTest {
    explicit ZoneForTest(const char* zone) : before(qgetenv("TZ")), had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneForTest()
    {
        if (had)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        tzset();
    }
    QByteArray before;
    bool had;
};


inline void write_file(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QString sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

/// Every entry below `root` (relative path -> content hash, "<dir>" or "<link>").
inline std::map<QString, QString> tree(const QString& root)
{
    std::map<QString, QString> entries;
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo info(path);
        const QString key = QDir(root).relativeFilePath(path);
        if (info.isSymLink())
            entries[key] = QStringLiteral("<link>");
        else if (info.isDir())
            entries[key] = QStringLiteral("<dir>");
        else
            entries[key] = sha256(path);
    }
    return entries;
}

/// The live data as bytes: the database file (with its journal files, if any) and the
/// attachments folder. Closes the connections first, so that the database file is complete.
inline std::map<QString, QString> live_state()
{
    database::close_all_connections();
    std::map<QString, QString> state;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString path = config::DB_PATH() + QLatin1String(suffix);
        if (QFileInfo::exists(path))
            state[QStringLiteral("db") + QLatin1String(suffix)] = sha256(path);
    }
    for (const auto& [key, value] : tree(config::ATTACHMENTS_DIR()))
        state[QStringLiteral("attachments/") + key] = value;
    return state;
}

inline void put_marker(const QString& key, const QString& value)
{
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"), {key, value});
    });
}

inline QString marker(const QString& key)
{
    return database::db_session([&](database::Session& s) {
        return s.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key}).toString();
    });
}

inline QString attachment(const QString& relative)
{
    return QDir(config::ATTACHMENTS_DIR()).filePath(relative);
}

/// Runs Debian's Python and fails the test on a non-zero exit; returns its standard output.
inline QString python_ok(const QString& script, const QStringList& arguments = {})
{
    const auto result = testing_support::run_python(script, arguments);
    EXPECT_EQ(result.exit_code, 0) << result.err.toStdString() << result.out.toStdString();
    return result.out;
}

} // namespace backup_tests
