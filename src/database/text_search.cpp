/*
 * Builds and reads the text-search side of the database: contentless FTS5 trigram tables that
 * triggers keep in step with their source tables, change tokens that triggers redraw on every
 * write to a source, and two in-memory caches checked against those tokens. ensure_trigram_table
 * and ensure_change_token create the tables and triggers that trigram_rowids, change_token and the
 * caches then read. ListedOrder holds a source's listed ids and tells which found ids are listed
 * and at what place; HeldTexts reads rows in pages, keeping each column's distinct lower-cased
 * texts once, and scans them for a byte needle. Both caches compare their stored token and key
 * with the current ones and each guards its state with its own mutex.
 */
#include "database/text_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace database::text_search {
namespace {

// Counts sqlite_master entries of any type, so the same check answers for triggers as for tables.
bool table_exists(orm::Session& s, const QString& name)
{
    return s.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"), {name}).toLongLong() > 0;
}

/// The expressions of `table` over the row `row` ("new" or "old" in a trigger, the source's name
/// when it is read), comma-separated.
QString row_values(const TrigramTable& table, const QString& row)
{
    QStringList values;
    for (const QString& expression : table.expressions)
        values << expression.arg(row);
    return values.join(QStringLiteral(", "));
}

/// Puts `rows` (distinct places below `places`) in the order of their places: sorted when they
/// are few, else each set at its place and the places read in order, which costs less than the
/// sort once the rows are many.
void put_in_place_order(std::vector<ListedRow>& rows, std::size_t places)
{
    // With 1600 places the sort is taken for fewer than 100 rows; from 100 rows on, one pass over
    // all 1600 places replaces it.
    if (rows.size() < places / 16) {
        std::sort(rows.begin(), rows.end(), [](const ListedRow& a, const ListedRow& b) { return a.place < b.place; });
        return;
    }
    std::vector<qint64> id_at(places, 0);
    std::vector<char> taken(places, 0);
    for (const ListedRow& row : rows) {
        id_at[row.place] = row.id;
        taken[row.place] = 1;
    }
    rows.clear();
    for (std::size_t place = 0; place < places; ++place)
        if (taken[place])
            rows.push_back({quint32(place), id_at[place]});
}

} // namespace

void ensure_trigram_table(orm::Session& s, const TrigramTable& table)
{
    // The table counts as kept only when all three of its triggers exist.
    const bool kept = table_exists(s, table.name + QStringLiteral("_insert")) &&
                      table_exists(s, table.name + QStringLiteral("_delete")) &&
                      table_exists(s, table.name + QStringLiteral("_update"));
    if (table_exists(s, table.name)) {
        if (kept)
            return;
        // Without one of its triggers the table may have missed writes: it is filled anew.
        s.exec(QStringLiteral("DROP TABLE %1").arg(table.name));
    }
    // The same names appear in the update trigger's UPDATE OF list, so each one has to be a column
    // of the source as well.
    const QString columns = table.columns.join(QStringLiteral(", "));
    // Contentless: the table holds the trigrams alone; a row leaves it by the 'delete' command
    // given the values it was entered with, which the triggers compute from the old row.
    s.exec(QStringLiteral(
               "CREATE VIRTUAL TABLE %1 USING fts5(%2, content='', columnsize=0, tokenize='trigram case_sensitive 1')")
               .arg(table.name, columns));
    // The fill takes each source row's key as the rowid, so a search returns source keys directly.
    s.exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5")
               .arg(table.name, columns, table.key, row_values(table, table.source), table.source));
    // One segment in place of the many a bulk fill leaves: a search then reads one list per trigram.
    s.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES ('optimize')").arg(table.name));
    const QString insert_new = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.%3, %4);")
                                   .arg(table.name, columns, table.key, row_values(table, QStringLiteral("new")));
    const QString delete_old = QStringLiteral("INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.%3, %4);")
                                   .arg(table.name, columns, table.key, row_values(table, QStringLiteral("old")));
    // The triggers that are left would keep the table dropped: all three are made anew.
    for (const char* event : {"insert", "delete", "update"})
        s.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1_%2").arg(table.name, QLatin1String(event)));
    s.exec(QStringLiteral("CREATE TRIGGER %1_insert AFTER INSERT ON %2 BEGIN %3 END")
               .arg(table.name, table.source, insert_new));
    s.exec(QStringLiteral("CREATE TRIGGER %1_delete AFTER DELETE ON %2 BEGIN %3 END")
               .arg(table.name, table.source, delete_old));
    // Fires only when the key or a listed column is set; an expression that reads some other
    // source column is not refreshed when only that column changes. The old entry is removed
    // before the new one is added.
    s.exec(QStringLiteral("CREATE TRIGGER %1_update AFTER UPDATE OF %2, %3 ON %4 BEGIN %5 %6 END")
               .arg(table.name, table.key, columns, table.source, delete_old, insert_new));
}

