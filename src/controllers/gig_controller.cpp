#include "controllers/gig_controller.h"

#include "controllers/next_action_controller.h"
#include "controllers/record_rules.h"
#include "database/engine.h"
#include "database/indexed_conditions.h"
#include "database/text_search.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace gig_controller {

using database::db_session;
using database::Session;
using models::Contact;
using models::Gig;
using models::GigRecurrence;
using models::GigStatus;
using models::RecurrenceInterval;
using models::Reminder;

// ---------------------------------------------------------------------------------------------
// Tables

const std::map<GigStatus, StatusMeta>& STATUS_META()
{
    // Translated on first use: the language has to be loaded before a view asks.
    return i18n::per_run([] {
        return std::map<GigStatus, StatusMeta>{
            {GigStatus::INQUIRY, {i18n::_("gig_status_inquiry"), QStringLiteral("#9e9e9e")}},
            {GigStatus::OFFER_SENT, {i18n::_("gig_status_offer_sent"), QStringLiteral("#f57f17")}},
            {GigStatus::CONFIRMED, {i18n::_("gig_status_confirmed"), QStringLiteral("#2e7d32")}},
            {GigStatus::COMPLETED, {i18n::_("gig_status_completed"), QStringLiteral("#1565c0")}},
            {GigStatus::CANCELLED, {i18n::_("gig_status_cancelled"), QStringLiteral("#c62828")}},
        };
    });
}

const std::vector<GigStatus>& STATUS_PIPELINE()
{
    static const std::vector<GigStatus> pipeline{GigStatus::INQUIRY, GigStatus::OFFER_SENT, GigStatus::CONFIRMED,
                                                 GigStatus::COMPLETED};
    return pipeline;
}

const QStringList& _gig_fields()
{
    static const QStringList fields{
        QStringLiteral("date"),
        QStringLiteral("notes"),
        QStringLiteral("title"),
        QStringLiteral("status"),
        QStringLiteral("fee_net"),
        QStringLiteral("category"),
        QStringLiteral("currency"),
        QStringLiteral("end_time"),
        QStringLiteral("tax_rate"),
        QStringLiteral("fee_gross"),
        QStringLiteral("travel_km"),
        QStringLiteral("contact_id"),
        QStringLiteral("start_time"),
        QStringLiteral("next_action"),
        QStringLiteral("travel_rate"),
        QStringLiteral("is_recurring"),
        QStringLiteral("location_lat"),
        QStringLiteral("location_lon"),
        QStringLiteral("location_city"),
        QStringLiteral("location_name"),
        QStringLiteral("soundcheck_time"),
        QStringLiteral("location_address"),
        QStringLiteral("next_action_date"),
    };
    return fields;
}

