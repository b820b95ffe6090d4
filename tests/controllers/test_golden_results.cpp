// The results of the lists, searches, details and figures that views and the global search call,
// on a small seeded data set, compared with stored files (tests/data/golden/<call>.json). Each file
// holds one record per line in the stored forms of the columns, with the loaded relations. The
// calls run in one fixed order, because some of them store the overdue marking.
//
// After a deliberate change of results, rewrite the files with TARVELLO_WRITE_GOLDEN=1 and review
// the difference.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/dashboard_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/next_action_controller.h"
#include "controllers/setlist_controller.h"
#include "database/engine.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "seed_data.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <ctime>
#include <map>

namespace {

using namespace models;
namespace cc = contact_controller;
namespace gc = gig_controller;
namespace fc = finance_controller;
namespace nc = next_action_controller;
namespace sc = setlist_controller;

const QDate SEED_DAY(2025, 6, 15);

QJsonValue json_of(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    default:
        return QJsonValue(value.toString());
    }
}

template <class T> QJsonObject dump(const T& row);

template <class T> QJsonValue dump_relation(const orm::Loaded<T>& relation)
{
    if (!relation.is_loaded())
        return QJsonValue::Undefined;
    const T& value = relation.get();
    if constexpr (requires { value.has_value(); }) {
        return value ? QJsonValue(dump(*value)) : QJsonValue(QJsonValue::Null);
    } else if constexpr (requires { value.begin(); }) {
        QJsonArray list;
        for (const auto& item : value)
            list.append(dump(item));
        return list;
    } else {
        return dump(value);
    }
}

template <class T> void add_relation(QJsonObject& object, const char* name, const orm::Loaded<T>& relation)
{
    const QJsonValue value = dump_relation(relation);
    if (!value.isUndefined())
        object.insert(QString::fromUtf8(name), value);
}

/// Every column in its stored form, then the relations that were loaded.
template <class T> QJsonObject dump(const T& row)
{
    QJsonObject object;
    for (const auto& column : orm::table_of<T>().columns)
        object.insert(column.def.name, json_of(column.to_db(row)));
    if constexpr (std::is_same_v<T, Contact>) {
        add_relation(object, "tags", row.tags);
    } else if constexpr (std::is_same_v<T, Gig>) {
        add_relation(object, "contact", row.contact);
        add_relation(object, "reminders", row.reminders);
    } else if constexpr (std::is_same_v<T, Reminder>) {
        add_relation(object, "gig", row.gig);
    } else if constexpr (std::is_same_v<T, Invoice>) {
        add_relation(object, "contact", row.contact);
        add_relation(object, "items", row.items);
        add_relation(object, "payments", row.payments);
        add_relation(object, "dunning_records", row.dunning_records);
        add_relation(object, "gig", row.gig);
    } else if constexpr (std::is_same_v<T, Offer>) {
        add_relation(object, "contact", row.contact);
        add_relation(object, "items", row.items);
        add_relation(object, "gig", row.gig);
    } else if constexpr (std::is_same_v<T, Setlist>) {
        add_relation(object, "gig", row.gig);
        add_relation(object, "tracks", row.tracks);
    } else if constexpr (std::is_same_v<T, SetlistTrack>) {
        add_relation(object, "track", row.track);
    }
    return object;
}

QByteArray line(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

/// One value per line, so that a difference names the record it is in.
QByteArray lines(const std::vector<QJsonValue>& values)
{
    QByteArray text;
    for (const QJsonValue& value : values)
        text += line(value) + '\n';
    return text;
}

template <class T> QByteArray records(const std::vector<T>& rows)
{
    std::vector<QJsonValue> values;
    for (const T& row : rows)
        values.push_back(dump(row));
    return lines(values);
}

template <class T> QByteArray record(const std::optional<T>& row)
{
    return row ? lines({dump(*row)}) : QByteArray("null\n");
}

QString golden_path(const QString& name)
{
    return QDir(QStringLiteral(TARVELLO_SOURCE_DIR "/tests/data/golden")).filePath(name + QStringLiteral(".json"));
}

/// Compares `actual` with the stored file, or writes the file when asked to.
void expect_golden(const QString& name, const QByteArray& actual)
{
    const QString path = golden_path(name);
    if (qEnvironmentVariableIntValue("TARVELLO_WRITE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(actual);
        ASSERT_TRUE(file.commit()) << path.toStdString();
        return;
    }
    const QByteArray expected = testing_support::read_file(path);
    if (expected == actual)
        return;
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = actual.split('\n');
    qsizetype at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at])
        ++at;
    ADD_FAILURE() << name.toStdString() << ": differs from " << path.toStdString() << " at line " << at + 1
                  << "\n  expected: " << (at < want.size() ? want[at].toStdString() : std::string("(end)"))
                  << "\n  actual:   " << (at < got.size() ? got[at].toStdString() : std::string("(end)"));
}

/// What the stored invoices hold after a call that may mark some of them overdue.
QByteArray stored_invoices()
{
    const auto rows = database::db_session([](database::Session& s) {
        return s.rows(QStringLiteral("SELECT id, status, updated_at FROM invoices ORDER BY id"));
    });
    std::vector<QJsonValue> values;
    for (const QVariantList& row : rows)
        values.push_back(QJsonArray{json_of(row[0]), json_of(row[1]), json_of(row[2])});
    return lines(values);
}

QJsonValue search_row(const QString& kind, const QString& text, qint64 id)
{
    return QJsonArray{kind, text, id};
}

const QString SEPARATOR = QStringLiteral("  ·  ");

