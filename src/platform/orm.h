#pragma once

// Row mapping and units of work over SQLite (SQLiteCpp). A table is described once by a
// Table<T> of columns bound to the members of its snapshot struct; everything that reads or
// writes rows goes through these descriptions.

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/sql_value.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace orm {

// ---------------------------------------------------------------------------------------------
// Relations of snapshots

/// A relation of a snapshot. It is set inside the unit of work that loads it; reading one that
/// was never set throws DetachedError.
template <class T> class Loaded {
public:
    explicit Loaded(const char* name = "relation") : _name(name) {}
    bool is_loaded() const { return _value != nullptr; }
    const T& get() const
    {
        if (!_value)
            throw platform::DetachedError(QString::fromUtf8(_name));
        return *_value;
    }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }
    void set(T value) { _value = std::make_shared<T>(std::move(value)); }
    /// Points at a value that other snapshots share (the contact of many gigs is loaded once).
    void share(std::shared_ptr<const T> value) { _value = std::move(value); }
    Loaded& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

private:
    const char* _name;
    std::shared_ptr<const T> _value;
};

// ---------------------------------------------------------------------------------------------
// Table descriptions

enum ColumnFlag : unsigned {
    NoFlags = 0,
    PrimaryKey = 1u << 0,
    NotNull = 1u << 1,
    Unique = 1u << 2,
    DefaultNow = 1u << 3, ///< filled with the UTC time of the insert when empty
    UpdateNow = 1u << 4,  ///< renewed with the UTC time on every update
};

struct ForeignKey {
    QString table;
    bool cascade_delete = false;
};

struct ColumnDef {
    QString name;
    QString sql_type;
    unsigned flags = NoFlags;
    std::optional<ForeignKey> references;
};

template <class T> struct Column {
    ColumnDef def;
    std::function<QVariant(const T&)> to_db;
    std::function<void(T&, const QVariant&)> from_db;
    std::function<void(T&, const QVariant&)> from_field;
    std::function<void(T&, sqlite3_stmt*, int)> read;      ///< the cell of the current row, straight
    std::function<void(T&, const QDateTime&, bool)> stamp; ///< (row, now, only_if_empty)
    std::function<void(const T&)> check; ///< throws ValueError for a value the column cannot give back
};

/// The column `name` of type `sql_type` bound to `member`.
template <class T, class Owner, class M>
Column<T> column(const char* name, M Owner::*member, const QString& sql_type, unsigned flags = NoFlags,
                 std::optional<ForeignKey> references = std::nullopt)
{
    static_assert(std::is_base_of_v<Owner, T>);
    Column<T> c;
    c.def = ColumnDef{QString::fromUtf8(name), sql_type, flags, std::move(references)};
    c.to_db = [member](const T& row) { return SqlTraits<M>::to_db(row.*member); };
    c.from_db = [member](T& row, const QVariant& v) { row.*member = SqlTraits<M>::from_db(v); };
    c.from_field = [member](T& row, const QVariant& v) { row.*member = SqlTraits<M>::from_field(v); };
    c.read = [member](T& row, sqlite3_stmt* statement, int i) { row.*member = SqlTraits<M>::from_stmt(statement, i); };
    if constexpr (std::is_same_v<M, QDate>)
        c.check = [member, field = c.def.name](const T& row) { check_storable_date(row.*member, field); };
    else if constexpr (std::is_same_v<M, std::optional<QDate>>)
        c.check = [member, field = c.def.name](const T& row) {
            if (row.*member)
                check_storable_date(*(row.*member), field);
        };
    if constexpr (std::is_base_of_v<QDateTime, M>)
        c.stamp = [member](T& row, const QDateTime& now, bool only_if_empty) {
            if (!only_if_empty || !(row.*member).isValid())
                row.*member = now;
        };
    else if constexpr (std::is_same_v<M, std::optional<PreciseStamp>> || std::is_same_v<M, std::optional<QDateTime>>)
        c.stamp = [member](T& row, const QDateTime& now, bool only_if_empty) {
            if (!only_if_empty || !(row.*member))
                row.*member = now;
        };
    return c;
}

inline QString varchar(int n) { return QStringLiteral("VARCHAR(%1)").arg(n); }

template <StoredEnum E> QString enum_sql_type()
{
    std::size_t longest = 0;
    for (auto name : EnumTraits<E>::names)
        longest = std::max(longest, name.size());
    return varchar(int(longest));
}

