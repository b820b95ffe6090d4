/*
 * Wraps SQLite for the rest of the program: table SQL, conversion between QVariant and SQLite
 * values, custom functions for case-folded search, a prepared Statement, a ConnectionPool of idle
 * connections, and a Session that holds one pooled connection for a unit of work. A Session opens
 * a transaction that fits each statement before stepping it. On destruction it rolls back whatever
 * was not committed, then returns the connection. SQLite errors are thrown as DatabaseError with
 * the connection's system error number.
 */
#include "platform/orm.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace orm {

namespace {
/// Runs `action` on `connection`; an error that the SQLite wrapper throws goes on as a
/// DatabaseError with the connection's system error number.
template <class Action> void keeping_system_errno(SQLite::Database& connection, Action&& action)
{
    // A DatabaseError thrown inside already carries its number and passes on unchanged. Only the
    // wrapper's own exceptions are wrapped, while the connection still holds the failure.
    try {
        action();
    } catch (const platform::DatabaseError&) {
        throw;
    } catch (const SQLite::Exception& e) {
        throw platform::DatabaseError(e, connection.getHandle());
    }
}
} // namespace

// Columns come first, then one composite PRIMARY KEY over all flagged columns, then a UNIQUE
// clause per flagged column, the caller's constraints and finally the foreign keys to each
// referenced table's id. For example, id INTEGER flagged PrimaryKey and NotNull gives "id INTEGER
// NOT NULL" and "PRIMARY KEY (id)".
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

// Reads by the value's stored type, not the declared one: integers become qint64, text is decoded
// from UTF-8 with its byte count, and blobs are copied. NULL gives an invalid QVariant.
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
    // Booleans go in as 0 or 1, every listed integer type as a 64-bit integer and byte arrays as
    // blobs. Any other type is bound as its string form.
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