/// The five sources of the global search, at most five rows each, in the shape the search shows
/// them: (type key, display text, id); open actions and completed steps carry their record.
QByteArray global_search(qint64 profile_id, const QString& query)
{
    std::vector<QJsonValue> rows;
    for (const Contact& c : cc::search_contacts(profile_id, query, 5)) {
        const QString company = c.company.value_or(QString());
        rows.push_back(search_row(QStringLiteral("contact"),
                                  company.isEmpty() ? c.name : c.name + QStringLiteral(" (") + company + QLatin1Char(')'),
                                  c.id));
    }
    for (const Gig& g : gc::search_gigs(profile_id, query, 5))
        rows.push_back(search_row(QStringLiteral("gig"), g.title + SEPARATOR + g.date.toString(QStringLiteral("dd.MM.yyyy")),
                                  g.id));
    for (const Invoice& inv : fc::search_invoices(profile_id, query, 5))
        rows.push_back(search_row(QStringLiteral("invoice"), inv.invoice_number + SEPARATOR + inv.contact->name, inv.id));
    for (const nc::SearchHit& hit : nc::search_open_actions(profile_id, query, 5))
        rows.push_back(QJsonArray{QStringLiteral("open_action"), hit.entity_type, hit.entity_id,
                                  QStringLiteral("➤ ") + hit.text + SEPARATOR + hit.ref});
    for (const nc::SearchHit& hit : nc::search_activity(profile_id, query, 5))
        rows.push_back(QJsonArray{QStringLiteral("activity"), hit.entity_type, hit.entity_id,
                                  QStringLiteral("✓ ") + hit.text + SEPARATOR + hit.ref});
    return lines(rows);
}

QByteArray activity(const std::vector<nc::ActivityRow>& rows)
{
    std::vector<QJsonValue> values;
    for (const nc::ActivityRow& row : rows)
        values.push_back(QJsonArray{orm::stamp_text(row.done_at), row.entity_type, row.entity_id, row.ref, row.text,
                                    row.action_date ? orm::date_text(*row.action_date) : QString()});
    return lines(values);
}

QByteArray hits(const std::vector<nc::SearchHit>& found)
{
    std::vector<QJsonValue> values;
    for (const nc::SearchHit& hit : found)
        values.push_back(QJsonArray{hit.entity_type, hit.entity_id, hit.text, hit.ref});
    return lines(values);
}

QByteArray kpis(const fc::FinanceKpis& k)
{
    QJsonObject object{{QStringLiteral("ytd_revenue"), k.ytd_revenue},
                       {QStringLiteral("open_total"), k.open_total},
                       {QStringLiteral("paid_month"), k.paid_month},
                       {QStringLiteral("overdue_count"), qint64(k.overdue_count)}};
    return lines({object}) + records(k.overdue_list);
}

/// The figures as the figures tab reads them, the overdue invoices by id alone: the whole
/// figures' sums, and the ids and widest amounts of their overdue list.
void expect_figures_by_id_match(qint64 profile_id)
{
    const fc::FinanceKpis whole = fc::get_finance_kpis(profile_id);
    fc::FinanceKpis by_id = fc::get_finance_kpis(profile_id, false);
    EXPECT_TRUE(by_id.overdue_list.empty());
    std::vector<qint64> ids;
    for (const Invoice& inv : whole.overdue_list) {
        ids.push_back(inv.id);
        EXPECT_LE(inv.amount_gross.value_or(0.0), by_id.overdue_highest);
        EXPECT_GE(inv.amount_gross.value_or(0.0), by_id.overdue_lowest);
    }
    EXPECT_EQ(by_id.overdue_ids, ids);
    by_id.overdue_list = whole.overdue_list;
    EXPECT_EQ(kpis(by_id), kpis(whole));
}

QByteArray dashboard(const dashboard_controller::DashboardData& d)
{
    std::vector<QJsonValue> values;
    values.push_back(QJsonObject{{QStringLiteral("contact_count"), d.contact_count},
                                 {QStringLiteral("open_total"), d.open_total},
                                 {QStringLiteral("ytd_revenue"), d.ytd_revenue}});
    for (const Gig& g : d.upcoming_gigs)
        values.push_back(QJsonArray{QStringLiteral("upcoming"), dump(g)});
    for (const auto& [trigger, reminder] : d.active_reminders)
        values.push_back(QJsonArray{QStringLiteral("reminder"), orm::date_text(trigger), dump(reminder)});
    for (const auto& [days, contact] : d.birthdays)
        values.push_back(QJsonArray{QStringLiteral("birthday"), days, dump(contact)});
    for (const Invoice& inv : d.open_invoices)
        values.push_back(QJsonArray{QStringLiteral("open"), dump(inv)});
    return lines(values);
}

QByteArray months(const std::array<double, 12>& values)
{
    QJsonArray list;
    for (double v : values)
        list.append(v);
    return lines({list});
}

class GoldenResults : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        // Stamps of the seeded rows come from local clock times: one zone for every run.
        qputenv("TZ", "UTC");
        tzset();
        DatabaseTest::SetUp();
        seed::Options options;
        options.seed = 3;
        options.contacts = 60;
        options.gigs = 300;
        options.invoices = 90;
        options.offers = 60;
        options.tracks = 600;
        options.years = 3;
        options.today = SEED_DAY;
        seed::fill(options);
        set_day(SEED_DAY);
        profile_id = cc::get_default_profile_id();
    }

    static void set_day(const QDate& day) { platform::clock::set_fixed_now(QDateTime(day, QTime(10, 0), Qt::UTC)); }

    qint64 profile_id = 0;
};

