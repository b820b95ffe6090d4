#pragma once

// Tables the program keeps beside the stored records for searches, each filled when it is
// created and kept by triggers on its source table, so that every writer of the source (this
// program, an older version of it, the sqlite3 shell) keeps it too:
// - a trigram table: an FTS5 table of texts (expressions over the source's columns) split into
//   every run of three characters, compared as they are stored (case_sensitive 1), which finds
//   the rows whose texts contain a text of three characters or more without reading the others;
// - a change token: a random number drawn anew by every insert, update and delete of the source,
//   by which a result read from the source before can be known to be still valid;
// - a listed order: the rows a list shows in its order, held while the change token of their
//   source stays the same, by which a search puts what a trigram table found in the list's order
//   without reading the rows.

#include "platform/orm.h"

struct sqlite3_stmt;

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace database::text_search {

/// A trigram table `name` over `source`: one row per source row (its rowid the source's
/// `key`), one column per entry of `columns`, holding the value of the expression beside it in
/// `expressions`, each written with "%1" for the row its columns are read from
/// ("lower(%1.title)"). The triggers renew a row when the key or a column of the same name as
/// one of `columns` changes: the expressions read those columns alone.
struct TrigramTable {
    QString name;
    QString source;
    QString key;
    QStringList columns;
    QStringList expressions;
};

/// Creates the table, fills it from the source and creates its triggers, unless it exists with
/// its three triggers (one that lacks one of them is dropped and made anew).
void ensure_trigram_table(orm::Session& s, const TrigramTable& table);

/// The fewest characters a text must have for a trigram table to find it.
constexpr int kTrigramLength = 3;

/// True when the trigram table finds `text`: three characters (code points) or more.
bool trigram_searchable(const QString& text);

/// The MATCH argument that finds the rows in one of whose columns `text` is contained as it is
/// written (a phrase of its trigrams, in quotes).
QString trigram_match(const QString& text);

/// The rowids of the rows of the trigram table `table` one of whose columns contains `text`
/// (three characters or more) as it is written, ascending, each once.
std::vector<qint64> trigram_rowids(orm::Session& s, const QString& table, const QString& text);

/// Creates the change token of `source` and its triggers where they are missing (drawing the
/// token anew then).
void ensure_change_token(orm::Session& s, const QString& source);

/// The change token of `source` as it is now.
qint64 change_token(orm::Session& s, const QString& source);

/// What rows held in memory were read for: the change token of their source as it was then and
/// the key (profile) asked for. They stay valid while both are the same.
struct ReadFor {
    qint64 token = 0;
    qint64 key = 0;
    bool operator==(const ReadFor&) const = default;
};

/// The rows of `source` for `key` as they are now.
ReadFor read_for(orm::Session& s, const QString& source, qint64 key);

/// A row of a list: its id and its place in the list's order.
struct ListedRow {
    quint32 place = 0;
    qint64 id = 0;
};

/// The ids of `rows`, in their order.
std::vector<qint64> ids_of(const std::vector<ListedRow>& rows);

/// The rows a list shows (of one profile, say) in its order, read by a reader the list gives and
/// held as their ids in ascending order with the place of each, until the change token of the
/// list's source changes or another key (profile) is asked for. One per list, shared by threads.
class ListedOrder {
  public:
    /// The ids of the rows listed for `key`, in the list's order.
    using Reader = std::function<std::vector<qint64>(orm::Session& s, qint64 key)>;

    ListedOrder(QString source, Reader read);

    /// The listed rows among `found` (ascending ids), in the list's order.
    std::vector<ListedRow> among(orm::Session& s, qint64 key, const std::vector<qint64>& found);

    /// The ids of every listed row, in the list's order.
    std::vector<qint64> all(orm::Session& s, qint64 key);

    /// Makes ready what among() reads, so that a search need not (a moment's work once the
    /// rows were read anew).
    void prepare_search(orm::Session& s, qint64 key);

  private:
    /// Reads the order anew unless it was read for `key` at the source's present token; call it
    /// with mutex_ held.
    void renew(orm::Session& s, qint64 key);
    /// Holds the rows by ascending id with their places, made from the list's order the first
    /// time a search asks after a reading (a list shown without a search never needs them); call
    /// it with mutex_ held.
    void index_by_id();

    const QString source_;
    const Reader read_;
    std::mutex mutex_;
    std::optional<ReadFor> read_for_;
    /// The ids in the list's order, until they are indexed by id.
    std::vector<qint64> listed_;
    bool indexed_ = false;
    std::vector<qint64> ids_;
    std::vector<quint32> places_;
};

/// The texts of the rows a list shows, their ASCII capitals lowered (as lower() and LIKE compare
/// them), held while the change token of their source stays the same and the same key (profile)
/// is asked for: for the searches no trigram table answers (texts of one and two characters),
/// which then look at each distinct text of a column once instead of reading every row. They are
/// read a stretch at a time (by ascending id), so that a list can read them while the window has
/// nothing else to do. One per list, shared by threads.
class HeldTexts {
  public:
    /// The statement that lists the rows for a key by ascending id, the id first, then one text
    /// per column (each may be NULL), with its values; it ends in "id > ? ORDER BY id LIMIT ?",
    /// whose two values (the last id read and the rows of a stretch) are added to the given ones.
    struct Listing {
        QString sql;
        QVariantList params;
    };
    using Lister = std::function<Listing(qint64 key)>;

    HeldTexts(QString source, Lister list);
    ~HeldTexts();

    /// Reads up to `rows` more rows for `key` (beginning anew when the source changed or another
    /// key is asked for); true when every row is held.
    bool read_more(orm::Session& s, qint64 key, int rows);

    /// The ids of the listed rows for `key` one of whose texts holds `needle` (UTF-8, not empty,
    /// its capitals lowered) as a run of bytes, ascending; nothing unless every row is held as
    /// the source is now.
    std::optional<std::vector<qint64>> containing(orm::Session& s, qint64 key, const QByteArray& needle);

  private:
    /// The distinct texts of one column, each once, and the text of each row.
    struct Column {
        std::string pool;
        std::vector<quint32> starts; // of each distinct text in the pool, and the pool's end
        std::vector<quint32> text_of_row;
    };
    class Reading;

    /// Adds a row read (its id and texts) to the held ones.
    void take_row(sqlite3_stmt* row);

    const QString source_;
    const Lister list_;
    std::mutex mutex_;
    /// What the rows held or being read were read for; every row is held once held_ is set.
    std::optional<ReadFor> read_for_;
    bool held_ = false;
    std::vector<qint64> ids_;
    std::vector<Column> columns_;
    /// While the rows are read: the distinct texts of each column found so far.
    std::unique_ptr<Reading> reading_;
};

} // namespace database::text_search
