#include "database/engine.h"

#include "config.h"
#include "database/indexed_conditions.h"
#include "database/models.h"
#include "platform/errors.h"
#include "platform/owner_only.h"

#include <SQLiteCpp/Backup.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <memory>

namespace database {

namespace {

/// A database file that SQLite has just created is still empty: make it owner-only before the
/// first write. SQLite gives its -wal and -shm files the database file's mode when it creates
/// them, so this must happen before the journal mode is set.
void restrict_new_database_file(SQLite::Database& connection)
{
    const QString path = QString::fromStdString(connection.getFilename());
    const QFileInfo file(path);
    if (!path.isEmpty() && file.isFile() && file.size() == 0)
        platform::restrict_to_owner(path);
}

} // namespace

void set_sqlite_pragma(SQLite::Database& connection)
{
    restrict_new_database_file(connection);
    connection.exec("PRAGMA foreign_keys = ON");
    connection.exec("PRAGMA journal_mode = WAL");
    // Deleted rows (a removed password, a deleted contact) are overwritten, not left in free pages.
    connection.exec("PRAGMA secure_delete = ON");
    // The global search folds gig and invoice texts over the whole of Unicode, in the database.
    orm::register_fold_case(connection);
}

namespace {
std::unique_ptr<orm::ConnectionPool>& engine_storage()
{
    static std::unique_ptr<orm::ConnectionPool> engine;
    return engine;
}
} // namespace

orm::ConnectionPool& get_engine()
{
    auto& engine = engine_storage();
    if (!engine)
        engine = std::make_unique<orm::ConnectionPool>(config::DB_PATH(), &set_sqlite_pragma);
    return *engine;
}

void dispose_engine()
{
    auto& engine = engine_storage();
    if (!engine)
        return;
    engine->close_all();
    engine.reset();
}

orm::ConnectionPool& get_session_factory() { return get_engine(); }

void init_db()
{
    db_session([](Session& s) {
        for (const models::TableSchema& table : models::all_tables()) {
            const bool exists = s.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                         {table.name})
                                    .toLongLong() > 0;
            if (!exists)
                s.exec(table.create_sql);
        }
    });
    _migrate();
    db_session([](Session& s) {
        for (const QString& name : models::indexed::REPLACED_INDEXES)
            s.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(name));
        for (const QString& statement : models::all_indexes())
            s.exec(statement);
    });
    db_session([](Session& s) {
        for (const auto& table : models::all_trigram_tables())
            text_search::ensure_trigram_table(s, table);
        for (const QString& source : models::change_token_sources())
            text_search::ensure_change_token(s, source);
    });
}

namespace {
struct UpgradeStep {
    const char* table;
    const char* column;
    const char* declaration;
};

constexpr std::array<UpgradeStep, 19> UPGRADE_STEPS{{
    {"setlists", "profile_id", "INTEGER REFERENCES profiles(id)"},
    {"tracks", "profile_id", "INTEGER REFERENCES profiles(id)"},
    {"tracks", "duration_sec", "INTEGER"},
    {"gigs", "category", "TEXT"},
    {"gigs", "is_recurring", "INTEGER DEFAULT 0"},
    {"gigs", "location_lat", "REAL"},
    {"gigs", "location_lon", "REAL"},
    {"gigs", "next_action", "TEXT"},
    {"gigs", "next_action_date", "DATE"},
    {"contacts", "next_action", "TEXT"},
    {"contacts", "next_action_date", "DATE"},
    {"invoices", "next_action", "TEXT"},
    {"invoices", "next_action_date", "DATE"},
    {"offers", "next_action", "TEXT"},
    {"offers", "next_action_date", "DATE"},
    {"next_action_log", "profile_id", "INTEGER REFERENCES profiles(id)"},
    {"offers", "template_id", "INTEGER REFERENCES offer_templates(id)"},
    {"profiles", "home_lat", "REAL"},
    {"profiles", "home_lon", "REAL"},
}};
} // namespace

int _migrate()
{
    int applied = 0;
    for (const UpgradeStep& step : UPGRADE_STEPS) {
        try {
            db_session([&](Session& s) {
                s.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                           .arg(QString::fromUtf8(step.table), QString::fromUtf8(step.column),
                                QString::fromUtf8(step.declaration)));
            });
            ++applied;
        } catch (const std::exception&) {
            // The column exists already (or the table is missing): nothing to upgrade here.
        }
    }
    return applied;
}

void backup_database_to(const QString& target_path)
{
    auto& pool = get_engine();
    const QString shown_path = QDir::toNativeSeparators(target_path);
    // The copy is the whole database: owner-only from its first byte.
    {
        QFile file(target_path);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, platform::OWNER_ONLY_FILE)) {
            const int error = errno;
            throw platform::FileError(platform::FileError::Kind::CopyDatabase, shown_path,
                                      platform::reason_from_file_device(file, error));
        }
    }
    auto source = pool.acquire();
    try {
        SQLite::Database target(target_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Backup backup(target, *source);
        backup.executeStep(-1);
        pool.release(std::move(source));
    } catch (const SQLite::Exception& e) {
        // A full disk ends the copy here ("database or disk is full").
        pool.release(std::move(source));
        throw platform::FileError(platform::FileError::Kind::CopyDatabase, shown_path,
                                  platform::reason_from_sqlite(e.getErrorCode(), QString::fromUtf8(e.what())));
    } catch (...) {
        pool.release(std::move(source));
        throw;
    }
}

void close_all_connections() { get_engine().close_all(); }

} // namespace database
