#include "controllers/next_action_controller.h"

#include "platform/clock.h"
#include "platform/orm.h"

#include <algorithm>
#include <map>
#include <utility>

namespace next_action_controller {

using database::db_session;
using database::Session;
using models::NextActionLog;

namespace {
const QStringList RECORD_KINDS{QStringLiteral("gig"), QStringLiteral("contact"), QStringLiteral("invoice"),
                               QStringLiteral("offer")};

/// Where the reference text of each record kind is read from, in the fixed kind order of the
/// open-action search.
struct RefSource {
    QString kind;
    QString table;
    QString column;
};

const std::vector<RefSource>& ref_sources()
{
    static const std::vector<RefSource> sources{
        {QStringLiteral("gig"), QStringLiteral("gigs"), QStringLiteral("title")},
        {QStringLiteral("contact"), QStringLiteral("contacts"), QStringLiteral("name")},
        {QStringLiteral("invoice"), QStringLiteral("invoices"), QStringLiteral("invoice_number")},
        {QStringLiteral("offer"), QStringLiteral("offers"), QStringLiteral("offer_number")},
    };
    return sources;
}

const RefSource* ref_source(const QString& kind)
{
    const auto& sources = ref_sources();
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&](const RefSource& source) { return source.kind == kind; });
    return found == sources.end() ? nullptr : &*found;
}

QString missing_ref(qint64 entity_id)
{
    return QLatin1Char('#') + QString::number(entity_id);
}

/// The reference text from the stored title, name or number of a record that exists.
QString ref_from_value(const QString& kind, const QVariant& value)
{
    const QString text = value.toString();
    if (kind == QLatin1String("gig") && text.isEmpty())
        return QStringLiteral("Gig");
    return text;
}

/// The stored form of the UTC instant at which a local calendar day begins. Whole seconds
/// only: a stamp with fraction digits then compares right against it, and so does one stored
/// without them.
QString local_day_start(const QDate& day)
{
    const QDateTime start = day.startOfDay(Qt::LocalTime).toUTC();
    return orm::date_text(start.date()) + QLatin1Char(' ') + start.time().toString(QStringLiteral("HH:mm:ss"));
}

/// A search text as it is matched: trimmed, blank meaning "no search".
QString search_text(const QString& query)
{
    return query.trimmed();
}

// The search text is a LIKE pattern on purpose ("%" and "_" are wildcards; SQLite folds A–Z
// only), but it is always bound, never spliced into the statement.
const QString CONTAINS = QStringLiteral(" LIKE '%' || ? || '%'");
} // namespace

void log_done(Session& session, const QString& entity_type, qint64 entity_id, const QString& text,
              std::optional<QDate> action_date, std::optional<qint64> profile_id)
{
    NextActionLog row;
    row.profile_id = profile_id;
    row.entity_type = entity_type;
    row.entity_id = entity_id;
    row.text = text;
    row.action_date = action_date;
    row.done_at = platform::clock::now_utc();
    session.insert(row);
}

std::vector<NextActionLog> get_log(const QString& entity_type, qint64 entity_id)
{
    if (!RECORD_KINDS.contains(entity_type))
        return {};
    return db_session([&](Session& s) {
        return s.select<NextActionLog>(
            QStringLiteral("WHERE entity_type = ? AND entity_id = ? ORDER BY done_at DESC, id DESC"),
            {entity_type, entity_id});
    });
}

void update_log(qint64 log_id, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    db_session([&](Session& s) {
        auto row = s.get<NextActionLog>(log_id);
        if (!row)
            return;
        row->text = trimmed;
        s.update(*row);
    });
}

void delete_log(qint64 log_id)
{
    db_session([&](Session& s) { s.remove<NextActionLog>(log_id); });
}

// ---------------------------------------------------------------------------------------------
// Activity and search

QString _resolve_ref(Session& session, const QString& entity_type, qint64 entity_id)
{
    const RefSource* source = ref_source(entity_type);
    if (!source)
        return missing_ref(entity_id);
    const auto rows =
        session.rows(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(source->column, source->table), {entity_id});
    if (rows.empty())
        return missing_ref(entity_id);
    return ref_from_value(entity_type, rows.front().value(0));
}

std::vector<NextActionLog> get_recent_activity(qint64 profile_id, int limit)
{
    if (limit <= 0)
        return {};
    return db_session([&](Session& s) {
        return s.select<NextActionLog>(QStringLiteral("WHERE profile_id = ? ORDER BY done_at DESC, id DESC LIMIT ?"),
                                       {profile_id, limit});
    });
}