TEST_F(GoldenResults, ListsSearchesDetailsAndFiguresAreUnchanged)
{
    const qint64 p = profile_id;

    // Contacts
    expect_golden(QStringLiteral("contacts_all"), records(cc::get_all_contacts(p)));
    const std::vector<std::pair<const char*, QString>> contact_searches{
        {"mue", QStringLiteral("mü")},           {"MUELLER_caps", QStringLiteral("MÜLLER")},
        {"schmidt", QStringLiteral("schmidt")},  {"wildcards", QStringLiteral("%e_r")},
        {"berlin", QStringLiteral("berlin")}};
    for (const auto& [name, search] : contact_searches)
        expect_golden(QStringLiteral("contacts_search_") + QString::fromLatin1(name),
                      records(cc::get_all_contacts(p, search)));
    expect_golden(QStringLiteral("contacts_club"), records(cc::get_all_contacts(p, {}, QStringLiteral("club"))));
    expect_golden(QStringLiteral("contacts_tag_1"), records(cc::get_all_contacts(p, {}, QStringLiteral("all"), {1})));
    expect_golden(QStringLiteral("contacts_tags_1_2"),
                  records(cc::get_all_contacts(p, {}, QStringLiteral("all"), {1, 2})));
    expect_golden(QStringLiteral("contacts_needing_action"), records(cc::get_contacts_needing_action(p)));
    expect_golden(QStringLiteral("contact_5"), record(cc::get_contact(5)));
    expect_golden(QStringLiteral("tags_all"), records(cc::get_all_tags()));

    // Gigs
    expect_golden(QStringLiteral("gigs_all"), records(gc::get_all_gigs(p)));
    expect_golden(QStringLiteral("gigs_confirmed"), records(gc::get_all_gigs(p, QStringLiteral("confirmed"))));
    expect_golden(QStringLiteral("gigs_upcoming_only"), records(gc::get_all_gigs(p, std::nullopt, true)));
    expect_golden(QStringLiteral("gigs_month_2025_06"), records(gc::get_gigs_for_month(p, 2025, 6)));
    expect_golden(QStringLiteral("gigs_upcoming_5"), records(gc::get_upcoming_gigs(p, 5)));
    expect_golden(QStringLiteral("gigs_of_contact_3"), records(gc::get_gigs_for_contact(3)));
    expect_golden(QStringLiteral("gigs_needing_action"), records(gc::get_gigs_needing_action(p)));
    const auto gig = gc::get_gig(10);
    expect_golden(QStringLiteral("gig_10"), record(gig));
    ASSERT_TRUE(gig);
    expect_golden(QStringLiteral("gig_conflicts"), records(gc::check_conflicts(p, gig->date)));

    // Tracks and setlists
    expect_golden(QStringLiteral("tracks_all"), records(sc::get_all_tracks(p)));
    expect_golden(QStringLiteral("tracks_house"), records(sc::get_all_tracks(p, QStringLiteral("house"))));
    expect_golden(QStringLiteral("setlists_all"), records(sc::get_all_setlists(p)));
    expect_golden(QStringLiteral("setlist_1"), record(sc::get_setlist(1)));

    // Activity and open actions
    expect_golden(QStringLiteral("activity_recent"), records(nc::get_recent_activity(p, 15)));
    expect_golden(QStringLiteral("activity_rows_all"), activity(nc::get_activity_rows(p)));
    expect_golden(QStringLiteral("activity_rows_gigs_2024"),
                  activity(nc::get_activity_rows(p, QStringLiteral("gig"), QDate(2024, 1, 1), QDate(2024, 12, 31))));
    expect_golden(QStringLiteral("search_activity_vertrag"), hits(nc::search_activity(p, QStringLiteral("vertrag"))));
    expect_golden(QStringLiteral("search_open_actions_e"), hits(nc::search_open_actions(p, QStringLiteral("e"))));

    // Offers
    expect_golden(QStringLiteral("offers_all"), records(fc::get_all_offers(p)));
    expect_golden(QStringLiteral("offers_sent"), records(fc::get_all_offers(p, QStringLiteral("sent"))));
    expect_golden(QStringLiteral("offer_3"), record(fc::get_offer(3)));
    expect_golden(QStringLiteral("offers_needing_action"), records(fc::get_offers_needing_action(p)));

    // Figures before any listing marked an invoice overdue, then the dashboard's marking.
    expect_golden(QStringLiteral("finance_kpis_before"), kpis(fc::get_finance_kpis(p)));
    expect_figures_by_id_match(p);
    expect_golden(QStringLiteral("revenue_2025"), months(fc::get_revenue_by_month(p, 2025)));
    expect_golden(QStringLiteral("revenue_2024"), months(fc::get_revenue_by_month(p, 2024)));
    expect_golden(QStringLiteral("invoices_needing_action"), records(fc::get_invoices_needing_action(p)));
    expect_golden(QStringLiteral("dashboard"), dashboard(dashboard_controller::get_dashboard_data(p)));
    expect_golden(QStringLiteral("stored_after_dashboard"), stored_invoices());

    // Five weeks on: the invoice listings mark the next ones, the filter applying before the marking.
    set_day(SEED_DAY.addDays(35));
    expect_golden(QStringLiteral("invoices_sent"), records(fc::get_all_invoices(p, QStringLiteral("sent"))));
    expect_golden(QStringLiteral("stored_after_sent_list"), stored_invoices());
    set_day(SEED_DAY.addDays(60));
    expect_golden(QStringLiteral("invoices_all"), records(fc::get_all_invoices(p)));
    expect_golden(QStringLiteral("stored_after_list"), stored_invoices());
    expect_golden(QStringLiteral("invoice_7"), record(fc::get_invoice(7)));
    expect_golden(QStringLiteral("finance_kpis_after"), kpis(fc::get_finance_kpis(p)));
    expect_figures_by_id_match(p);

    // The global search, whose invoice source marks overdue invoices on the way.
    set_day(SEED_DAY.addDays(120));
    const std::vector<std::pair<const char*, QString>> queries{
        {"MUELLER_caps", QStringLiteral("MÜLLER")}, {"mue", QStringLiteral("mü")},   {"ber", QStringLiteral("ber")},
        {"RE-2024", QStringLiteral("RE-2024")},     {"hoch", QStringLiteral("hoch")}, {"pruefen", QStringLiteral("prüfen")}};
    for (const auto& [name, query] : queries)
        expect_golden(QStringLiteral("global_search_") + QString::fromLatin1(name), global_search(p, query));
    expect_golden(QStringLiteral("stored_after_search"), stored_invoices());
}

