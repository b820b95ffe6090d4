#include "database/engine.h"

#include "config.h"
#include "database/models.h"

#include <SQLiteCpp/Backup.h>

#include <array>
#include <memory>

namespace database {

void set_sqlite_pragma(SQLite::Database& connection)
{
    connection.exec("PRAGMA foreign_keys = ON");
    connection.exec("PRAGMA journal_mode = WAL");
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
    auto source = pool.acquire();
    try {
        SQLite::Database target(target_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Backup backup(target, *source);
        backup.executeStep(-1);
        pool.release(std::move(source));
    } catch (...) {
        pool.release(std::move(source));
        throw;
    }
}

void close_all_connections() { get_engine().close_all(); }

} // namespace database
