#include "platform/orm.h"

#include <sqlite3.h>

namespace orm {

QString create_table_sql(const QString& name, const std::vector<ColumnDef>& columns, const QStringList& constraints)
{
    QStringList parts;
    QStringList primary_keys;
    for (const ColumnDef& c : columns) {
        QString part = c.name + QLatin1Char(' ') + c.sql_type;
        if (c.flags & NotNull)
            part += QStringLiteral(" NOT NULL");
        parts << part;
        if (c.flags & PrimaryKey)
            primary_keys << c.name;
    }
    if (!primary_keys.isEmpty())
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(primary_keys.join(QStringLiteral(", ")));
    for (const ColumnDef& c : columns)
        if (c.flags & Unique)
            parts << QStringLiteral("UNIQUE (%1)").arg(c.name);
    parts << constraints;
    for (const ColumnDef& c : columns)
        if (c.references)
            parts << QStringLiteral("FOREIGN KEY(%1) REFERENCES %2 (id)%3")
                         .arg(c.name, c.references->table,
                              c.references->cascade_delete ? QStringLiteral(" ON DELETE CASCADE") : QString());
    return QStringLiteral("CREATE TABLE %1 (\n\t%2\n)").arg(name, parts.join(QStringLiteral(", \n\t")));
}

QVariant column_value(SQLite::Column column)
{
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return QVariant(qint64(column.getInt64()));
    case SQLITE_FLOAT:
        return QVariant(column.getDouble());
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(column.getText(), column.getBytes()));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes()));
    default:
        return QVariant();
    }
}

void bind_value(SQLite::Statement& statement, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        statement.bind(index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        statement.bind(index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        statement.bind(index, static_cast<int64_t>(value.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        statement.bind(index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        statement.bind(index, bytes.constData(), int(bytes.size()));
        break;
    }
    default:
        statement.bind(index, value.toString().toStdString());
    }
}

// ---------------------------------------------------------------------------------------------

ConnectionPool::ConnectionPool(QString path, ConnectionHook on_connect)
    : _path(std::move(path)), _on_connect(std::move(on_connect))
{
}

ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<SQLite::Database> ConnectionPool::acquire()
{
    {
        std::lock_guard lock(_mutex);
        if (!_idle.empty()) {
            auto connection = std::move(_idle.back());
            _idle.pop_back();
            ++_in_use;
            return connection;
        }
    }
    constexpr int busy_timeout_ms = 5000;
    auto connection = std::make_unique<SQLite::Database>(
        _path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busy_timeout_ms);
    if (_on_connect)
        _on_connect(*connection);
    std::lock_guard lock(_mutex);
    ++_in_use;
    return connection;
}

void ConnectionPool::release(std::unique_ptr<SQLite::Database> connection)
{
    std::lock_guard lock(_mutex);
    --_in_use;
    if (connection)
        _idle.push_back(std::move(connection));
}

void ConnectionPool::close_all()
{
    std::lock_guard lock(_mutex);
    if (_in_use > 0)
        throw std::logic_error("cannot close the database while a unit of work is open");
    _idle.clear();
}

int ConnectionPool::in_use() const
{
    std::lock_guard lock(_mutex);
    return _in_use;
}

// ---------------------------------------------------------------------------------------------

Session::Session(ConnectionPool& pool) : _pool(pool), _connection(pool.acquire()) {}

Session::~Session()
{
    rollback();
    _pool.release(std::move(_connection));
}

namespace {
/// Whether the prepared `statement` may change the database. SQLiteCpp keeps its handle to
/// itself; the connection's list of live statements holds it (or one of the same text).
bool writes(SQLite::Database& connection, const SQLite::Statement& statement)
{
    sqlite3* db = connection.getHandle();
    const std::string& query = statement.getQuery();
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        if (const char* text = sqlite3_sql(s); text && query == text)
            return !sqlite3_stmt_readonly(s);
    return true;
}
} // namespace

void Session::begin_for(const SQLite::Statement& statement)
{
    if (_transaction == Transaction::Writing)
        return;
    const bool writes = orm::writes(*_connection, statement);
    if (!writes && _transaction == Transaction::Reading)
        return;
    if (_transaction == Transaction::Reading) {
        // Only read so far: end that snapshot, which may be older than a commit of a nested
        // unit of work, and take the write lock on the newest state.
        end("COMMIT");
    }
    _connection->exec(writes ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    _transaction = writes ? Transaction::Writing : Transaction::Reading;
}

void Session::end(const char* sql)
{
    if (_transaction == Transaction::None)
        return;
    // The state changes only once the statement succeeded: a failed COMMIT is rolled back.
    _connection->exec(sql);
    _transaction = Transaction::None;
}

void Session::commit() { end("COMMIT"); }

void Session::rollback() noexcept
{
    if (!_connection)
        return;
    try {
        end("ROLLBACK");
    } catch (...) {
        _transaction = Transaction::None;
        // A failed rollback leaves the connection in an unknown state: do not reuse it.
        _connection.reset();
    }
}

SQLite::Statement Session::prepare(const QString& sql, const QVariantList& params)
{
    SQLite::Statement statement(*_connection, sql.toStdString());
    for (int i = 0; i < params.size(); ++i)
        bind_value(statement, i + 1, params[i]);
    begin_for(statement);
    return statement;
}

int Session::exec(const QString& sql, const QVariantList& params)
{
    SQLite::Statement statement = prepare(sql, params);
    return statement.exec();
}

QVariant Session::scalar(const QString& sql, const QVariantList& params)
{
    SQLite::Statement statement = prepare(sql, params);
    if (!statement.executeStep())
        return {};
    return column_value(statement.getColumn(0));
}

std::vector<QVariantList> Session::rows(const QString& sql, const QVariantList& params)
{
    SQLite::Statement statement = prepare(sql, params);
    std::vector<QVariantList> result;
    const int count = statement.getColumnCount();
    while (statement.executeStep()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row << column_value(statement.getColumn(i));
        result.push_back(std::move(row));
    }
    return result;
}

qint64 Session::last_insert_id() const { return _connection->getLastInsertRowid(); }

} // namespace orm