/// The data folder's database as it is now, put back by restore(): for running two listings
/// that store the overdue marking from the same state.
class StoredState {
public:
    StoredState() : _copy(QDir(config::DATA_DIR()).filePath(QStringLiteral("state-copy.db")))
    {
        QFile::remove(_copy);
        database::backup_database_to(_copy);
    }
    void restore() const
    {
        database::close_all_connections();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(config::DB_PATH() + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(_copy, config::DB_PATH()));
    }

private:
    QString _copy;
};

template <class Doc> std::vector<qint64> ids_of(const std::vector<Doc>& docs, bool due_only, const QDate& today)
{
    std::vector<qint64> ids;
    for (const Doc& doc : docs)
        if (!due_only || (doc.next_action_date && doc.next_action_date->isValid() && *doc.next_action_date <= today))
            ids.push_back(doc.id);
    return ids;
}

/// The record without the relations a page of list rows does not read.
template <class Doc> QJsonObject list_row(const Doc& doc)
{
    QJsonObject object = dump(doc);
    for (const char* relation : {"items", "payments", "dunning_records", "gig"})
        object.remove(QString::fromLatin1(relation));
    return object;
}

// The paged invoice and offer lists read the ids of a listing and then pages of rows by id: the
// same records in the same order as the whole-record listings, under every filter and with the
// due-only box, and the same overdue marking stored on the way, on each of three days.
TEST_F(GoldenResults, IdListingsAndPagesGiveWhatTheRecordListingsGive)
{
    const qint64 p = profile_id;
    for (const QDate& day : {SEED_DAY, SEED_DAY.addDays(35), SEED_DAY.addDays(60)}) {
        set_day(day);
        for (const char* filter : {"all", "draft", "sent", "partial", "paid", "overdue", "cancelled"}) {
            for (const bool due_only : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(day.toString(Qt::ISODate), QLatin1String(filter)).arg(due_only).toStdString());
                const StoredState before;
                const std::vector<qint64> ids = fc::get_invoice_ids(p, QLatin1String(filter), due_only);
                const QByteArray stored = stored_invoices();
                before.restore();
                const std::vector<Invoice> listed = fc::get_all_invoices(p, QLatin1String(filter));
                EXPECT_EQ(ids, ids_of(listed, due_only, day));
                EXPECT_EQ(stored, stored_invoices());
            }
        }
        const std::vector<Invoice> listed = fc::get_all_invoices(p);
        std::vector<qint64> ids = ids_of(listed, false, day);
        std::reverse(ids.begin(), ids.end());
        ids.insert(ids.begin() + qsizetype(ids.size() / 2), 999999); // a record gone is left out
        const std::vector<Invoice> page = fc::get_invoices_by_ids(ids);
        ASSERT_EQ(page.size(), listed.size());
        for (std::size_t i = 0; i < page.size(); ++i)
            EXPECT_EQ(list_row(page[i]), list_row(listed[listed.size() - 1 - i]));
    }
    for (const char* filter : {"all", "draft", "sent", "accepted", "rejected"}) {
        for (const bool due_only : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(filter)).arg(due_only).toStdString());
            const std::vector<Offer> listed = fc::get_all_offers(p, QLatin1String(filter));
            EXPECT_EQ(fc::get_offer_ids(p, QLatin1String(filter), due_only), ids_of(listed, due_only, SEED_DAY.addDays(60)));
            const std::vector<Offer> page = fc::get_offers_by_ids(ids_of(listed, false, {}));
            ASSERT_EQ(page.size(), listed.size());
            for (std::size_t i = 0; i < page.size(); ++i)
                EXPECT_EQ(list_row(page[i]), list_row(listed[i]));
        }
    }
    EXPECT_THROW(fc::get_invoice_ids(p, QStringLiteral("nonsense")), platform::ValueError);
}

// The next steps of the dashboard read the first gigs of the needing-action listing that it
// would keep: those without text, or whose next action is undated or due by the horizon.
TEST_F(GoldenResults, NextGigActionsAreTheFirstKeptGigsNeedingAction)
{
    const std::vector<Gig> all = gc::get_gigs_needing_action(profile_id);
    for (const int days : {-400, 0, 14, 400}) {
        const QDate horizon = SEED_DAY.addDays(days);
        std::vector<qint64> kept;
        for (const Gig& g : all)
            if (!g.next_action || g.next_action->isEmpty() || !g.next_action_date || *g.next_action_date <= horizon)
                kept.push_back(g.id);
        for (const int limit : {0, 1, 8, 100000}) {
            SCOPED_TRACE(testing::Message() << days << " days, " << limit);
            std::vector<qint64> ids;
            for (const Gig& g : gc::get_next_gig_actions(profile_id, horizon, limit)) {
                ids.push_back(g.id);
                EXPECT_TRUE(g.contact.is_loaded());
            }
            EXPECT_EQ(ids, std::vector<qint64>(kept.begin(), kept.begin() + std::min<qsizetype>(limit, kept.size())));
        }
    }
}

