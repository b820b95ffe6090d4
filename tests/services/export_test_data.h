#pragma once

// Records for the export and import tests, written straight through the storage layer.

#include "database/engine.h"
#include "database/models.h"
#include "support/fixtures.h"
#include "support/python.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace export_test_data {

using database::db_session;
using database::Session;

/// Inserts `row` and returns it with its id.
template <class T> T insert(T row)
{
    db_session([&](Session& s) { s.insert(row); });
    return row;
}

inline models::Profile profile(const QString& name = QStringLiteral("Mira Sandvik"))
{
    models::Profile p;
    p.name = name;
    return insert(p);
}

inline models::Contact contact(qint64 profile_id, const QString& name)
{
    models::Contact c;
    c.profile_id = profile_id;
    c.name = name;
    return insert(c);
}

/// A path in the test's own data folder.
inline QString out_path(const QString& name) { return QDir(QDir::homePath()).filePath(name); }

/// Runs /usr/bin/python3 on `script` with `path` as its argument and returns what it printed
/// as JSON; fails the test (and returns null) when the script fails.
inline QJsonValue python_json(const QString& script, const QString& path)
{
    const auto result = testing_support::run_python(script, {path});
    EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
    return QJsonDocument::fromJson(result.out.toUtf8()).object().value(QStringLiteral("result"));
}

} // namespace export_test_data