namespace {
/// Whether the bytes are all ASCII, where lower-casing is A to Z alone.
bool is_ascii(const char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

/// Appends the UTF-8 text lower-cased over the whole of Unicode, as QString::toLower() does.
void append_folded(std::string& out, const char* text, std::size_t size)
{
    // A single byte of 0x80 or above sends the whole text through QString, so that letters outside
    // ASCII are lowered too.
    if (!is_ascii(text, size)) {
        const QByteArray folded = QString::fromUtf8(text, qsizetype(size)).toLower().toUtf8();
        out.append(folded.constData(), std::size_t(folded.size()));
        return;
    }
    // Most texts are plain ASCII: no detour through QString.
    const std::size_t start = out.size();
    out.append(text, size);
    // Only the bytes just appended, from start on, are lowered; whatever out already held stays
    // untouched.
    for (std::size_t i = start; i < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = char(out[i] - 'A' + 'a');
}

void fold_case(sqlite3_context* context, int, sqlite3_value** arguments)
{
    // NULL in gives NULL out, so fold_case(column) keeps a column's NULLs.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    std::string folded;
    append_folded(folded, text, std::size_t(sqlite3_value_bytes(arguments[0])));
    sqlite3_result_text(context, folded.data(), int(folded.size()), SQLITE_TRANSIENT);
}

/// The byte between the texts of folded_texts(): UTF-8 never holds it, so no text looked for
/// (valid UTF-8) is found across two of them.
constexpr char TEXT_SEPARATOR = char(0xFF);

/// folded_texts(text, ...): the texts each folded as fold_case() folds them (a NULL as an empty
/// text), joined by TEXT_SEPARATOR, as a blob.
void folded_texts(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    std::string joined;
    for (int i = 0; i < count; ++i) {
        // The separator goes before every argument after the first, even a NULL one. A NULL
        // therefore keeps its place as an empty text: three arguments always give two separators.
        if (i)
            joined += TEXT_SEPARATOR;
        if (sqlite3_value_type(arguments[i]) == SQLITE_NULL)
            continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[i]));
        append_folded(joined, text, std::size_t(sqlite3_value_bytes(arguments[i])));
    }
    sqlite3_result_blob(context, joined.data(), int(joined.size()), SQLITE_TRANSIENT);
}

std::string_view as_bytes(const unsigned char* bytes, std::size_t size)
{
    return {reinterpret_cast<const char*>(bytes), size};
}

/// contains_any(needle, text, ...): 1 when one of the texts (not NULL) holds the needle, else 0;
/// the bytes compared, which for UTF-8 finds what instr() finds.
void contains_any(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    if (count < 1 || sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto* needle = sqlite3_value_text(arguments[0]);
    const auto needle_size = std::size_t(sqlite3_value_bytes(arguments[0]));
    for (int i = 1; i < count; ++i) {
        if (sqlite3_value_type(arguments[i]) == SQLITE_NULL)
            continue;
        const auto* text = sqlite3_value_text(arguments[i]);
        const auto size = std::size_t(sqlite3_value_bytes(arguments[i]));
        // An empty needle matches any non-NULL text, which holds_bytes alone would refuse:
        // contains_any('', NULL, 'x') is 1 through its second text.
        if (text && (needle_size == 0 || holds_bytes(as_bytes(text, size), as_bytes(needle, needle_size)))) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

/// contains_bytes(needle, bytes): 1 when the bytes (a blob or a text, as stored) hold the needle
/// (a text, as UTF-8) as a run of bytes, else 0; an empty needle is in every value but NULL. The
/// bytes are read as they are, without a copy made to end them.
void contains_bytes(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto* needle = sqlite3_value_text(arguments[0]);
    const auto needle_size = std::size_t(sqlite3_value_bytes(arguments[0]));
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(arguments[1]));
    const auto size = std::size_t(sqlite3_value_bytes(arguments[1]));
    // needle_size == 0 answers 1 before the bytes are looked at, so an empty stored value also
    // holds an empty needle.
    sqlite3_result_int(context, needle_size == 0 ||
                                    (bytes && holds_bytes(as_bytes(bytes, size), as_bytes(needle, needle_size))));
}

void register_function(SQLite::Database& connection, const char* name, int arguments,
                       void (*function)(sqlite3_context*, int, sqlite3_value**))
{
    // Each function takes UTF-8 text, is marked deterministic so SQLite may use it in indexes, and
    // carries no user data. A failure is thrown with the connection's error.
    const int rc =
        sqlite3_create_function_v2(connection.getHandle(), name, arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw platform::DatabaseError(connection.getHandle(), rc);
}
} // namespace

bool holds_bytes(std::string_view text, std::string_view needle)
{
    // The texts searched are short: the first byte found by memchr and the rest compared costs
    // less than memmem's tables.
    if (needle.empty() || needle.size() > text.size())
        return false;
    // last is the final position where the needle still fits: for a text of 10 bytes and a needle
    // of 3, the candidate offsets run from 0 to 7.
    const char* const last = text.data() + (text.size() - needle.size());
    for (const char* at = text.data(); at <= last; ++at) {
        // memchr looks for the needle's first byte among the remaining candidates. When the rest
        // does not match, the loop's increment moves one past the hit.
        at = static_cast<const char*>(std::memchr(at, needle.front(), std::size_t(last - at) + 1));
        if (!at)
            return false;
        if (std::memcmp(at + 1, needle.data() + 1, needle.size() - 1) == 0)
            return true;
    }
    return false;
}

// Functions belong to the connection they are registered on, so each connection needs this call
// before its SQL uses them.
void register_fold_case(SQLite::Database& connection)
{
    register_function(connection, "fold_case", 1, &fold_case);
    register_function(connection, "contains_any", -1, &contains_any);
    register_function(connection, "folded_texts", -1, &folded_texts);
    register_function(connection, "contains_bytes", 2, &contains_bytes);
}

std::vector<qint64> distinct_ids(std::vector<qint64> ids)
{
    // Sorting puts duplicates side by side, as std::unique requires; the result comes out
    // ascending.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QString id_list(const std::vector<qint64>& ids)
{
    QString text;
    text.reserve(qsizetype(ids.size()) * 6);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i)
            text += QLatin1Char(',');
        text += QString::number(ids[i]);
    }
    return text;
}

namespace {
// Works like bind_value but on the raw statement handle. Blob and text bytes are copied by SQLite
// (SQLITE_TRANSIENT), so the local buffers may go, and a failed bind is thrown with the
// connection's error.
void bind_raw(sqlite3* connection, sqlite3_stmt* statement, int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(statement, index);
    } else {
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            rc = sqlite3_bind_int64(statement, index, sqlite3_int64(value.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(statement, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        throw platform::DatabaseError(connection, rc);
}
} // namespace

Statement::Statement(SQLite::Database& connection, const QString& sql, const QVariantList& params)
    : _connection(connection.getHandle())
{
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(_connection, text.constData(), int(text.size()), &_statement, nullptr);
    if (rc != SQLITE_OK)
        throw platform::DatabaseError(_connection, rc);
    // Parameters are numbered from 1, as SQLite counts them. A failed bind finalizes the statement
    // before rethrowing, because the destructor does not run for a constructor that throws.
    try {
        for (int i = 0; i < params.size(); ++i)
            bind_raw(_connection, _statement, i + 1, params[i]);
    } catch (...) {
        sqlite3_finalize(_statement);
        throw;
    }
}

Statement::~Statement() { sqlite3_finalize(_statement); }

bool Statement::step()
{
    // SQLITE_ROW means a row is ready and SQLITE_DONE means the end. Any other code, SQLITE_BUSY
    // after the busy timeout among them, is thrown.
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw platform::DatabaseError(_connection, rc);
}

int Statement::column_count() const { return sqlite3_column_count(_statement); }

// ---------------------------------------------------------------------------------------------

ConnectionPool::ConnectionPool(QString path, ConnectionHook on_connect)
    : _path(std::move(path)), _on_connect(std::move(on_connect))
{
}

ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<SQLite::Database> ConnectionPool::acquire()
{
    {
        // An idle connection is reused under the mutex, while a new one is opened outside it so
        // other threads are not held up.
        std::lock_guard lock(_mutex);
        if (!_idle.empty()) {
            auto connection = std::move(_idle.back());
            _idle.pop_back();
            ++_in_use;
            return connection;
        }
    }
    constexpr int busy_timeout_ms = 5000;
    // A connection of the pool serves one unit of work, on one thread, at a time: it needs no
    // lock of its own around every call (SQLite's serialized mode takes one for each column read).
    auto connection = std::make_unique<SQLite::Database>(
        _path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLITE_OPEN_NOMUTEX, busy_timeout_ms);
    // The hook runs once on each new connection, before it is counted in use. If the hook throws,
    // the connection is destroyed uncounted, and its SQLite errors carry the system error number.
    if (_on_connect)
        keeping_system_errno(*connection, [&] { _on_connect(*connection); });
    std::lock_guard lock(_mutex);
    ++_in_use;
    return connection;
}

void ConnectionPool::release(std::unique_ptr<SQLite::Database> connection)
{
    std::lock_guard lock(_mutex);
    // The count drops even for a null connection (one a Session dropped after a failed rollback),
    // which is then not pooled.
    --_in_use;
    if (connection)
        _idle.push_back(std::move(connection));
}

void ConnectionPool::close_all()
{
    std::lock_guard lock(_mutex);
    // Idle connections close only when none is lent out; clearing the list destroys each one.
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
    // Whatever the session left open is rolled back first, so the pool only gets connections
    // without a transaction; one whose rollback failed comes back null.
    rollback();
    _pool.release(std::move(_connection));
}

void Session::begin_for(const Statement& statement)
{
    // Once writing, every statement joins that transaction, and a reading statement joins an open
    // read transaction too.
    if (_transaction == Transaction::Writing)
        return;
    const bool writes = !sqlite3_stmt_readonly(statement.handle());
    if (!writes && _transaction == Transaction::Reading)
        return;
    if (_transaction == Transaction::Reading) {
        // Only read so far: end that snapshot, which may be older than a commit of a nested
        // unit of work, and take the write lock on the newest state.
        end("COMMIT");
    }
    // BEGIN IMMEDIATE takes the write lock at once instead of upgrading a read lock later; BEGIN
    // DEFERRED takes its locks on the first read.
    keeping_system_errno(*_connection, [&] { _connection->exec(writes ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"); });
    // The state is set only after BEGIN succeeds. If BEGIN throws after the COMMIT above, the
    // session is left with no transaction.
    _transaction = writes ? Transaction::Writing : Transaction::Reading;
}

void Session::end(const char* sql)
{
    if (_transaction == Transaction::None)
        return;
    // The state changes only once the statement succeeded: a failed COMMIT is rolled back.
    keeping_system_errno(*_connection, [&] { _connection->exec(sql); });
    _transaction = Transaction::None;
}

void Session::commit() { end("COMMIT"); }

void Session::rollback() noexcept
{
    // A connection already dropped by a failed rollback has nothing left to roll back.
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

int Session::exec(const QString& sql, const QVariantList& params)
{
    Statement statement(*_connection, sql, params);
    begin_for(statement);
    // Steps through every row only to run the statement to its end; no row is read.
    while (statement.step()) {
    }
    // sqlite3_changes counts the rows of the most recently completed INSERT, UPDATE or DELETE on
    // this connection.
    return sqlite3_changes(_connection->getHandle());
}

QVariant Session::scalar(const QString& sql, const QVariantList& params)
{
    Statement statement(*_connection, sql, params);
    begin_for(statement);
    // No row gives an invalid QVariant. Only the first column of the first row is read, and the
    // rest is never stepped.
    if (!statement.step())
        return {};
    return detail::cell(statement.handle(), 0);
}

std::vector<qint64> Session::ids(const QString& sql, const QVariantList& params)
{
    std::vector<qint64> ids;
    for_each_row(sql, params, [&](sqlite3_stmt* row) { ids.push_back(detail::int_from_stmt(row, 0)); });
    return ids;
}

std::vector<QVariantList> Session::rows(const QString& sql, const QVariantList& params)
{
    Statement statement(*_connection, sql, params);
    begin_for(statement);
    std::vector<QVariantList> result;
    // The column count is read once, before stepping; each row becomes a list of that many cells.
    const int count = statement.column_count();
    while (statement.step()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row << detail::cell(statement.handle(), i);
        result.push_back(std::move(row));
    }
    return result;
}

qint64 Session::last_insert_id() const { return _connection->getLastInsertRowid(); }

} // namespace orm