QByteArray choices(const std::vector<gc::GigChoice>& found)
{
    std::vector<QJsonValue> values;
    for (const gc::GigChoice& c : found)
        values.push_back(QJsonArray{c.id, c.title, c.date.isValid() ? orm::date_text(c.date) : QString()});
    return lines(values);
}

QJsonArray json_ids(const std::vector<qint64>& ids)
{
    QJsonArray list;
    for (const qint64 id : ids)
        list.append(id);
    return list;
}

// The searches of the gig list, the gig choice and the track table: every text below, plain,
// in capitals, with umlauts, with wildcard characters and without a match, alone and beside the
// list's other filters.
TEST_F(GoldenResults, GigAndTrackSearchesAreUnchanged)
{
    const qint64 p = profile_id;
    // Gigs of every kind of the searched columns: a deleted one, one without venue and city,
    // and texts whose capitals lie outside ASCII.
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("UPDATE gigs SET deleted_at = created_at WHERE id IN (3, 40)"));
        s.exec(QStringLiteral("UPDATE gigs SET location_name = NULL, location_city = NULL WHERE id = 41"));
        s.exec(
            QStringLiteral("UPDATE gigs SET title = 'ÖLMÜHLE İSTANBUL Straße', location_city = 'ÆRØ' WHERE id = 42"));
        s.exec(QStringLiteral("UPDATE gigs SET title = '50% Rabatt_Abend' WHERE id = 43"));
        s.exec(QStringLiteral("UPDATE tracks SET title = '100% Bass_Line' WHERE id = 7"));
        s.exec(QStringLiteral("UPDATE tracks SET artist = 'ÄRZTE DJ' WHERE id = 8"));
        s.exec(QStringLiteral("UPDATE tracks SET deleted_at = created_at WHERE id = 9"));
    });
    const QStringList searches{
        QStringLiteral("fest"), QStringLiteral("FEST"),     QStringLiteral("mühle"),   QStringLiteral("MÜHLE"),
        QStringLiteral("ölmü"), QStringLiteral("i̇stanbul"), QStringLiteral("strasse"), QStringLiteral("ærø"),
        QStringLiteral("%"),    QStringLiteral("_a"),       QStringLiteral("e"),       QStringLiteral("xq"),
        QStringLiteral(" "),    QStringLiteral("house"),    QStringLiteral("HOUSE"),   QStringLiteral("ärzte"),
        QStringLiteral("Ä"),    QStringLiteral("l_ne"),     QStringLiteral("RZTE d"),  QStringLiteral("100%")};
    std::vector<QJsonValue> gig_rows, track_rows;
    for (const QString& search : searches) {
        for (const char* status : {"all", "confirmed", "completed"}) {
            gc::GigListFilter filter;
            filter.search = search;
            gig_rows.push_back(
                QJsonArray{search, QLatin1String(status), json_ids(gc::get_gig_ids(p, QLatin1String(status), filter))});
        }
        gc::GigListFilter narrowed;
        narrowed.search = search;
        narrowed.category = QStringLiteral("Hochzeit");
        narrowed.action_due_by = SEED_DAY;
        gig_rows.push_back(
            QJsonArray{search, QStringLiteral("Hochzeit, due"), json_ids(gc::get_gig_ids(p, {}, narrowed))});
        for (const int limit : {5, 50})
            gig_rows.push_back(
                QJsonArray{search, limit, QString::fromUtf8(choices(gc::find_gig_choices(p, search, limit)))});
        gig_rows.push_back(
            QJsonArray{search, QStringLiteral("global"), QString::fromUtf8(records(gc::search_gigs(p, search, 5)))});
        track_rows.push_back(QJsonArray{search, json_ids(sc::get_track_ids(p, search))});
    }
    expect_golden(QStringLiteral("gig_searches"), lines(gig_rows));
    expect_golden(QStringLiteral("track_searches"), lines(track_rows));

    std::vector<QJsonValue> board;
    for (const auto& [status, ids] : gc::get_gig_ids_by_status(p))
        board.push_back(QJsonArray{orm::enum_name(status), json_ids(ids)});
    for (const auto& [status, total] : gc::get_status_totals(p))
        board.push_back(QJsonArray{orm::enum_name(status), total.count, total.fee_gross});
    expect_golden(QStringLiteral("gig_pipeline"), lines(board));
}

