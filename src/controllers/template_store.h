#pragma once

// The rules shared by offer and contract templates: named texts with a default mark, seeded
// with a default when the table is empty.

#include "database/engine.h"
#include "database/models.h"

#include <QString>

#include <optional>
#include <vector>

namespace template_store {

/// Every template ordered by name (byte-wise), leaving soft-deleted ones out when asked.
template <class T> std::vector<T> all(bool skip_deleted)
{
    return database::db_session([&](database::Session& s) {
        return s.select<T>(skip_deleted ? QStringLiteral("WHERE deleted_at IS NULL ORDER BY name")
                                        : QStringLiteral("ORDER BY name"));
    });
}

template <class T> std::optional<T> get(qint64 id)
{
    return database::db_session([&](database::Session& s) { return s.get<T>(id); });
}

/// Inserts a template; a new default first clears the mark on every other one.
template <class T> T create(const QString& name, const QString& content, bool is_default)
{
    return database::db_session([&](database::Session& s) {
        if (is_default)
            s.exec(QStringLiteral("UPDATE %1 SET is_default = 0").arg(orm::table_of<T>().name));
        T row;
        row.name = name;
        row.content = content;
        row.is_default = is_default;
        s.insert(row);
        return *s.get<T>(row.id);
    });
}

/// Replaces name and text (never the mark); no value when the template does not exist.
template <class T> std::optional<T> update(qint64 id, const QString& name, const QString& content)
{
    return database::db_session([&](database::Session& s) -> std::optional<T> {
        auto row = s.get<T>(id);
        if (!row)
            return std::nullopt;
        row->name = name;
        row->content = content;
        s.update(*row);
        return s.get<T>(id);
    });
}

/// Deletes for good; the documents made from it keep their text and lose the reference.
template <class T> void remove(qint64 id)
{
    database::db_session([&](database::Session& s) { s.remove<T>(id); });
}

/// Seeds the default template when the table holds no row at all (soft-deleted rows count).
template <class T> void ensure_default(const QString& name, const QString& content)
{
    database::db_session([&](database::Session& s) {
        if (s.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(orm::table_of<T>().name)).toLongLong() > 0)
            return;
        T row;
        row.name = name;
        row.content = content;
        row.is_default = true;
        s.insert(row);
    });
}

} // namespace template_store