bool trigram_searchable(const QString& text)
{
    // Surrogate pairs count once, because low surrogates are skipped: an emoji followed by one
    // letter is two characters though it is three UTF-16 units. The loop stops as soon as
    // kTrigramLength is reached.
    int characters = 0;
    for (int i = 0; i < text.size() && characters < kTrigramLength; ++i)
        if (!text.at(i).isLowSurrogate())
            ++characters;
    return characters >= kTrigramLength;
}

QString trigram_match(const QString& text)
{
    // In double quotes FTS5 reads the text as one string, not as query syntax; inner quotes are
    // doubled, so a"b becomes "a""b".
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::vector<qint64> trigram_rowids(orm::Session& s, const QString& table, const QString& text)
{
    return orm::distinct_ids(
        s.ids(QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(table), {trigram_match(text)}));
}

void ensure_change_token(orm::Session& s, const QString& source)
{
    // The tokens table is made on first use; each source owns one row, which every write replaces
    // whole.
    if (!table_exists(s, QStringLiteral("change_tokens")))
        s.exec(QStringLiteral("CREATE TABLE change_tokens (source TEXT PRIMARY KEY, token INTEGER NOT NULL)"));
    const QString renew =
        QStringLiteral("INSERT OR REPLACE INTO change_tokens (source, token) VALUES ('%1', random());").arg(source);
    bool renewed = false;
    for (const char* event : {"insert", "update", "delete"}) {
        const QString trigger = QStringLiteral("%1_change_token_%2").arg(source, QLatin1String(event));
        if (table_exists(s, trigger))
            continue;
        // Writes may have passed unseen: the token is drawn anew.
        if (!std::exchange(renewed, true))
            s.exec(renew);
        s.exec(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN %4 END")
                   .arg(trigger, QString::fromLatin1(event).toUpper(), source, renew));
    }
}

qint64 change_token(orm::Session& s, const QString& source)
{
    return s.scalar(QStringLiteral("SELECT token FROM change_tokens WHERE source = ?"), {source}).toLongLong();
}

ReadFor read_for(orm::Session& s, const QString& source, qint64 key)
{
    // Caches compare this pair: a change of token or of key means their data is stale.
    return {change_token(s, source), key};
}

std::vector<qint64> ids_of(const std::vector<ListedRow>& rows)
{
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    for (const ListedRow& row : rows)
        ids.push_back(row.id);
    return ids;
}

ListedOrder::ListedOrder(QString source, Reader read) : source_(std::move(source)), read_(std::move(read)) {}

// Rereads through the reader only when the token or the key differs from the last read; a new list
// drops the id index, which index_by_id builds again on demand.
void ListedOrder::renew(orm::Session& s, qint64 key)
{
    const ReadFor now = read_for(s, source_, key);
    if (read_for_ == now)
        return;
    listed_ = read_(s, key);
    indexed_ = false;
    ids_ = {};
    places_ = {};
    read_for_ = now;
}

// Trades the list in reader order for two arrays sorted by id, ids_ and places_, and frees the
// list; all() rebuilds the order from places_ afterwards.
void ListedOrder::index_by_id()
{
    if (indexed_)
        return;
    std::vector<std::pair<qint64, quint32>> by_id;
    by_id.reserve(listed_.size());
    for (std::size_t place = 0; place < listed_.size(); ++place)
        by_id.emplace_back(listed_[place], quint32(place));
    listed_ = {};
    std::sort(by_id.begin(), by_id.end());
    ids_.reserve(by_id.size());
    places_.reserve(by_id.size());
    for (const auto& [id, place] : by_id) {
        ids_.push_back(id);
        places_.push_back(place);
    }
    indexed_ = true;
}

// found must be ascending, since each lookup resumes from the last match. With ids_ {3, 7, 9} and
// found {2, 7, 12}, 2 is absent, 7 is kept with its place, and 12 reaches the end of ids_ and ends
// the loop.
std::vector<ListedRow> ListedOrder::among(orm::Session& s, qint64 key, const std::vector<qint64>& found)
{
    // One lock spans renew, indexing and reading, so no other call swaps the arrays in between.
    const std::lock_guard lock(mutex_);
    renew(s, key);
    index_by_id();
    std::vector<ListedRow> rows;
    auto listed = ids_.begin();
    for (const qint64 id : found) {
        listed = std::lower_bound(listed, ids_.end(), id);
        if (listed == ids_.end())
            break;
        if (*listed == id)
            rows.push_back({places_[std::size_t(listed - ids_.begin())], id});
    }
    put_in_place_order(rows, ids_.size());
    return rows;
}

// Builds the id index ahead of a search, so a later among call only looks ids up.
void ListedOrder::prepare_search(orm::Session& s, qint64 key)
{
    const std::lock_guard lock(mutex_);
    renew(s, key);
    index_by_id();
}

std::vector<qint64> ListedOrder::all(orm::Session& s, qint64 key)
{
    const std::lock_guard lock(mutex_);
    renew(s, key);
    if (!indexed_)
        return listed_;
    std::vector<qint64> ids(ids_.size());
    // Scatters each id back to its place: ids_ {3, 7, 9} with places_ {2, 0, 1} give {7, 9, 3}.
    for (std::size_t i = 0; i < ids_.size(); ++i)
        ids[places_[i]] = ids_[i];
    return ids;
}

namespace {

/// The text of a row whose column is NULL, which holds nothing.
constexpr quint32 kNoText = std::numeric_limits<quint32>::max();

/// Puts each distinct text of a column into its pool once, as the rows are read.
class DistinctTexts {
  public:
    // starts_ begins as {0}, and text n spans starts_[n] to starts_[n + 1] in the pool. The set
    // holds numbers only, and its hash and equality read the texts through this object, which is
    // why copying is deleted.
    DistinctTexts(std::string& pool, std::vector<quint32>& starts)
        : pool_(pool), starts_(starts), index_(64, Hash{this}, Equal{this})
    {
        starts_.assign(1, 0);
    }
    DistinctTexts(const DistinctTexts&) = delete;
    DistinctTexts& operator=(const DistinctTexts&) = delete;

    /// The number of `text`, its ASCII capitals lowered, among the distinct texts, added when it
    /// is new.
    quint32 add(std::string_view text)
    {
        // The text is appended and lowered before the set is asked, since the set's hash reads it
        // from the pool. With pool "abc" and starts {0, 3}, add("ABC") makes "abcabc" and {0, 3,
        // 6}, finds number 1 equal to 0, undoes both and returns 0.
        const std::size_t start = pool_.size();
        pool_.append(text);
        for (std::size_t at = start; at < pool_.size(); ++at)
            if (pool_[at] >= 'A' && pool_[at] <= 'Z')
                pool_[at] = char(pool_[at] - 'A' + 'a');
        starts_.push_back(quint32(pool_.size()));
        const auto [known, added] = index_.insert(quint32(starts_.size() - 2));
        if (!added) {
            starts_.pop_back();
            pool_.resize(starts_.back());
        }
        return *known;
    }

  private:
    std::string_view text(quint32 number) const
    {
        return std::string_view(pool_).substr(starts_[number], starts_[number + 1] - starts_[number]);
    }
    struct Hash {
        const DistinctTexts* texts;
        std::size_t operator()(quint32 number) const { return std::hash<std::string_view>{}(texts->text(number)); }
    };
    struct Equal {
        const DistinctTexts* texts;
        bool operator()(quint32 a, quint32 b) const { return texts->text(a) == texts->text(b); }
    };

    std::string& pool_;
    std::vector<quint32>& starts_;
    std::unordered_set<quint32, Hash, Equal> index_;
};

std::string_view column_text(sqlite3_stmt* row, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return {text, std::size_t(sqlite3_column_bytes(row, column))};
}

} // namespace

// The state of a read still in pages: the per-column deduplicators and the last id taken, which
// starts below any id so that the first page begins at the start.
class HeldTexts::Reading {
  public:
    std::vector<std::unique_ptr<DistinctTexts>> columns;
    qint64 last_id = std::numeric_limits<qint64>::min();
};

HeldTexts::HeldTexts(QString source, Lister list) : source_(std::move(source)), list_(std::move(list)) {}

HeldTexts::~HeldTexts() = default;

// Returns whether every row is held. The listing takes the last id read and the page size as its
// last two parameters, and a page shorter than rows ends the read: with rows 500 and 1200 matching
// rows, three calls read 500, 500 and 200, and the third returns true.
bool HeldTexts::read_more(orm::Session& s, qint64 key, int rows)
{
    const std::lock_guard lock(mutex_);
    const ReadFor now = read_for(s, source_, key);
    const bool same_rows = read_for_ == now;
    if (held_ && same_rows)
        return true;
    // A read in progress continues only under the same token and key; otherwise all held data is
    // dropped and the read starts over.
    if (!reading_ || !same_rows) {
        held_ = false;
        read_for_ = now;
        ids_.clear();
        columns_.clear();
        reading_ = std::make_unique<Reading>();
    }
    Listing listing = list_(key);
    listing.params << reading_->last_id << rows;
    int read = 0;
    s.for_each_row(listing.sql, listing.params, [&](sqlite3_stmt* row) {
        take_row(row);
        ++read;
    });
    // The finished read frees its deduplicators and trims the arrays, which are only read from
    // then on.
    if (read < rows) {
        held_ = true;
        reading_.reset();
        ids_.shrink_to_fit();
        for (Column& column : columns_) {
            column.pool.shrink_to_fit();
            column.starts.shrink_to_fit();
            column.text_of_row.shrink_to_fit();
        }
    }
    return held_;
}

void HeldTexts::take_row(sqlite3_stmt* row)
{
    // columns_ is sized once, on the first row, because each deduplicator keeps references to its
    // column's pool and starts. Column 0 is the id and the rest are texts.
    if (reading_->columns.empty()) {
        // The columns are known from the first row; the distinct texts keep their pools' places.
        columns_.resize(std::size_t(std::max(sqlite3_column_count(row) - 1, 0)));
        for (Column& column : columns_)
            reading_->columns.push_back(std::make_unique<DistinctTexts>(column.pool, column.starts));
    }
    reading_->last_id = sqlite3_column_int64(row, 0);
    ids_.push_back(reading_->last_id);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const int at = int(c) + 1;
        // NULL gets kNoText, which never matches; any other value gets the number of its distinct
        // text.
        columns_[c].text_of_row.push_back(
            sqlite3_column_type(row, at) == SQLITE_NULL ? kNoText : reading_->columns[c]->add(column_text(row, at)));
    }
}