// The board's totals come from the tally SQLite keeps of the gigs' fees: after every kind of
// write (fees whose sum depends on the order they are added in, status changes, deletions, a
// gig moved to another profile, a fee that is text) each count and sum is the aggregate
// statement's to the last bit.
TEST_F(GoldenResults, ThePipelineTotalsAreTheAggregateOfTheGigsAfterEveryWrite)
{
    const qint64 p = profile_id;
    const auto same = [&](const char* after) {
        SCOPED_TRACE(after);
        const auto expected = testing_support::aggregated_status_totals(p);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(testing_support::board_status_totals(p), expected);
    };
    same("seeded");
    const auto exec = [](const QString& sql, const QVariantList& params = {}) {
        database::db_session([&](database::Session& s) { s.exec(sql, params); });
    };
    exec(QStringLiteral("UPDATE gigs SET fee_gross = CASE id % 7 WHEN 0 THEN 0.1 WHEN 1 THEN 0.2 WHEN 2 THEN 0.3"
                        " WHEN 3 THEN 1.0 / 3 WHEN 4 THEN 1e15 + 0.25 WHEN 5 THEN NULL ELSE 0.7 END WHERE id % 2 = 0"));
    same("fees changed");
    // The fixture's sums depend on the order of the additions: in the order of the ids they differ.
    const auto sum_in_id_order = [&](const char* status) {
        double sum = 0.0;
        database::db_session([&](database::Session& s) {
            for (const QVariantList& row :
                 s.rows(QStringLiteral("SELECT fee_gross FROM gigs WHERE profile_id = ? AND deleted_at IS NULL AND"
                                       " status = ? AND fee_gross IS NOT NULL ORDER BY id"),
                        {p, QString::fromLatin1(status)}))
                sum += row[0].toDouble();
        });
        return sum;
    };
    EXPECT_NE(sum_in_id_order("COMPLETED"),
              testing_support::aggregated_status_totals(p).at(QStringLiteral("COMPLETED")).second);

    const std::vector<qint64> some = gc::get_gig_ids_of_status(p, GigStatus::COMPLETED, 3, 4);
    ASSERT_EQ(some.size(), 4u);
    gc::set_status(some[0], GigStatus::INQUIRY);
    const auto date_of = [](qint64 id) { return gc::get_gig(id)->date; };
    gc::update_gig(some[1], {{QStringLiteral("fee_gross"), 0.1}, {QStringLiteral("date"), date_of(some[1])}});
    gc::update_gig(some[2],
                   {{QStringLiteral("title"), QStringLiteral("Nur der Titel")}, {QStringLiteral("date"), date_of(some[2])}});
    same("status, fee and title changed");
    gc::soft_delete_gig(some[3]);
    gc::soft_delete_gig(some[0]);
    same("deleted");
    exec(QStringLiteral("UPDATE gigs SET deleted_at = NULL WHERE id = ?"), {some[3]});
    same("undeleted");
    QVariantMap fields{{QStringLiteral("title"), QStringLiteral("Neu")},
                       {QStringLiteral("date"), QDate(2026, 3, 3)},
                       {QStringLiteral("status"), orm::enum_value(GigStatus::CONFIRMED)},
                       {QStringLiteral("fee_gross"), 0.3}};
    const qint64 added = gc::create_gig(p, fields).gig.id;
    same("created");
    exec(QStringLiteral("DELETE FROM gigs WHERE id = ?"), {added});
    same("removed");
    exec(QStringLiteral(
        "INSERT INTO profiles (name, created_at, updated_at) VALUES ('Zweit', '2026-01-01', '2026-01-01')"));
    exec(QStringLiteral("UPDATE gigs SET profile_id = (SELECT max(id) FROM profiles) WHERE id % 5 = 0"));
    same("moved to another profile");
    const qint64 second = database::db_session(
        [](database::Session& s) { return s.scalar(QStringLiteral("SELECT max(id) FROM profiles")).toLongLong(); });
    EXPECT_EQ(testing_support::board_status_totals(second), testing_support::aggregated_status_totals(second));
    exec(QStringLiteral(
        "UPDATE gigs SET fee_gross = CASE id % 3 WHEN 0 THEN '12.5 Euro' ELSE 'frei' END WHERE id % 11 = 0"));
    same("fees written as text by another program");
    database::init_db(); // a start with the tally in place counts nothing again
    same("started again");
}

// The board's columns read their ids in stretches: one after the other they are the column's ids.
TEST_F(GoldenResults, APipelineColumnReadInStretchesListsItsIdsInOrder)
{
    for (const auto& [status, ids] : gc::get_gig_ids_by_status(profile_id)) {
        SCOPED_TRACE(orm::enum_name(status).toStdString());
        for (const int stretch : {1, 7, 32}) {
            std::vector<qint64> read;
            for (;;) {
                const auto part = gc::get_gig_ids_of_status(profile_id, status, int(read.size()), stretch);
                read.insert(read.end(), part.begin(), part.end());
                if (int(part.size()) < stretch)
                    break;
            }
            EXPECT_EQ(read, ids);
        }
        EXPECT_TRUE(gc::get_gig_ids_of_status(profile_id, status, int(ids.size()), 10).empty());
        EXPECT_TRUE(gc::get_gig_ids_of_status(profile_id, status, 0, 0).empty());
    }
}

// The live gigs of the profile whose title, venue name or venue city contains `search`, each
// lower-cased over the whole of Unicode, in the gig list's order: what the searches must find.
std::vector<Gig> gigs_containing(qint64 profile, const QString& search)
{
    std::vector<Gig> found;
    const QString folded = search.toLower();
    for (const Gig& g : gc::get_all_gigs(profile))
        for (const QString& text : {g.title, g.location_name.value_or(QString()), g.location_city.value_or(QString())})
            if (text.toLower().contains(folded)) {
                found.push_back(g);
                break;
            }
    return found;
}

// The searches' results from what gigs_containing() finds: the gig list's ids, the global
// search's first five gigs, and the gig choices from today on, then back from yesterday.
QJsonArray expected_searches(qint64 profile, const QString& search, const QDate& today)
{
    const std::vector<Gig> found = gigs_containing(profile, search);
    QJsonArray listed, global, choices;
    for (const Gig& g : found) {
        listed.append(g.id);
        if (global.size() < 5)
            global.append(g.id);
        if (g.date >= today && choices.size() < 5)
            choices.append(g.id);
    }
    for (auto g = found.rbegin(); g != found.rend(); ++g)
        if (g->date < today && choices.size() < 5)
            choices.append(g->id);
    return QJsonArray{search, listed, global, choices};
}

QJsonArray found_searches(qint64 profile, const QString& search)
{
    gc::GigListFilter filter;
    filter.search = search;
    QJsonArray global, choices;
    for (const Gig& g : gc::search_gigs(profile, search, 5))
        global.append(g.id);
    for (const gc::GigChoice& c : gc::find_gig_choices(profile, search, 5))
        choices.append(c.id);
    return QJsonArray{search, json_ids(gc::get_gig_ids(profile, std::nullopt, filter)), global, choices};
}

