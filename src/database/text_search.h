#pragma once

// Tables the program keeps beside the stored records for searches, each filled when it is
// created and kept by triggers on its source table, so that every writer of the source (this
// program, an older version of it, the sqlite3 shell) keeps it too:
// - a trigram table: an FTS5 table of texts (expressions over the source's columns) split into
//   every run of three characters, compared as they are stored (case_sensitive 1), which finds
//   the rows whose texts contain a text of three characters or more without reading the others;
// - a change token: a random number drawn anew by every insert, update and delete of the source,
//   by which a result read from the source before can be known to be still valid.

#include "platform/orm.h"

#include <QString>
#include <QStringList>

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

/// Creates the change token of `source` and its triggers where they are missing (drawing the
/// token anew then).
void ensure_change_token(orm::Session& s, const QString& source);

/// The change token of `source` as it is now.
qint64 change_token(orm::Session& s, const QString& source);

} // namespace database::text_search