std::optional<std::vector<qint64>> HeldTexts::containing(orm::Session& s, qint64 key, const QByteArray& needle)
{
    const std::lock_guard lock(mutex_);
    // No answer while the read is unfinished or stale; the caller then has to search another way.
    if (!held_ || read_for_ != read_for(s, source_, key))
        return std::nullopt;
    // The pools hold ASCII-lowered text, so the needle has to be lowered the same way for capitals
    // to match.
    const std::string_view wanted(needle.constData(), std::size_t(needle.size()));
    // Whether each distinct text holds the needle, each looked at once.
    std::vector<std::vector<char>> holding(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const Column& column = columns_[c];
        const std::string_view pool(column.pool);
        holding[c].resize(column.starts.size() - 1);
        for (std::size_t t = 0; t + 1 < column.starts.size(); ++t)
            holding[c][t] =
                char(orm::holds_bytes(pool.substr(column.starts[t], column.starts[t + 1] - column.starts[t]), wanted));
    }
    std::vector<qint64> found;
    // A row is found when any of its columns holds the needle; the ids come in the order the rows
    // were read.
    for (std::size_t row = 0; row < ids_.size(); ++row)
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const quint32 text = columns_[c].text_of_row[row];
            if (text != kNoText && holding[c][text]) {
                found.push_back(ids_[row]);
                break;
            }
        }
    return found;
}

} // namespace database::text_search