// The gig searches find what a reading of every gig finds, for texts of one, two and three
// characters and more, with capitals outside ASCII, after gigs were edited, deleted, undeleted,
// moved to another profile and moved in time since the searches last answered, and in the
// other profile.
TEST_F(GoldenResults, GigSearchesFollowEveryChangeOfTheGigs)
{
    const qint64 p = profile_id;
    const QStringList searches{QStringLiteral("f"),       QStringLiteral("fe"),   QStringLiteral("fes"),
                               QStringLiteral("fest"),    QStringLiteral("FEST"), QStringLiteral("ölm"),
                               QStringLiteral("ÖLMÜHLE"), QStringLiteral("Æ"),    QStringLiteral("æRø"),
                               QStringLiteral("İst"),     QStringLiteral("ß"),    QStringLiteral("e h")};
    const auto compare = [&](qint64 profile, const char* when) {
        for (const QString& search : searches)
            EXPECT_EQ(found_searches(profile, search), expected_searches(profile, search, SEED_DAY))
                << when << ": " << search.toStdString();
    };
    database::db_session(
        [](database::Session& s) { s.exec(QStringLiteral("UPDATE gigs SET deleted_at = created_at WHERE id = 5")); });
    compare(p, "as seeded");
    ASSERT_FALSE(gigs_containing(p, QStringLiteral("fest")).empty());

    database::db_session([](database::Session& s) {
        s.exec(QStringLiteral("UPDATE gigs SET title = 'ÖLMÜHLE İSTANBUL Fest', location_city = 'ÆRØ' WHERE id = 42"));
        s.exec(QStringLiteral("UPDATE gigs SET location_name = 'Großes Fest' WHERE id = 43"));
        s.exec(QStringLiteral("UPDATE gigs SET deleted_at = created_at WHERE id IN (3, 40)"));
        s.exec(QStringLiteral("UPDATE gigs SET deleted_at = NULL WHERE id = 5"));
        s.exec(QStringLiteral("UPDATE gigs SET date = '2025-06-15' WHERE id = 44"));
        s.exec(QStringLiteral("INSERT INTO profiles (id, name, created_at, updated_at)"
                              " VALUES (9, 'Other', '2026-01-01 00:00:00', '2026-01-01 00:00:00')"));
        s.exec(QStringLiteral("UPDATE gigs SET profile_id = 9 WHERE id % 7 = 3"));
    });
    ASSERT_FALSE(gigs_containing(p, QStringLiteral("ölmühle")).empty());
    ASSERT_FALSE(gigs_containing(9, QStringLiteral("fest")).empty());
    compare(p, "after the changes");
    compare(9, "the other profile");
    compare(p, "the first profile again");

    const qint64 added = gc::create_gig(p, {{QStringLiteral("title"), QStringLiteral("Fest der Ölmühle")},
                                            {QStringLiteral("date"), QDate(2025, 7, 1)}})
                             .gig.id;
    compare(p, "after a gig was added");
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("DELETE FROM gigs WHERE id = ?"), {added});
        s.exec(QStringLiteral("UPDATE gigs SET title = 'Abend' WHERE id = 42"));
    });
    compare(p, "after a deletion");
}

// A document dialog lists every gig of the listing, in its order, by title and date; a deleted
// gig and an id of no gig among the ids read keep their places.
TEST_F(GoldenResults, GigChoicesAreTheListedGigs)
{
    const std::vector<Gig> gigs = gc::get_all_gigs(profile_id);
    const std::vector<qint64> ids = gc::get_gig_choice_ids(profile_id);
    const std::vector<gc::GigChoice> choices = gc::get_gig_choices_by_ids(ids);
    ASSERT_EQ(ids.size(), gigs.size());
    ASSERT_EQ(choices.size(), gigs.size());
    for (std::size_t i = 0; i < gigs.size(); ++i) {
        EXPECT_EQ(ids[i], gigs[i].id);
        EXPECT_EQ(choices[i].id, gigs[i].id);
        EXPECT_EQ(choices[i].title, gigs[i].title);
        EXPECT_EQ(choices[i].date, gigs[i].date);
    }
    ASSERT_GE(gigs.size(), 3u);
    gc::soft_delete_gig(gigs[1].id);
    const std::vector<gc::GigChoice> some = gc::get_gig_choices_by_ids({gigs[2].id, 999999999, gigs[1].id, gigs[2].id});
    ASSERT_EQ(some.size(), 4u);
    EXPECT_EQ(some[0].title, gigs[2].title);
    EXPECT_EQ(some[1].id, 999999999);
    EXPECT_TRUE(some[1].title.isEmpty());
    EXPECT_EQ(some[2].title, gigs[1].title);
    EXPECT_EQ(some[2].date, gigs[1].date);
    EXPECT_EQ(some[3].title, gigs[2].title);
}

// A document form's contact choices are the contacts the contact list lists, in its order.
TEST_F(GoldenResults, ContactChoicesAreTheListedContacts)
{
    const std::vector<Contact> contacts = cc::get_all_contacts(profile_id);
    const std::vector<qint64> ids = cc::get_contact_choice_ids(profile_id);
    const std::vector<cc::ContactChoice> choices = cc::get_contact_choices_by_ids(ids);
    ASSERT_EQ(ids.size(), contacts.size());
    ASSERT_EQ(choices.size(), contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        EXPECT_EQ(ids[i], contacts[i].id);
        EXPECT_EQ(choices[i].id, contacts[i].id);
        EXPECT_EQ(choices[i].name, contacts[i].name);
        EXPECT_EQ(choices[i].company, contacts[i].company);
    }
}