template <class T> struct Table {
    QString name;
    std::vector<Column<T>> columns;
    QStringList constraints;              ///< table constraints beyond the columns' own
    qint64 T::*id = nullptr;              ///< integer primary key member, if the table has one
    /// (table, column) of references without cascade: set to null before a row is deleted.
    std::vector<std::pair<QString, QString>> nullify_on_delete;

    const Column<T>& at(const QString& column_name) const;
    bool has(const QString& column_name) const;
    QString column_list() const; ///< "table.a, table.b, ..."
};

/// The description of the table of T; specialised where the snapshot structs are declared.
template <class T> const Table<T>& table_of();

QString create_table_sql(const QString& name, const std::vector<ColumnDef>& columns, const QStringList& constraints);

template <class T> QString create_table_sql(const Table<T>& table)
{
    std::vector<ColumnDef> defs;
    for (const auto& c : table.columns)
        defs.push_back(c.def);
    return create_table_sql(table.name, defs, table.constraints);
}

template <class T> const Column<T>& Table<T>::at(const QString& column_name) const
{
    for (const auto& c : columns)
        if (c.def.name == column_name)
            return c;
    throw std::logic_error(QStringLiteral("table %1 has no column %2").arg(name, column_name).toStdString());
}

template <class T> bool Table<T>::has(const QString& column_name) const
{
    for (const auto& c : columns)
        if (c.def.name == column_name)
            return true;
    return false;
}

template <class T> QString Table<T>::column_list() const
{
    QStringList names;
    for (const auto& c : columns)
        names << name + QLatin1Char('.') + c.def.name;
    return names.join(QStringLiteral(", "));
}

/// Throws ValueError naming the column when a value of `row` could not be read back once stored
/// (a date outside the years 1 to 9999); every insert and update checks this before it writes.
template <class T> void check_storable(const T& row)
{
    for (const auto& c : table_of<T>().columns)
        if (c.check)
            c.check(row);
}

