#pragma once

// The storage engine on DB_PATH: units of work, table creation, the schema upgrade, and the two
// services backups need (a consistent online copy, closing every connection).

#include "platform/orm.h"

namespace database {

using Session = orm::Session;

/// The one connection pool of the process on DB_PATH, created on first use.
orm::ConnectionPool& get_engine();

/// Closes every connection and drops the engine; the next use creates it anew on the DB_PATH
/// of that moment (a process that moves to another data folder, such as a test run of many
/// cases). Throws std::logic_error while a unit of work is open.
void dispose_engine();

/// The factory of units of work; here the same object as the engine.
orm::ConnectionPool& get_session_factory();

/// Runs on every new connection: a newly created database file made owner-only, foreign keys
/// on, write-ahead journal, secure delete.
void set_sqlite_pragma(SQLite::Database& connection);

/// A unit of work: commits when `block` returns, rolls back and rethrows on any error, always
/// returns its connection. Returns what `block` returns.
template <class F> decltype(auto) db_session(F&& block)
{
    return orm::unit_of_work(get_session_factory(), std::forward<F>(block));
}

/// Creates the tables that do not exist yet, runs the schema upgrade, then creates the indexes and
/// the search tables that do not exist yet (a search table is filled as it is created).
void init_db();

/// The schema upgrade: adds the columns that databases of earlier versions lack. Each step is
/// committed on its own and a failing step is skipped. Returns how many steps applied.
int _migrate();

/// Writes a consistent copy of the open database to a new owner-only file at `target_path`
/// (commits still in the write-ahead log included). Throws on failure, also when a file of that
/// name exists.
void backup_database_to(const QString& target_path);

/// Closes every connection so that the database file can be replaced; the next unit of work
/// opens the file anew. Throws std::logic_error while a unit of work is open.
void close_all_connections();

} // namespace database