std::vector<ActivityRow> get_activity_rows(qint64 profile_id, const std::optional<QString>& entity_type,
                                           std::optional<QDate> date_from, std::optional<QDate> date_to)
{
    QString where = QStringLiteral("WHERE profile_id = ?");
    QVariantList params{profile_id};
    if (entity_type && !entity_type->isEmpty()) {
        where += QStringLiteral(" AND entity_type = ?");
        params << *entity_type;
    }
    // Whole local days: from the start of the first day up to, not including, the start of the
    // day after the last one.
    if (date_from) {
        where += QStringLiteral(" AND done_at >= ?");
        params << local_day_start(*date_from);
    }
    if (date_to) {
        where += QStringLiteral(" AND done_at < ?");
        params << local_day_start(date_to->addDays(1));
    }
    return db_session([&](Session& s) {
        const auto log = s.select<NextActionLog>(where + QStringLiteral(" ORDER BY done_at DESC, id DESC"), params);

        // One query per record kind for all references.
        std::map<std::pair<QString, qint64>, QString> refs;
        for (const RefSource& source : ref_sources()) {
            std::vector<qint64> ids;
            for (const NextActionLog& row : log)
                if (row.entity_type == source.kind)
                    ids.push_back(row.entity_id);
            if (ids.empty())
                continue;
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            const auto found = s.rows(QStringLiteral("SELECT id, %1 FROM %2 WHERE id IN (%3)")
                                          .arg(source.column, source.table, orm::id_list(ids)));
            for (const QVariantList& record : found)
                refs.emplace(std::pair(source.kind, record.value(0).toLongLong()),
                             ref_from_value(source.kind, record.value(1)));
        }

        std::vector<ActivityRow> rows;
        rows.reserve(log.size());
        for (const NextActionLog& entry : log) {
            const auto ref = refs.find(std::pair(entry.entity_type, entry.entity_id));
            rows.push_back(ActivityRow{entry.done_at, entry.entity_type, entry.entity_id,
                                       ref == refs.end() ? missing_ref(entry.entity_id) : ref->second, entry.text,
                                       entry.action_date});
        }
        return rows;
    });
}

std::vector<SearchHit> search_activity(qint64 profile_id, const QString& query, int limit)
{
    const QString text = search_text(query);
    if (text.isEmpty() || limit <= 0)
        return {};
    return db_session([&](Session& s) {
        const auto log = s.select<NextActionLog>(QStringLiteral("WHERE profile_id = ? AND text") + CONTAINS +
                                                     QStringLiteral(" ORDER BY done_at DESC, id DESC LIMIT ?"),
                                                 {profile_id, text, limit});
        std::vector<SearchHit> hits;
        hits.reserve(log.size());
        for (const NextActionLog& entry : log)
            hits.push_back(SearchHit{entry.entity_type, entry.entity_id, entry.text,
                                     _resolve_ref(s, entry.entity_type, entry.entity_id)});
        return hits;
    });
}

std::vector<SearchHit> search_open_actions(qint64 profile_id, const QString& query, int limit)
{
    const QString text = search_text(query);
    if (text.isEmpty() || limit <= 0)
        return {};
    // Gigs and contacts belong to the profile themselves, invoices and offers through their
    // contact. Each statement gives (id, next action, reference value).
    const QString own = QStringLiteral("SELECT t.id, t.next_action, t.%1 FROM %2 t WHERE t.profile_id = ?");
    const QString via_contact = QStringLiteral("SELECT t.id, t.next_action, t.%1 FROM %2 t"
                                               " JOIN contacts c ON c.id = t.contact_id WHERE c.profile_id = ?");
    const QString open = QStringLiteral(" AND t.deleted_at IS NULL AND t.next_action IS NOT NULL AND t.next_action") +
                         CONTAINS + QStringLiteral(" ORDER BY t.id LIMIT ?");
    return db_session([&](Session& s) {
        std::vector<SearchHit> hits;
        for (const RefSource& source : ref_sources()) {
            const bool owned = source.kind == QLatin1String("gig") || source.kind == QLatin1String("contact");
            const QString sql = (owned ? own : via_contact).arg(source.column, source.table) + open;
            for (const QVariantList& record : s.rows(sql, {profile_id, text, limit}))
                hits.push_back(SearchHit{source.kind, record.value(0).toLongLong(), record.value(1).toString(),
                                         ref_from_value(source.kind, record.value(2))});
        }
        // The earlier kinds fill the list first; later kinds only get the room they leave.
        if (hits.size() > std::size_t(limit))
            hits.resize(std::size_t(limit));
        return hits;
    });
}

} // namespace next_action_controller
