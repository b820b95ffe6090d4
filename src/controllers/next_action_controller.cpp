#include "controllers/next_action_controller.h"

#include "platform/clock.h"

namespace next_action_controller {

using database::db_session;
using database::Session;
using models::NextActionLog;

namespace {
const QStringList RECORD_KINDS{QStringLiteral("gig"), QStringLiteral("contact"), QStringLiteral("invoice"),
                               QStringLiteral("offer")};
}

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

} // namespace next_action_controller