/// Writes the keys of `fields` that are in `allowed` into `row`: a key present with a null value
/// clears its field, a missing key keeps it. Conversion failures raise ValueError, its text
/// beginning with the key.
template <class T> void apply_fields(T& row, const QVariantMap& fields, const QStringList& allowed)
{
    const Table<T>& table = table_of<T>();
    for (const QString& key : allowed) {
        auto it = fields.constFind(key);
        if (it == fields.constEnd())
            continue;
        try {
            table.at(key).from_field(row, it.value());
        } catch (const platform::ValueError& e) {
            throw platform::ValueError(key + QStringLiteral(": ") + e.message());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Connections and units of work

using ConnectionHook = std::function<void(SQLite::Database&)>;

/// The connections of one database file. Idle connections are kept for reuse; close_all()
/// drops them so that the next unit of work opens the file anew.
class ConnectionPool {
public:
    ConnectionPool(QString path, ConnectionHook on_connect);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    std::unique_ptr<SQLite::Database> acquire();
    void release(std::unique_ptr<SQLite::Database> connection);
    /// Closes every idle connection; throws std::logic_error while a unit of work is open.
    void close_all();
    const QString& path() const { return _path; }
    int in_use() const;

private:
    QString _path;
    ConnectionHook _on_connect;
    mutable std::mutex _mutex;
    std::vector<std::unique_ptr<SQLite::Database>> _idle;
    int _in_use = 0;
};

/// One prepared statement with its parameters bound, stepped through the SQLite C interface;
/// finalized when it goes. Errors are thrown as platform::DatabaseError (an SQLite::Exception).
class Statement {
public:
    Statement(SQLite::Database& connection, const QString& sql, const QVariantList& params = {});
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /// Advances to the next row; false when there is none left.
    bool step();
    sqlite3_stmt* handle() const { return _statement; }
    int column_count() const;

private:
    sqlite3* _connection;
    sqlite3_stmt* _statement = nullptr;
};

/// One unit of work: a connection inside a transaction. Use it through unit_of_work().
///
/// The transaction begins with the first statement: a read one opens a read transaction, and
/// the first statement that writes begins the write transaction afresh (BEGIN IMMEDIATE). So a
/// unit of work opened inside this one may write and commit while this one has only read, and
/// this one can still write afterwards: a read snapshot older than the inner commit could not
/// be turned into a write (SQLITE_BUSY_SNAPSHOT). What this unit read before its first write
/// is not part of the write transaction.
class Session {
public:
    explicit Session(ConnectionPool& pool);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void commit();
    void rollback() noexcept;
    SQLite::Database& connection() { return *_connection; }

    /// Runs one statement with bound parameters; returns the number of changed rows.
    int exec(const QString& sql, const QVariantList& params = {});
    /// The first column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    /// Every row, each as the list of its column values.
    std::vector<QVariantList> rows(const QString& sql, const QVariantList& params = {});
    /// The first column of every row as an id, in the statement's order.
    std::vector<qint64> ids(const QString& sql, const QVariantList& params = {});
    qint64 last_insert_id() const;

    /// Rows of T: "SELECT <columns of T> FROM <table> " + tail (joins, WHERE, ORDER BY...).
    template <class T> std::vector<T> select(const QString& tail = {}, const QVariantList& params = {});
    template <class T> std::optional<T> get(qint64 id);
    /// Inserts `row`, filling its empty insert stamps and, when it has one, its new id.
    template <class T> void insert(T& row);
    /// Writes every column of `row` by its id, renewing its update stamps.
    template <class T> void update(T& row);
    /// Deletes the row by id for good, emptying the references that do not cascade first.
    template <class T> void remove(qint64 id);
    /// Makes the stored children of `parent_id` (by `parent_column`) equal to `children`:
    /// rows not in the list are deleted, listed rows with an id updated, the others inserted.
    template <class T>
    void replace_children(const QString& parent_column, qint64 parent_id, std::vector<T>& children);

    /// Rows of T from a whole statement whose result columns are those of T, in table order.
    template <class T> std::vector<T> select_sql(const QString& sql, const QVariantList& params = {});
    /// Calls `on_row(sqlite3_stmt*)` for every row of the statement.
    template <class F> void for_each_row(const QString& sql, const QVariantList& params, F&& on_row)
    {
        Statement statement(*_connection, sql, params);
        begin_for(statement);
        while (statement.step())
            on_row(statement.handle());
    }
    /// One row of T from the current row of `statement`.
    template <class T> static T read_row(sqlite3_stmt* statement);

private:

    enum class Transaction { None, Reading, Writing };
    void begin_for(const Statement& statement);
    void end(const char* sql);

    ConnectionPool& _pool;
    std::unique_ptr<SQLite::Database> _connection;
    Transaction _transaction = Transaction::None;
};

/// Runs `block` in a unit of work: commits when it returns, rolls back and rethrows the same
/// error when it (or the commit) throws; the connection goes back to the pool in every case.
template <class F> decltype(auto) unit_of_work(ConnectionPool& pool, F&& block)
{
    Session session(pool);
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F, Session&>>) {
            std::forward<F>(block)(session);
            session.commit();
        } else {
            auto result = std::forward<F>(block)(session);
            session.commit();
            return result;
        }
    } catch (...) {
        session.rollback();
        throw;
    }
}

/// Registers fold_case(text) on a connection: the text lower-cased over the whole of Unicode, as
/// QString::toLower() does (SQLite's own lower() and LIKE fold A to Z only). Deterministic. And
/// contains_any(needle, text, ...): 1 when one of the texts that are not NULL contains the needle
/// (as instr(text, needle) > 0 finds it), else 0; one call in place of an instr() per text. And
/// the pair a search over several texts reads from one index column with one call per row:
/// folded_texts(text, ...), the texts each folded as fold_case() folds them, joined by a byte that
/// UTF-8 never holds, as a blob (so a text looked for is never found across two of them); and
/// contains_bytes(needle, bytes), 1 when the bytes hold the needle's UTF-8, else 0.
void register_fold_case(SQLite::Database& connection);

/// Whether `text` holds `needle` (not empty) as a run of bytes: what contains_any() finds.
bool holds_bytes(std::string_view text, std::string_view needle);

/// Ids joined by commas for an IN (...) list; they are integers, never outside text.
QString id_list(const std::vector<qint64>& ids);

/// The ids once each, ascending: what an IN (...) list needs of ids that may repeat.
std::vector<qint64> distinct_ids(std::vector<qint64> ids);

/// One entry per id, in the order of `ids` (repeats kept): the one `found` holds, else `missing(id)`.
template <class T, class Missing>
std::vector<T> in_order_of(const std::vector<qint64>& ids, const std::map<qint64, T>& found, Missing missing)
{
    std::vector<T> entries;
    entries.reserve(ids.size());
    for (const qint64 id : ids) {
        const auto it = found.find(id);
        entries.push_back(it != found.end() ? it->second : missing(id));
    }
    return entries;
}

QVariant column_value(SQLite::Column column);
void bind_value(SQLite::Statement& statement, int index, const QVariant& value);

// ---------------------------------------------------------------------------------------------
// Session templates

template <class T> T Session::read_row(sqlite3_stmt* statement)
{
    const Table<T>& table = table_of<T>();
    T row{};
    for (int i = 0; i < int(table.columns.size()); ++i) {
        try {
            table.columns[std::size_t(i)].read(row, statement, i);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(QStringLiteral("%1.%2: %3")
                                         .arg(table.name, table.columns[std::size_t(i)].def.name,
                                              QString::fromUtf8(e.what()))
                                         .toStdString());
        }
    }
    return row;
}

template <class T> std::vector<T> Session::select(const QString& tail, const QVariantList& params)
{
    const Table<T>& table = table_of<T>();
    return select_sql<T>(QStringLiteral("SELECT %1 FROM %2 %3").arg(table.column_list(), table.name, tail), params);
}

template <class T> std::vector<T> Session::select_sql(const QString& sql, const QVariantList& params)
{
    Statement statement(*_connection, sql, params);
    begin_for(statement);
    std::vector<T> result;
    while (statement.step())
        result.push_back(read_row<T>(statement.handle()));
    return result;
}

template <class T> std::optional<T> Session::get(qint64 id)
{
    const Table<T>& table = table_of<T>();
    auto found = select<T>(QStringLiteral("WHERE %1.id = ?").arg(table.name), {id});
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

template <class T> void Session::insert(T& row)
{
    const Table<T>& table = table_of<T>();
    check_storable(row);
    const QDateTime now = platform::clock::now_utc();
    QStringList names, marks;
    QVariantList values;
    for (const auto& c : table.columns) {
        if ((c.def.flags & (DefaultNow | UpdateNow)) && c.stamp)
            c.stamp(row, now, true);
        if (table.id && c.def.name == QLatin1String("id") && row.*(table.id) == 0)
            continue; // the database assigns it
        names << c.def.name;
        marks << QStringLiteral("?");
        values << c.to_db(row);
    }
    exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
             .arg(table.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
         values);
    if (table.id && row.*(table.id) == 0)
        row.*(table.id) = last_insert_id();
}

template <class T> void Session::update(T& row)
{
    const Table<T>& table = table_of<T>();
    if (!table.id)
        throw std::logic_error("update needs a table with an id");
    check_storable(row);
    const QDateTime now = platform::clock::now_utc();
    QStringList assignments;
    QVariantList values;
    for (const auto& c : table.columns) {
        if (c.def.name == QLatin1String("id"))
            continue;
        if ((c.def.flags & UpdateNow) && c.stamp)
            c.stamp(row, now, false);
        assignments << c.def.name + QStringLiteral(" = ?");
        values << c.to_db(row);
    }
    values << QVariant(row.*(table.id));
    exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table.name, assignments.join(QStringLiteral(", "))),
         values);
}

template <class T> void Session::remove(qint64 id)
{
    const Table<T>& table = table_of<T>();
    for (const auto& [child_table, child_column] : table.nullify_on_delete)
        exec(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ?").arg(child_table, child_column), {id});
    exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table.name), {id});
}

template <class T>
void Session::replace_children(const QString& parent_column, qint64 parent_id, std::vector<T>& children)
{
    const Table<T>& table = table_of<T>();
    QStringList keep;
    for (const T& child : children)
        if (child.*(table.id) != 0)
            keep << QString::number(child.*(table.id));
    exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?%3")
             .arg(table.name, parent_column,
                  keep.isEmpty() ? QString() : QStringLiteral(" AND id NOT IN (%1)").arg(keep.join(QLatin1Char(',')))),
         {parent_id});
    for (T& child : children) {
        table.at(parent_column).from_db(child, QVariant(parent_id));
        if (child.*(table.id) != 0)
            update(child);
        else
            insert(child);
    }
}

} // namespace orm