namespace {

/// The fields a follow-up of a series takes over from its base gig.
const QStringList& copied_fields()
{
    static const QStringList fields{
        QStringLiteral("title"),
        QStringLiteral("start_time"),
        QStringLiteral("end_time"),
        QStringLiteral("soundcheck_time"),
        QStringLiteral("contact_id"),
        QStringLiteral("location_name"),
        QStringLiteral("location_address"),
        QStringLiteral("location_city"),
        QStringLiteral("fee_net"),
        QStringLiteral("fee_gross"),
        QStringLiteral("tax_rate"),
        QStringLiteral("currency"),
        QStringLiteral("travel_km"),
        QStringLiteral("travel_rate"),
        QStringLiteral("notes"),
        QStringLiteral("category"),
    };
    return fields;
}

const QString LIVE = QStringLiteral("deleted_at IS NULL");

bool has_value(const QVariant& v)
{
    return !orm::is_no_value(v);
}

/// The member of E whose lower-case value is `text`; ValueError otherwise.
template <class E> E from_value(const QString& text)
{
    if (auto e = orm::enum_from_value<E>(text))
        return *e;
    QStringList allowed;
    for (std::size_t i = 0; i < orm::enum_count<E>(); ++i)
        allowed << orm::enum_value(E(i));
    throw platform::ValueError(QStringLiteral("'%1' is not a valid %2 (allowed: %3)")
                                   .arg(text,
                                        QString::fromUtf8(orm::EnumTraits<E>::type_name.data(),
                                                          qsizetype(orm::EnumTraits<E>::type_name.size())),
                                        allowed.join(QStringLiteral(", "))));
}

QVariantList open_statuses()
{
    return {orm::enum_name(GigStatus::INQUIRY), orm::enum_name(GigStatus::OFFER_SENT),
            orm::enum_name(GigStatus::CONFIRMED)};
}

/// The condition that a gig's title, venue name or venue city contains a text, with its
/// parameters, and the index that holds those texts folded (a statement names it after its table).
struct TextMatch {
    QString sql;
    QVariantList params;
    QString index = QStringLiteral("INDEXED BY ") + models::indexed::GIG_TEXTS_INDEX;
};
TextMatch contains_text(const QString& text)
{
    // fold_case lower-cases over the whole of Unicode, as QString::toLower() does with the text.
    TextMatch match;
    match.sql = QStringLiteral("contains_bytes(?, %1)").arg(models::indexed::FOLDED_GIG_TEXTS);
    match.params << text.toLower();
    return match;
}

/// The ids of the profile's live gigs in the list's order (date, id).
std::vector<qint64> live_gig_ids(Session& s, qint64 profile_id)
{
    return s.ids(QStringLiteral("SELECT id FROM gigs WHERE profile_id = ? AND %1 ORDER BY date, id").arg(LIVE),
                 {profile_id});
}

/// The profile's live gigs in the list's order (date, id), held while the gigs are unchanged, so
/// that a search puts the gigs the trigram table found in that order without reading them.
database::text_search::ListedOrder& gig_order()
{
    static database::text_search::ListedOrder order(QStringLiteral("gigs"), &live_gig_ids);
    return order;
}

/// The searched text folded as the gigs' texts are, when the trigram table finds it (three
/// characters or more); shorter texts are looked for in every gig's folded texts.
std::optional<QString> trigram_text(const QString& search)
{
    QString folded = search.toLower();
    if (!database::text_search::trigram_searchable(folded))
        return std::nullopt;
    return folded;
}

/// The profile's live gigs whose title, venue name or venue city contains `folded`, in the list's
/// order.
std::vector<database::text_search::ListedRow> listed_gigs_containing(Session& s, qint64 profile_id,
                                                                     const QString& folded)
{
    const std::vector<qint64> found = database::text_search::trigram_rowids(s, models::indexed::GIG_TRIGRAMS, folded);
    return gig_order().among(s, profile_id, found);
}

/// Above this many gigs found by the trigram table, a search that stops at a few rows walks the
/// date index with contains_text(): its matches lie close together there, and it reaches its
/// limit after few entries.
constexpr std::size_t FEW_FOUND = 2000;

/// The condition of a search that stops at a few rows: for a text the trigram table finds in few
/// gigs, that the gig is one of them (SQLite then reads those gigs alone and orders them);
/// otherwise contains_text().
TextMatch limited_match(Session& s, const QString& search)
{
    if (const std::optional<QString> folded = trigram_text(search)) {
        const std::vector<qint64> found =
            database::text_search::trigram_rowids(s, models::indexed::GIG_TRIGRAMS, *folded);
        if (found.size() <= FEW_FOUND) {
            TextMatch match;
            match.index.clear();
            match.sql = found.empty() ? QStringLiteral("0") : QStringLiteral("id IN (%1)").arg(orm::id_list(found));
            return match;
        }
    }
    return contains_text(search);
}

/// A row of "SELECT id, title, date" as a choice.
GigChoice choice_of_row(sqlite3_stmt* row)
{
    GigChoice c;
    c.id = orm::detail::int_from_stmt(row, 0);
    c.title = orm::detail::text_from_stmt(row, 1);
    if (!orm::detail::is_null_cell(row, 2))
        c.date = orm::detail::date_from_stmt(row, 2);
    return c;
}

/// Loads `contact` of every gig, each contact once and shared by its gigs. A soft-deleted
/// contact is still named by its gigs.
void load_contacts(Session& s, std::vector<Gig>& gigs)
{
    std::vector<qint64> ids;
    for (const Gig& g : gigs)
        if (g.contact_id)
            ids.push_back(*g.contact_id);
    ids = orm::distinct_ids(std::move(ids));
    std::map<qint64, std::shared_ptr<const std::optional<Contact>>> by_id;
    if (!ids.empty())
        for (Contact& c : s.select<Contact>(QStringLiteral("WHERE id IN (%1)").arg(orm::id_list(ids))))
            by_id.emplace(c.id, std::make_shared<const std::optional<Contact>>(std::move(c)));
    const auto none = std::make_shared<const std::optional<Contact>>();
    for (Gig& g : gigs) {
        auto found = g.contact_id ? by_id.find(*g.contact_id) : by_id.end();
        g.contact.share(found == by_id.end() ? none : found->second);
    }
}

/// Loads `reminders` of every gig, largest `days_before` first.
void load_reminders(Session& s, std::vector<Gig>& gigs)
{
    std::map<qint64, std::vector<Reminder>> by_gig;
    if (!gigs.empty()) {
        std::vector<qint64> ids;
        for (const Gig& g : gigs)
            ids.push_back(g.id);
        for (Reminder& r : s.select<Reminder>(
                 QStringLiteral("WHERE gig_id IN (%1) ORDER BY days_before DESC, id").arg(orm::id_list(orm::distinct_ids(ids)))))
            by_gig[r.gig_id].push_back(std::move(r));
    }
    for (Gig& g : gigs) {
        auto found = by_gig.find(g.id);
        g.reminders = found == by_gig.end() ? std::vector<Reminder>{} : std::move(found->second);
    }
}

/// The status stored in a cell, compared as bytes (no text made per row); no value for another text.
std::optional<GigStatus> status_of_cell(sqlite3_stmt* row, int column)
{
    const std::string_view name = orm::detail::text_cell(row, column);
    const auto& names = orm::EnumTraits<GigStatus>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return GigStatus(i);
    return std::nullopt;
}

std::vector<Gig> select_gigs(Session& s, const QString& tail, const QVariantList& params, bool with_reminders)
{
    std::vector<Gig> gigs = s.select<Gig>(tail, params);
    load_contacts(s, gigs);
    if (with_reminders)
        load_reminders(s, gigs);
    return gigs;
}

/// The map's date, which every create and update needs; ValueError when missing or unreadable.
QDate required_date(const QVariantMap& data)
{
    const auto it = data.constFind(QStringLiteral("date"));
    if (it == data.constEnd() || !has_value(it.value()))
        throw platform::ValueError(QStringLiteral("A gig needs a date."));
    return orm::SqlTraits<QDate>::from_field(it.value());
}

/// Fees and travel figures within the range amounts may take; ValueError naming the field.
void check_amounts(const Gig& gig)
{
    record_rules::checked_amount(gig.fee_net, i18n::_("common_field_fee_net"));
    record_rules::checked_amount(gig.fee_gross, i18n::_("common_field_fee_gross"));
    record_rules::checked_amount(gig.travel_km, i18n::_("common_field_travel_km"));
    record_rules::checked_amount(gig.travel_rate, i18n::_("common_field_travel_rate"));
}

/// Runs `change` on the stored gig (soft-deleted included) and writes it; nothing when missing.
template <class F> void change_gig(qint64 gig_id, F&& change)
{
    db_session([&](Session& s) {
        auto gig = s.get<Gig>(gig_id);
        if (!gig)
            return;
        change(*gig);
        s.update(*gig);
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Queries

std::vector<Gig> get_all_gigs(qint64 profile_id, const std::optional<QString>& status_filter, bool upcoming_only)
{
    std::optional<GigStatus> status;
    if (status_filter && *status_filter != QLatin1String("all"))
        status = from_value<GigStatus>(*status_filter);
    QString tail = QStringLiteral("WHERE profile_id = ? AND ") + LIVE;
    QVariantList params{profile_id};
    if (status) {
        tail += QStringLiteral(" AND status = ?");
        params << orm::enum_name(*status);
    }
    if (upcoming_only) {
        tail += QStringLiteral(" AND date >= ?");
        params << orm::date_text(platform::clock::today());
    }
    tail += QStringLiteral(" ORDER BY date, id");
    return db_session([&](Session& s) { return select_gigs(s, tail, params, true); });
}

std::vector<qint64> get_gig_ids(qint64 profile_id, const std::optional<QString>& status_filter,
                                const GigListFilter& filter)
{
    std::optional<GigStatus> status;
    if (status_filter && *status_filter != QLatin1String("all"))
        status = from_value<GigStatus>(*status_filter);
    const std::optional<QString> trigrams = trigram_text(filter.search);
    if (trigrams && !status && filter.category.isEmpty() && !filter.action_due_by)
        return db_session([&](Session& s) {
            return database::text_search::ids_of(listed_gigs_containing(s, profile_id, *trigrams));
        });
    std::optional<TextMatch> match;
    if (!filter.search.isEmpty())
        match = contains_text(filter.search);
    QString sql =
        QStringLiteral("SELECT id FROM gigs %1 WHERE profile_id = ? AND ").arg(match ? match->index : QString()) + LIVE;
    QVariantList params{profile_id};
    if (status) {
        sql += QStringLiteral(" AND status = ?");
        params << orm::enum_name(*status);
    }
    if (match) {
        sql += QStringLiteral(" AND ") + match->sql;
        params << match->params;
    }
    if (!filter.category.isEmpty()) {
        sql += QStringLiteral(" AND category = ?");
        params << filter.category;
    }
    if (filter.action_due_by) {
        // date() reads every form a stored date may take, as the snapshot's date does.
        sql += QStringLiteral(" AND date(next_action_date) <= ?");
        params << orm::date_text(*filter.action_due_by);
    }
    sql += QStringLiteral(" ORDER BY date, id");
    return db_session([&](Session& s) { return s.ids(sql, params); });
}

std::vector<qint64> get_gig_choice_ids(qint64 profile_id)
{
    return db_session([&](Session& s) { return live_gig_ids(s, profile_id); });
}

std::vector<GigChoice> get_gig_choices_by_ids(const std::vector<qint64>& ids)
{
    if (ids.empty())
        return {};
    std::map<qint64, GigChoice> found = db_session([&](Session& s) {
        std::map<qint64, GigChoice> by_id;
        s.for_each_row(
            QStringLiteral("SELECT id, title, date FROM gigs WHERE id IN (%1)").arg(orm::id_list(orm::distinct_ids(ids))), {},
            [&](sqlite3_stmt* row) {
                GigChoice c = choice_of_row(row);
                by_id.emplace(c.id, std::move(c));
            });
        return by_id;
    });
    return orm::in_order_of(ids, found, [](qint64 id) { return GigChoice{id, {}, {}}; });
}

std::vector<GigChoice> find_gig_choices(qint64 profile_id, const QString& search, int limit)
{
    if (limit <= 0)
        return {};
    // As get_all_gigs() tells the upcoming gigs: by the stored date texts. Each part walks the
    // date index from today on, forwards and backwards, and stops at what it still needs.
    const QString today = orm::date_text(platform::clock::today());
    return db_session([&](Session& s) {
        QString gigs = QStringLiteral("gigs");
        QString where = QStringLiteral("profile_id = ? AND ") + LIVE;
        QVariantList params{profile_id};
        if (!search.isEmpty()) {
            const TextMatch match = limited_match(s, search);
            gigs += QLatin1Char(' ') + match.index;
            where += QStringLiteral(" AND ") + match.sql;
            params << match.params;
        }
        std::vector<GigChoice> choices;
        const auto read = [&](const QString& part, int wanted) {
            s.for_each_row(
                QStringLiteral("SELECT id, title, date FROM %1 WHERE %2 AND %3 LIMIT ?").arg(gigs, where, part),
                QVariantList(params) << today << wanted,
                [&](sqlite3_stmt* row) { choices.push_back(choice_of_row(row)); });
        };
        read(QStringLiteral("date >= ? ORDER BY date, id"), limit);
        if (int(choices.size()) < limit)
            read(QStringLiteral("date < ? ORDER BY date DESC, id DESC"), limit - int(choices.size()));
        return choices;
    });
}

bool has_gigs(qint64 profile_id)
{
    return db_session([&](Session& s) {
        return s
            .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM gigs WHERE profile_id = ? AND %1)").arg(LIVE),
                    {profile_id})
            .toLongLong() != 0;
    });
}

std::vector<Gig> get_gigs_by_ids(const std::vector<qint64>& ids)
{
    if (ids.empty())
        return {};
    std::vector<Gig> found = db_session([&](Session& s) {
        return select_gigs(s, QStringLiteral("WHERE id IN (%1) AND %2").arg(orm::id_list(orm::distinct_ids(ids)), LIVE), {}, false);
    });
    std::map<qint64, std::size_t> at;
    for (std::size_t i = 0; i < found.size(); ++i)
        at.emplace(found[i].id, i);
    std::vector<Gig> gigs;
    gigs.reserve(found.size());
    for (const qint64 id : ids)
        if (const auto it = at.find(id); it != at.end())
            gigs.push_back(found[it->second]);
    return gigs;
}

std::vector<AgendaGig> get_agenda_gigs(qint64 profile_id, const std::optional<QDate>& from)
{
    QString sql = QStringLiteral("SELECT id, date, start_time, fee_gross FROM gigs WHERE profile_id = ? AND ") + LIVE;
    QVariantList params{profile_id};
    if (from) {
        // As get_all_gigs() narrows to the upcoming gigs: on the stored date texts.
        sql += QStringLiteral(" AND date >= ?");
        params << orm::date_text(*from);
    }
    sql += QStringLiteral(" ORDER BY date, id");
    std::vector<AgendaGig> gigs;
    db_session([&](Session& s) {
        s.for_each_row(sql, params, [&](sqlite3_stmt* row) {
                           AgendaGig g;
                           g.date = orm::detail::date_from_stmt(row, 1);
                           if (!g.date.isValid())
                               return;
                           g.id = orm::detail::int_from_stmt(row, 0);
                           if (!orm::detail::is_null_cell(row, 2))
                               g.start_time = orm::detail::time_from_stmt(row, 2);
                           g.fee_gross = orm::detail::is_null_cell(row, 3) ? 0.0 : orm::detail::real_from_stmt(row, 3);
                           gigs.push_back(std::move(g));
                       });
    });
    // The stored texts sort as their dates do only in the usual form; the dates decide.
    std::stable_sort(gigs.begin(), gigs.end(), [](const AgendaGig& a, const AgendaGig& b) {
        if (a.date != b.date)
            return a.date < b.date;
        return a.start_time.value_or(QTime(0, 0)) < b.start_time.value_or(QTime(0, 0));
    });
    return gigs;
}

std::map<GigStatus, std::vector<qint64>> get_gig_ids_by_status(qint64 profile_id)
{
    // One range of the status index per status, in date order by id: the ids alone, no row read.
    std::map<GigStatus, std::vector<qint64>> by_status;
    db_session([&](Session& s) {
        for (std::size_t i = 0; i < orm::enum_count<GigStatus>(); ++i) {
            const auto status = GigStatus(i);
            std::vector<qint64> ids =
                s.ids(QStringLiteral("SELECT id FROM gigs INDEXED BY %1 WHERE profile_id = ? AND %2 AND status = ?"
                                     " ORDER BY date, id")
                          .arg(models::indexed::GIG_STATUS_INDEX, LIVE),
                      {profile_id, orm::enum_name(status)});
            if (!ids.empty())
                by_status.emplace(status, std::move(ids));
        }
    });
    return by_status;
}

std::vector<qint64> get_gig_ids_of_status(qint64 profile_id, GigStatus status, int offset, int limit)
{
    if (limit <= 0)
        return {};
    return db_session([&](Session& s) {
        return s.ids(QStringLiteral("SELECT id FROM gigs INDEXED BY %1 WHERE profile_id = ? AND %2 AND status = ?"
                                    " ORDER BY date, id LIMIT ? OFFSET ?")
                         .arg(models::indexed::GIG_STATUS_INDEX, LIVE),
                     {profile_id, orm::enum_name(status), limit, std::max(0, offset)});
    });
}

std::map<GigStatus, StatusTotal> get_status_totals(qint64 profile_id)
{
    // The tally holds how many live gigs have each fee. The sum adds the fees one gig at a
    // time in ascending order, as SQLite's TOTAL() adds them walking the gigs' index by status
    // and fee: the same additions in the same order, so the same sum to the last bit.
    std::map<GigStatus, StatusTotal> totals;
    db_session([&](Session& s) {
        s.for_each_row(QStringLiteral("SELECT status, fee_gross, gigs FROM %1 WHERE profile_id = ?"
                                      " ORDER BY status, fee_gross")
                           .arg(models::indexed::GIG_FEE_TALLY),
                       {profile_id}, [&](sqlite3_stmt* row) {
                           const auto status = status_of_cell(row, 0);
                           const qint64 gigs = orm::detail::int_from_stmt(row, 2);
                           if (!status || gigs <= 0)
                               return;
                           StatusTotal& total = totals[*status];
                           total.count += int(gigs);
                           if (orm::detail::is_null_cell(row, 1))
                               return;
                           const double fee = orm::detail::number_cell(row, 1);
                           for (qint64 i = 0; i < gigs; ++i)
                               total.fee_gross += fee;
                       });
    });
    return totals;
}

std::vector<Gig> search_gigs(qint64 profile_id, const QString& query, int limit)
{
    if (limit <= 0)
        return {};
    return db_session([&](Session& s) {
        const TextMatch match = limited_match(s, query);
        const QString tail = QStringLiteral("%1 WHERE profile_id = ? AND %2 AND %3 ORDER BY date, id LIMIT ?")
                                 .arg(match.index, LIVE, match.sql);
        QVariantList params{profile_id};
        params << match.params << limit;
        return select_gigs(s, tail, params, true);
    });
}

std::vector<Gig> get_all_gigs(qint64 profile_id, GigStatus status_filter, bool upcoming_only)
{
    return get_all_gigs(profile_id, orm::enum_value(status_filter), upcoming_only);
}

std::optional<Gig> get_gig(qint64 gig_id)
{
    auto gigs = db_session(
        [&](Session& s) { return select_gigs(s, QStringLiteral("WHERE id = ? AND ") + LIVE, {gig_id}, true); });
    if (gigs.empty())
        return std::nullopt;
    return std::move(gigs.front());
}

std::vector<Gig> get_gigs_for_month(qint64 profile_id, int year, int month)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        throw platform::ValueError(QStringLiteral("%1-%2 is not a calendar month").arg(year).arg(month));
    const QDate last(year, month, first.daysInMonth());
    return db_session([&](Session& s) {
        return select_gigs(
            s, QStringLiteral("WHERE profile_id = ? AND %1 AND date >= ? AND date <= ? ORDER BY date, id").arg(LIVE),
            {profile_id, orm::date_text(first), orm::date_text(last)}, false);
    });
}

std::vector<Gig> get_upcoming_gigs(qint64 profile_id, int limit)
{
    QVariantList params{profile_id, orm::date_text(platform::clock::today())};
    params << open_statuses() << limit;
    return db_session([&](Session& s) {
        return select_gigs(
            s,
            QStringLiteral(
                "WHERE profile_id = ? AND %1 AND date >= ? AND status IN (?, ?, ?) ORDER BY date, id LIMIT ?")
                .arg(LIVE),
            params, false);
    });
}

std::vector<Gig> check_conflicts(qint64 profile_id, const QDate& gig_date, std::optional<qint64> exclude_id)
{
    QString tail = QStringLiteral("WHERE profile_id = ? AND date = ? AND status != ? AND ") + LIVE;
    QVariantList params{profile_id, orm::date_text(gig_date), orm::enum_name(GigStatus::CANCELLED)};
    if (exclude_id && *exclude_id != 0) {
        tail += QStringLiteral(" AND id != ?");
        params << *exclude_id;
    }
    tail += QStringLiteral(" ORDER BY id");
    return db_session([&](Session& s) { return s.select<Gig>(tail, params); });
}

std::vector<Gig> get_gigs_for_contact(qint64 contact_id)
{
    return db_session([&](Session& s) {
        return s.select<Gig>(QStringLiteral("WHERE contact_id = ? AND %1 ORDER BY date DESC, id DESC").arg(LIVE),
                             {contact_id});
    });
}

std::vector<Gig> get_gigs_needing_action(qint64 profile_id, int horizon_days)
{
    (void)horizon_days; // the callers apply their own horizons
    QVariantList params{profile_id};
    params << open_statuses();
    std::vector<Gig> gigs = db_session([&](Session& s) {
        return select_gigs(
            s, QStringLiteral("WHERE profile_id = ? AND %1 AND status IN (?, ?, ?) ORDER BY date, id").arg(LIVE),
            params, false);
    });
    const auto key = [](const Gig& g) {
        const bool has_text = g.next_action && !g.next_action->isEmpty();
        return std::pair(g.next_action_date.value_or(g.date), has_text ? 1 : 0);
    };
    std::stable_sort(gigs.begin(), gigs.end(), [&](const Gig& a, const Gig& b) { return key(a) < key(b); });
    return gigs;
}

std::vector<Gig> get_next_gig_actions(qint64 profile_id, const QDate& horizon, int limit)
{
    if (limit <= 0)
        return {};
    // The order of get_gigs_needing_action(): its sort key, then the date and id it sorts stably.
    // The index of the open gigs holds them in that order, so the read stops at the last row
    // it keeps; it is named, since without statistics the planner would sort every open gig.
    return db_session([&](Session& s) {
        return select_gigs(s,
                           QStringLiteral("INDEXED BY ix_gigs_next_step WHERE gigs.profile_id = ? AND %1"
                                          " AND (next_action IS NULL OR next_action = '' OR next_action_date IS NULL"
                                          " OR next_action_date <= ?) ORDER BY %2 LIMIT ?")
                               .arg(models::indexed::OPEN_GIGS, models::indexed::GIG_NEXT_STEP_ORDER),
                           {profile_id, orm::date_text(horizon), limit}, false);
    });
}

// ---------------------------------------------------------------------------------------------
// Writes

SaveResult create_gig(qint64 profile_id, const QVariantMap& data)
{
    const QDate date = required_date(data);
    std::vector<Gig> conflicts = check_conflicts(profile_id, date);

    // A key without a value keeps the column default, like a missing one.
    QVariantMap present;
    for (const QString& key : _gig_fields()) {
        const auto it = data.constFind(key);
        if (it != data.constEnd() && has_value(it.value()))
            present.insert(key, it.value());
    }
    const qint64 id = db_session([&](Session& s) {
        Gig gig;
        gig.profile_id = profile_id;
        orm::apply_fields(gig, present, _gig_fields());
        check_amounts(gig);
        s.insert(gig);
        return gig.id;
    });
    auto gig = get_gig(id);
    if (!gig)
        throw platform::NotFoundError(i18n::_("gig_not_found", {{"nr", id}}));
    return {std::move(*gig), std::move(conflicts)};
}

SaveResult update_gig(qint64 gig_id, const QVariantMap& data)
{
    const QDate date = required_date(data);
    const auto current = get_gig(gig_id);
    if (!current)
        throw platform::NotFoundError(i18n::_("gig_not_found", {{"nr", gig_id}}));
    std::vector<Gig> conflicts = check_conflicts(current->profile_id, date, gig_id);

    db_session([&](Session& s) {
        auto gig = s.get<Gig>(gig_id);
        if (!gig)
            throw platform::NotFoundError(i18n::_("gig_not_found", {{"nr", gig_id}}));
        orm::apply_fields(*gig, data, _gig_fields());
        check_amounts(*gig);
        s.update(*gig);
    });
    auto gig = get_gig(gig_id);
    if (!gig)
        throw platform::NotFoundError(i18n::_("gig_not_found", {{"nr", gig_id}}));
    return {std::move(*gig), std::move(conflicts)};
}

void set_status(qint64 gig_id, GigStatus new_status)
{
    change_gig(gig_id, [&](Gig& g) { g.status = new_status; });
}

void set_status(qint64 gig_id, const QString& new_status)
{
    set_status(gig_id, from_value<GigStatus>(new_status));
}

void soft_delete_gig(qint64 gig_id)
{
    change_gig(gig_id, [](Gig& g) { g.deleted_at = platform::clock::now_utc(); });
}

void set_date(qint64 gig_id, const QDate& new_date)
{
    if (!new_date.isValid())
        throw platform::ValueError(QStringLiteral("A gig needs a valid date."));
    change_gig(gig_id, [&](Gig& g) { g.date = new_date; });
}

void set_next_action(qint64 gig_id, const std::optional<QString>& text, std::optional<QDate> action_date)
{
    next_action_controller::set_on_record<Gig>(gig_id, text, action_date);
}

void complete_next_action(qint64 gig_id)
{
    next_action_controller::complete_on_record<Gig>(
        QStringLiteral("gig"), gig_id, [](Session&, const Gig& g) { return std::optional<qint64>(g.profile_id); });
}

// ---------------------------------------------------------------------------------------------
// Reminders

std::vector<Reminder> get_reminders(qint64 gig_id)
{
    return db_session([&](Session& s) {
        return s.select<Reminder>(QStringLiteral("WHERE gig_id = ? ORDER BY days_before DESC, id"), {gig_id});
    });
}

Reminder add_reminder(qint64 gig_id, const QString& reminder_type, qint64 days_before, const QString& message)
{
    return db_session([&](Session& s) {
        Reminder r;
        r.gig_id = gig_id;
        r.reminder_type = reminder_type;
        r.days_before = days_before;
        r.message = message;
        r.is_active = true;
        s.insert(r);
        return r;
    });
}

void delete_reminder(qint64 reminder_id)
{
    db_session([&](Session& s) { s.remove<Reminder>(reminder_id); });
}

// ---------------------------------------------------------------------------------------------
// Recurring gigs

std::optional<GigRecurrence> get_recurrence(qint64 gig_id)
{
    auto rules =
        db_session([&](Session& s) { return s.select<GigRecurrence>(QStringLiteral("WHERE gig_id = ?"), {gig_id}); });
    if (rules.empty())
        return std::nullopt;
    return std::move(rules.front());
}

void set_recurrence(qint64 gig_id, const QString& interval_type, qint64 interval_value, std::optional<QDate> end_date)
{
    const RecurrenceInterval type = from_value<RecurrenceInterval>(interval_type);
    db_session([&](Session& s) {
        auto rules = s.select<GigRecurrence>(QStringLiteral("WHERE gig_id = ?"), {gig_id});
        GigRecurrence rule = rules.empty() ? GigRecurrence{} : std::move(rules.front());
        rule.gig_id = gig_id;
        rule.interval_type = type;
        rule.interval_value = interval_value;
        rule.end_date = end_date;
        if (rule.id == 0)
            s.insert(rule);
        else
            s.update(rule);
    });
}

void remove_recurrence(qint64 gig_id)
{
    db_session([&](Session& s) { s.exec(QStringLiteral("DELETE FROM gig_recurrence WHERE gig_id = ?"), {gig_id}); });
}

QDate _next_date(const QDate& d, RecurrenceInterval interval_type, qint64 n)
{
    // Dates are stored as four-digit years; a step that leaves years 1 to 9999 has no stored
    // form. The bounds on n keep the arithmetic far from overflow before that check.
    static constexpr qint64 max_days = 3'700'000;
    QDate next;
    switch (interval_type) {
    case RecurrenceInterval::WEEKLY:
        if (n >= -max_days / 7 && n <= max_days / 7)
            next = d.addDays(n * 7);
        break;
    case RecurrenceInterval::MONTHLY:
        // addMonths carries the years and clamps the day to the month's length; the clamped
        // date is where the next step starts, so the day never grows back.
        if (n >= -max_days / 28 && n <= max_days / 28)
            next = d.addMonths(int(n));
        break;
    case RecurrenceInterval::CUSTOM:
        if (n >= -max_days && n <= max_days)
            next = d.addDays(n);
        break;
    }
    if (!next.isValid() || next < QDate(1, 1, 1) || next > QDate(9999, 12, 31))
        throw platform::ValueError(i18n::_("gig_series_outside_calendar"));
    return next;
}

std::vector<Gig> generate_recurring_gigs(qint64 base_gig_id, int max_instances)
{
    const auto base = get_gig(base_gig_id);
    if (!base || !base->is_recurring.value_or(false))
        return {};
    const auto rule = get_recurrence(base_gig_id);
    if (!rule)
        return {};
    // A missing interval, or one below 1 that would run the series backwards, counts as 1.
    const qint64 interval = std::max<qint64>(1, rule->interval_value.value_or(1));

    QVariantMap data;
    const auto& table = orm::table_of<Gig>();
    for (const QString& key : copied_fields())
        data.insert(key, table.at(key).to_db(*base));
    data.insert(QStringLiteral("status"), orm::enum_value(GigStatus::INQUIRY));
    data.insert(QStringLiteral("is_recurring"), false);

    std::vector<Gig> created;
    QDate current = base->date;
    for (int i = 0; i < max_instances; ++i) {
        current = _next_date(current, rule->interval_type, interval);
        if (rule->end_date && current > *rule->end_date)
            break;
        data.insert(QStringLiteral("date"), current);
        created.push_back(create_gig(base->profile_id, data).gig);
    }
    return created;
}

} // namespace gig_controller