// The setlist list's rows show what the whole setlists show: same setlists in the same order, the
// number of entries (a deleted track's entry counted) and the date of the linked gig, deleted or not.
TEST_F(GoldenResults, SetlistRowsShowWhatTheWholeSetlistsShow)
{
    const std::vector<Gig> gigs = gc::get_all_gigs(profile_id);
    ASSERT_GE(gigs.size(), 2u);
    const auto tracks = sc::get_all_tracks(profile_id);
    ASSERT_GE(tracks.size(), 2u);
    sc::create_setlist(profile_id, QStringLiteral("Empty"));
    const auto deleted_gig = sc::create_setlist(profile_id, QStringLiteral("Deleted gig"), gigs[0].id);
    sc::set_tracks(deleted_gig.id, {tracks[0].id, tracks[1].id, tracks[0].id});
    gc::soft_delete_gig(gigs[0].id);
    const auto deleted_track = sc::create_setlist(profile_id, QStringLiteral("Deleted track"), gigs[1].id);
    sc::set_tracks(deleted_track.id, {tracks[1].id});
    sc::soft_delete_track(tracks[1].id);
    sc::soft_delete_setlist(sc::create_setlist(profile_id, QStringLiteral("Gone")).id);

    const std::vector<Setlist> whole = sc::get_all_setlists(profile_id);
    const std::vector<sc::SetlistRow> rows = sc::get_setlist_rows(profile_id);
    ASSERT_EQ(rows.size(), whole.size());
    ASSERT_GE(rows.size(), 3u);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(rows[i].id, whole[i].id);
        EXPECT_EQ(rows[i].name, whole[i].name);
        EXPECT_EQ(rows[i].entry_count, qint64(whole[i].tracks.get().size())) << whole[i].name.toStdString();
        const std::optional<Gig>& gig = whole[i].gig.get();
        EXPECT_EQ(rows[i].gig_date, gig ? gig->date : QDate()) << whole[i].name.toStdString();
    }
}

// The dashboard on days across the seeded years, one after the other as a user would open it:
// reminders and birthdays come into its windows and leave them, the open invoices are marked on
// the way, and each year has its revenue.
TEST_F(GoldenResults, TheDashboardOnDaysAcrossTheSeededYears)
{
    QByteArray text;
    for (int days = -900; days <= 180; days += 36) {
        const QDate day = SEED_DAY.addDays(days);
        set_day(day);
        text += line(QJsonValue(day.toString(Qt::ISODate)));
        text += dashboard(dashboard_controller::get_dashboard_data(profile_id));
    }
    expect_golden(QStringLiteral("dashboard_days"), text + stored_invoices());
}

// The dashboard's page reads of the next gigs and the open invoices only the rows it shows:
// they are the first rows of the whole lists, and its counts, totals and the overdue marking it
// stores are those of the whole lists, on every day.
TEST_F(GoldenResults, TheRowsTheDashboardShowsAreTheFirstOfItsWholeLists)
{
    for (int days = -900; days <= 180; days += 90) {
        const QDate day = SEED_DAY.addDays(days);
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        set_day(day);
        const StoredState before;
        const dashboard_controller::DashboardData shown = dashboard_controller::get_dashboard_data(profile_id, {8, 6});
        const QByteArray stored = stored_invoices();
        before.restore();
        dashboard_controller::DashboardData whole = dashboard_controller::get_dashboard_data(profile_id);
        EXPECT_EQ(stored, stored_invoices());
        EXPECT_EQ(shown.upcoming_gig_count, qint64(whole.upcoming_gigs.size()));
        EXPECT_EQ(whole.upcoming_gig_count, qint64(whole.upcoming_gigs.size()));
        if (whole.upcoming_gigs.size() > 8)
            whole.upcoming_gigs.resize(8);
        if (whole.open_invoices.size() > 6)
            whole.open_invoices.resize(6);
        EXPECT_EQ(dashboard(shown), dashboard(whole));
    }
}

// The next actions of contacts, invoices and offers that the dashboard reads are the first ones
// of the needing-action listings that its list keeps (no date, or due by the horizon), in the
// order the list sorts them: by date, those without one last, equal dates in listing order.
TEST_F(GoldenResults, NextRecordActionsAreTheFirstKeptRecordsNeedingAction)
{
    const auto kept = [](const auto& listed, const QDate& horizon, int limit) {
        using Record = typename std::decay_t<decltype(listed)>::value_type;
        std::vector<Record> records;
        for (const Record& r : listed)
            if (!r.next_action_date || *r.next_action_date <= horizon)
                records.push_back(r);
        std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
            return a.next_action_date.value_or(QDate(9999, 12, 31)) < b.next_action_date.value_or(QDate(9999, 12, 31));
        });
        if (records.size() > std::size_t(limit))
            records.resize(std::size_t(limit));
        return records;
    };
    const std::vector<Contact> contacts = cc::get_contacts_needing_action(profile_id);
    const std::vector<Invoice> invoices = fc::get_invoices_needing_action(profile_id);
    const std::vector<Offer> offers = fc::get_offers_needing_action(profile_id);
    ASSERT_FALSE(contacts.empty());
    ASSERT_FALSE(invoices.empty());
    ASSERT_FALSE(offers.empty());
    for (const int days : {-400, 0, 14, 400}) {
        const QDate horizon = SEED_DAY.addDays(days);
        for (const int limit : {0, 1, 8, 100000}) {
            SCOPED_TRACE(testing::Message() << days << " days, " << limit);
            const auto actions = dashboard_controller::get_next_record_actions(profile_id, horizon, limit);
            EXPECT_EQ(records(actions.contacts), records(kept(contacts, horizon, limit)));
            EXPECT_EQ(records(actions.invoices), records(kept(invoices, horizon, limit)));
            EXPECT_EQ(records(actions.offers), records(kept(offers, horizon, limit)));
        }
    }
}

} // namespace
