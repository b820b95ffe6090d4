/*
 * Tests the database layer from several sides. It covers the schema a first start creates and how
 * older files are upgraded: columns, indexes, the trigram search tables and the fee tally. It
 * covers db_session's unit-of-work rules: commit, rollback on any thrown error, and nested units
 * that commit on their own. It also covers the text forms values are stored in, cascading deletes,
 * replacing a child list, and copying a database whose last commits are still in the write-ahead
 * log. Many checks read the file through the sqlite3 command-line tool, so they see exactly what
 * is stored rather than what the ORM reads back. StorageTest builds on
 * testing_support::DatabaseTest, while the StorageUpgrade cases write an old schema into DB_PATH
 * before init_db runs.
 */
#include "config.h"
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "database/indexed_conditions.h"
#include "database/models.h"
#include "support/fixtures.h"
#include "support/python.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

#include <map>
#include <set>

using namespace models;
using database::db_session;
using database::Session;
using testing_support::run_program;

namespace {

using Schema = std::map<QString, std::set<QString>>;

Schema schema_columns()
{
    return db_session([](Session& s) {
        Schema schema;
        for (const auto& row : s.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            const QString table = row[0].toString();
            for (const auto& column : s.rows(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
                schema[table].insert(column[0].toString());
        }
        return schema;
    });
}

// Joins every CREATE statement in sqlite_master, sorted by name, into one text. A change to any
// table, index or trigger changes it. Rows without sql, such as automatic indexes, add empty
// lines.
QString schema_text()
{
    return db_session([](Session& s) {
        QStringList parts;
        for (const auto& row : s.rows(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name")))
            parts << row[0].toString();
        return parts.join(QLatin1Char('\n'));
    });
}

// The table name is appended rather than bound, since SQLite cannot bind identifiers. Only this
// file's own literal names are passed.
qint64 count(const QString& table)
{
    return db_session([&](Session& s) { return s.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong(); });
}

// Runs the sqlite3 tool with the file and one statement and returns its trimmed output: one line
// per row, '|' between columns.
QString sqlite_cli(const QString& db, const QString& sql)
{
    return run_program(QStringLiteral("sqlite3"), {db, sql}).out.trimmed();
}

// Builds the column sets of the expected schema from UTF-8 literals.
std::set<QString> set_of(std::initializer_list<const char*> names)
{
    std::set<QString> result;
    for (const char* n : names)
        result.insert(QString::fromUtf8(n));
    return result;
}

/// A profile, a contact and a gig, stored in one unit of work; returns the gig's id.
qint64 make_gig(Session& s)
{
    // Each insert fills in the object's id, which the next record uses as its parent key. The
    // caller passes its own session, so all three rows share the caller's commit or rollback.
    Profile profile;
    profile.name = QStringLiteral("DJ Test");
    s.insert(profile);
    Contact contact;
    contact.profile_id = profile.id;
    contact.name = QStringLiteral("Club");
    s.insert(contact);
    Gig gig;
    gig.profile_id = profile.id;
    gig.contact_id = contact.id;
    gig.title = QStringLiteral("Release Party");
    gig.date = QDate(2027, 1, 31);
    gig.start_time = QTime(20, 0);
    s.insert(gig);
    return gig.id;
}

class StorageTest : public testing_support::DatabaseTest {};

} // namespace

TEST_F(StorageTest, AFirstStartCreatesExactlyTheTablesAndTheUpgradeChangesNothing)
{
    // Every table wrapped in with_ts must also have these three stamp columns.
    const auto ts = {"created_at", "updated_at", "deleted_at"};
    auto with_ts = [&](std::set<QString> columns) {
        for (const char* c : ts)
            columns.insert(QString::fromUtf8(c));
        return columns;
    };
    const auto item_columns = [](const char* parent) {
        auto s = set_of({"id", "description", "quantity", "unit_price", "tax_rate", "position"});
        s.insert(QString::fromUtf8(parent));
        return s;
    };
    // The complete column set of every record table after a first start; any extra or missing
    // column fails the comparison below.
    const Schema expected{
        {QStringLiteral("profiles"),
         with_ts(set_of({"id", "name", "company", "address", "city", "postal_code", "country", "email", "phone", "website",
                         "tax_id", "tax_number", "bank_iban", "bank_bic", "bank_name", "logo_path", "home_lat", "home_lon",
                         "invoice_prefix", "next_invoice_nr", "offer_prefix", "next_offer_nr", "is_default"}))},
        {QStringLiteral("tags"), set_of({"id", "name", "color"})},
        {QStringLiteral("contact_tags"), set_of({"contact_id", "tag_id"})},
        {QStringLiteral("contacts"),
         with_ts(set_of({"id", "profile_id", "name", "company", "contact_type", "address", "city", "postal_code", "country",
                         "phone", "phone2", "email", "email2", "website", "notes", "rating", "birthday", "next_action",
                         "next_action_date"}))},
        {QStringLiteral("communication_log"), set_of({"id", "contact_id", "direction", "comm_type", "subject", "notes", "date"})},
        {QStringLiteral("contact_files"), set_of({"id", "contact_id", "filename", "filepath", "file_type", "size_bytes", "uploaded_at"})},
        {QStringLiteral("gigs"),
         with_ts(set_of({"id", "profile_id", "contact_id", "title", "date", "start_time", "end_time", "soundcheck_time",
                         "location_name", "location_address", "location_city", "location_lat", "location_lon", "status",
                         "fee_net", "fee_gross", "tax_rate", "currency", "travel_km", "travel_rate", "notes", "is_recurring",
                         "category", "next_action", "next_action_date"}))},
        {QStringLiteral("gig_recurrence"), set_of({"id", "gig_id", "interval_type", "interval_value", "end_date"})},
        {QStringLiteral("reminders"), set_of({"id", "gig_id", "reminder_type", "days_before", "message", "is_active", "last_triggered"})},
        {QStringLiteral("riders"), set_of({"id", "gig_id", "rider_type", "items"})},
        {QStringLiteral("gig_files"), set_of({"id", "gig_id", "filename", "filepath", "file_type", "size_bytes", "uploaded_at"})},
        {QStringLiteral("offers"),
         with_ts(set_of({"id", "gig_id", "contact_id", "template_id", "offer_number", "date", "valid_until", "status", "notes",
                         "next_action", "next_action_date"}))},
        {QStringLiteral("offer_items"), item_columns("offer_id")},
        {QStringLiteral("invoice_items"), item_columns("invoice_id")},
        {QStringLiteral("invoices"),
         with_ts(set_of({"id", "gig_id", "contact_id", "invoice_number", "date", "due_date", "amount_net", "tax_rate",
                         "amount_tax", "amount_gross", "status", "paid_date", "notes", "next_action", "next_action_date"}))},
        {QStringLiteral("payments"), set_of({"id", "invoice_id", "date", "amount", "method", "notes"})},
        {QStringLiteral("dunning"), set_of({"id", "invoice_id", "level", "date", "fee", "sent_at"})},
        {QStringLiteral("offer_templates"), with_ts(set_of({"id", "name", "content", "is_default"}))},
        {QStringLiteral("contract_templates"), with_ts(set_of({"id", "name", "content", "is_default"}))},
        {QStringLiteral("contracts"),
         with_ts(set_of({"id", "gig_id", "template_id", "content", "status", "sent_date", "signed_date", "filepath"}))},
        {QStringLiteral("setlists"), with_ts(set_of({"id", "profile_id", "name", "gig_id", "notes"}))},
        {QStringLiteral("tracks"),
         with_ts(set_of({"id", "profile_id", "title", "artist", "bpm", "key", "genre", "label", "year", "duration_sec", "notes"}))},
        {QStringLiteral("setlist_tracks"), set_of({"id", "setlist_id", "track_id", "position"})},
        {QStringLiteral("email_templates"), with_ts(set_of({"id", "name", "subject", "body_html", "variables"}))},
        {QStringLiteral("backups"),
         set_of({"id", "filename", "filepath", "created_at", "size_bytes", "is_encrypted", "cloud_synced", "cloud_synced_at"})},
        {QStringLiteral("settings"), set_of({"key", "value"})},
        {QStringLiteral("next_action_log"), set_of({"id", "profile_id", "entity_type", "entity_id", "text", "action_date", "done_at"})},
        {QStringLiteral("gig_fee_tally"), set_of({"profile_id", "status", "fee_gross", "gigs"})},
    };
    // A table key written twice would collapse in the map, and this count would catch it.
    ASSERT_EQ(expected.size(), 28u);
    // Beside the records: the track and gig searches' trigram tables (with the tables SQLite keeps
    // them in) and the change tokens.
    Schema with_search_tables = expected;
    with_search_tables.insert({{QStringLiteral("track_trigrams"), set_of({"title", "artist", "genre"})},
                               {QStringLiteral("track_trigrams_data"), set_of({"id", "block"})},
                               {QStringLiteral("track_trigrams_idx"), set_of({"segid", "term", "pgno"})},
                               {QStringLiteral("track_trigrams_config"), set_of({"k", "v"})},
                               {QStringLiteral("gig_trigrams"), set_of({"title", "location_name", "location_city"})},
                               {QStringLiteral("gig_trigrams_data"), set_of({"id", "block"})},
                               {QStringLiteral("gig_trigrams_idx"), set_of({"segid", "term", "pgno"})},
                               {QStringLiteral("gig_trigrams_config"), set_of({"k", "v"})},
                               {QStringLiteral("change_tokens"), set_of({"source", "token"})}});
    // The comparison covers every table in the file, so a table left over or missing beside these
    // also fails.
    EXPECT_EQ(schema_columns(), with_search_tables);

    const QString before = schema_text();
    // _migrate returns how many upgrade steps took effect. On a just-created database the count
    // must be 0 and the schema text unchanged.
    EXPECT_EQ(database::_migrate(), 0) << "every upgrade step must fail on a current database";
    EXPECT_EQ(schema_text(), before);
    database::init_db(); // a second start
    EXPECT_EQ(schema_text(), before);
}

TEST(StorageUpgrade, AnOlderDatabaseGainsExactlyTheMissingColumns)
{
    config::init();
    {
        // The old schema is written with SQLiteCpp directly. The inner scope closes that
        // connection before the program opens the file.
        SQLite::Database old(config::DB_PATH().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec(testing_support::read_file(testing_support::test_data(QStringLiteral("old_schema.sql"))).toStdString());
    }
    // Captured before init_db, so the difference computed below is exactly what the upgrade added.
    const Schema old_schema = schema_columns();
    database::init_db();
    const Schema upgraded = schema_columns();

    const std::map<QString, std::set<QString>> added{
        {QStringLiteral("setlists"), set_of({"profile_id"})},
        {QStringLiteral("tracks"), set_of({"profile_id", "duration_sec"})},
        {QStringLiteral("gigs"), set_of({"category", "is_recurring", "location_lat", "location_lon", "next_action", "next_action_date"})},
        {QStringLiteral("contacts"), set_of({"next_action", "next_action_date"})},
        {QStringLiteral("invoices"), set_of({"next_action", "next_action_date"})},
        {QStringLiteral("offers"), set_of({"next_action", "next_action_date", "template_id"})},
        {QStringLiteral("next_action_log"), set_of({"profile_id"})},
        {QStringLiteral("profiles"), set_of({"home_lat", "home_lon"})},
    };
    // upgraded.at() throws if an old table was dropped, and added.at() throws if an old table has
    // no entry. Either way the test fails, so the old file must hold exactly the eight tables
    // listed.
    for (const auto& [table, columns] : old_schema) {
        std::set<QString> gained;
        for (const QString& c : upgraded.at(table))
            if (!columns.count(c))
                gained.insert(c);
        EXPECT_EQ(gained, added.at(table)) << qPrintable(table);
    }
    // The record tables with the tally of the gigs' fees, the track and gig searches' trigram
    // tables (in four each) and the change tokens.
    EXPECT_EQ(upgraded.size(), 28u + 4u + 4u + 1u);

    // Rows written under the old schema must be readable with the new model. is_recurring reads as
    // false, start_time parses back to 20:00, status reads as its member, and the new next-action
    // columns stay empty.
    db_session([](Session& s) {
        const auto gig = s.get<Gig>(1);
        ASSERT_TRUE(gig);
        EXPECT_EQ(gig->is_recurring, std::optional<bool>(false));
        EXPECT_EQ(gig->start_time, std::optional<QTime>(QTime(20, 0)));
        EXPECT_EQ(gig->status, GigStatus::CONFIRMED);
        const auto invoice = s.get<Invoice>(1);
        ASSERT_TRUE(invoice);
        EXPECT_FALSE(invoice->next_action);
        EXPECT_FALSE(invoice->next_action_date);
        EXPECT_FALSE(s.get<Track>(1)->profile_id); // shared by every profile
        EXPECT_EQ(s.select<NextActionLog>().size(), 1u);
        // The secondary indexes, the one on the upgraded log column included.
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix\\_%' ESCAPE '\\'"))
                      .toLongLong(),
                  qint64(all_indexes().size()));
        // Checked by name because the count above would not notice one index swapped for another.
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'ix_next_action_log_profile_id_done_at'"))
                      .toLongLong(),
                  1);
    });
}

// A database of the release before the dashboard's indexes: opened by this version it gains
// every index the program keeps, and its records stay as they were.
TEST(StorageUpgrade, TheReleaseDatabaseGainsTheNewIndexesAndKeepsItsRecords)
{
    config::init();
    {
        SQLite::Database old(config::DB_PATH().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec(testing_support::read_file(testing_support::test_data(QStringLiteral("release_database.sql")))
                     .toStdString());
    }
    // Every row of seven tables as text, ordered by id. It is taken before and after init_db to
    // show the upgrade leaves the records as they were.
    const auto records = [] {
        return db_session([](Session& s) {
            QStringList rows;
            for (const char* table : {"contacts", "gigs", "reminders", "invoices", "payments", "offers", "setlists"})
                for (const QVariantList& row :
                     s.rows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table))))
                    rows << QVariant(row).toStringList().join(QLatin1Char('|'));
            return rows;
        });
    };
    const QStringList before = records();
    ASSERT_FALSE(before.isEmpty());
    const auto index_names = [] {
        return db_session([](Session& s) {
            std::set<QString> names;
            for (const QVariantList& row : s.rows(QStringLiteral(
                     "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix\\_%' ESCAPE '\\'")))
                names.insert(row[0].toString());
            return names;
        });
    };
    const std::set<QString> old_indexes = index_names();
    // The release file must lack some indexes; otherwise the test would show nothing about adding
    // them.
    ASSERT_LT(old_indexes.size(), all_indexes().size());

    database::init_db();
    const std::set<QString> upgraded = index_names();
    EXPECT_EQ(upgraded.size(), all_indexes().size());
    // Every index the old file had keeps its name, and the listed ones are new.
    for (const QString& name : old_indexes)
        EXPECT_TRUE(upgraded.count(name)) << qPrintable(name);
    for (const char* name :
         {"ix_contacts_live", "ix_contacts_birthday", "ix_invoices_open", "ix_invoices_paid", "ix_gigs_next_step",
          "ix_reminders_days_before", "ix_contacts_next_action", "ix_invoices_next_action", "ix_offers_next_action",
          "ix_contacts_id_profile_id", "ix_payments_invoice_id_amount", "ix_invoices_paid_on", "ix_invoices_listing",
          "ix_offers_listing", "ix_gigs_search_texts", "ix_tracks_lowered_texts",
          "ix_gigs_profile_id_deleted_at_status_date_id"})
        EXPECT_TRUE(upgraded.count(QString::fromLatin1(name))) << name;
    EXPECT_EQ(records(), before);
    // The tally of the gigs' fees is filled: the pipeline's totals of each profile are the gigs' own.
    bool counted = false;
    // For each profile, the board's totals read from the tally must equal the totals aggregated
    // from the gigs themselves.
    for (const QVariantList& row :
         db_session([](Session& s) { return s.rows(QStringLiteral("SELECT id FROM profiles")); })) {
        const auto expected = testing_support::aggregated_status_totals(row[0].toLongLong());
        counted = counted || !expected.empty();
        EXPECT_EQ(testing_support::board_status_totals(row[0].toLongLong()), expected);
    }
    EXPECT_TRUE(counted);
    // integrity_check returns a single 'ok' row when tables and indexes agree.
    EXPECT_EQ(db_session([](Session& s) { return s.scalar(QStringLiteral("PRAGMA integrity_check")).toString(); }),
              QStringLiteral("ok"));
    // The track search's trigram table is filled from the stored tracks: it finds what LIKE finds.
    for (const char* text : {"mix", "Mix", "ous", "üss", "xyz"}) {
        // Ids returned by a query with one bound value, gathered into a set so that order does not
        // matter.
        const auto ids = [&](const QString& sql, const QString& value) {
            return db_session([&](Session& s) {
                std::set<qint64> found;
                for (const QVariantList& row : s.rows(sql, {value}))
                    found.insert(row[0].toLongLong());
                return found;
            });
        };
        // The trigram query gets the lowered text in double quotes, a phrase for MATCH. LIKE gets
        // the text as written, so 'Mix' and 'mix' must find the same tracks both ways. 'xyz'
        // checks that both sides can be empty together.
        const QString lowered = QString::fromUtf8(text).toLower();
        EXPECT_EQ(ids(QStringLiteral("SELECT rowid FROM track_trigrams WHERE track_trigrams MATCH ?"),
                      QLatin1Char('"') + lowered + QLatin1Char('"')),
                  ids(QStringLiteral("SELECT id FROM tracks WHERE title LIKE '%' || ?1 || '%'"
                                     " OR artist LIKE '%' || ?1 || '%' OR genre LIKE '%' || ?1 || '%'"),
                      QString::fromUtf8(text)))
            << text;
    }
    // The gig searches' trigram table likewise, from the folded texts the walk of the gigs reads.
    for (const char* text : {"feier", "DÜSSEL", "halle", "xyz"}) {
        // Both queries get the same lowered text, e.g. 'DÜSSEL' becomes 'düssel'. contains_bytes
        // over the folded gig texts is the row-by-row walk that the trigram MATCH must agree with.
        const QString folded = QString::fromUtf8(text).toLower();
        const auto ids = [&](const QString& sql) {
            return db_session([&](Session& s) {
                std::set<qint64> found;
                for (const QVariantList& row : s.rows(sql, {folded}))
                    found.insert(row[0].toLongLong());
                return found;
            });
        };
        // FOLDED_GIG_TEXTS is placed into the SQL as an expression, while the search text is
        // bound.
        const std::set<qint64> walked =
            ids(QStringLiteral("SELECT id FROM gigs WHERE contains_bytes(?, %1)").arg(models::indexed::FOLDED_GIG_TEXTS));
        EXPECT_EQ(ids(QStringLiteral("SELECT rowid FROM gig_trigrams WHERE gig_trigrams MATCH '\"' || ? || '\"'")),
                  walked)
            << text;
        // Only 'xyz' may find nothing. That makes the other three texts really match stored gigs,
        // so the equality above is not between two empty sets.
        EXPECT_EQ(walked.empty(), folded == QLatin1String("xyz")) << text;
    }
}

TEST_F(StorageTest, TheSearchIndexOfTheVersionBeforeIsReplacedAtStartAndTheSearchStillFinds)
{
    // The gig is committed before the index is swapped, so the search index has a row to cover.
    const qint64 gig_id = db_session([](Session& s) { return make_gig(s); });
    const auto index_names = [] {
        return db_session([](Session& s) {
            std::set<QString> names;
            for (const QVariantList& row :
                 s.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")))
                names.insert(row[0].toString());
            return names;
        });
    };
    // The index that the version before kept the folded texts in, one column each.
    db_session([](Session& s) {
        s.exec(QStringLiteral("DROP INDEX ix_gigs_search_texts"));
        // Replaces the current index with the older layout, each text through fold_case in its own
        // column. init_db then starts from the previous version's state.
        s.exec(QStringLiteral("CREATE INDEX ix_gigs_folded_texts ON gigs (profile_id, deleted_at, date, id, status,"
                              " category, next_action_date, fold_case(title), fold_case(location_name),"
                              " fold_case(location_city))"));
    });
    ASSERT_TRUE(index_names().count(QStringLiteral("ix_gigs_folded_texts")));

    // init_db must drop the old index and create ix_gigs_search_texts in its place.
    database::init_db();
    const std::set<QString> names = index_names();
    EXPECT_FALSE(names.count(QStringLiteral("ix_gigs_folded_texts")));
    EXPECT_TRUE(names.count(QStringLiteral("ix_gigs_search_texts")));
    const qint64 profile =
        db_session([](Session& s) { return s.scalar(QStringLiteral("SELECT min(id) FROM profiles")); }).toLongLong();
    gig_controller::GigListFilter filter;
    filter.search = QStringLiteral("RELEASE p");
    // The search ignores case and spans the space: 'RELEASE p' finds the title 'Release Party'.
    EXPECT_EQ(gig_controller::get_gig_ids(profile, std::nullopt, filter), std::vector<qint64>{gig_id});
    EXPECT_EQ(db_session([](Session& s) { return s.scalar(QStringLiteral("PRAGMA integrity_check")).toString(); }),
              QStringLiteral("ok"));
}

TEST_F(StorageTest, AFailingBlockLeavesNoTraceAndItsErrorReachesTheCaller)
{
    try {
        // make_gig runs inside the block that throws. The exception leaves db_session unchanged
        // and its three rows are taken back.
        db_session([](Session& s) {
            make_gig(s);
            throw std::runtime_error("mittendrin");
        });
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "mittendrin");
    }
    // profiles is empty too, so the whole unit is undone and not only its last row.
    EXPECT_EQ(count(QStringLiteral("profiles")), 0);
    EXPECT_EQ(count(QStringLiteral("gigs")), 0);
}

TEST_F(StorageTest, AViolatedConstraintRollsBackTheWholeUnit)
{
    // The second invoice repeats the number RE-2027-001 and raises SQLite::Exception. make_gig's
    // rows and the first invoice go with it.
    EXPECT_THROW(db_session([](Session& s) {
                     const qint64 gig_id = make_gig(s);
                     const qint64 contact_id = s.get<Gig>(gig_id)->contact_id.value();
                     for (int i = 0; i < 2; ++i) {
                         Invoice invoice;
                         invoice.contact_id = contact_id;
                         invoice.invoice_number = QStringLiteral("RE-2027-001");
                         invoice.date = QDate(2027, 2, 1);
                         s.insert(invoice);
                     }
                 }),
                 SQLite::Exception);
    for (const char* table : {"profiles", "contacts", "gigs", "invoices"})
        EXPECT_EQ(count(QString::fromUtf8(table)), 0) << table;

    // Other constraints of the model.
    auto rejected = [](auto&& write) {
        // Each rejected write starts with make_gig in the same unit, so the final count of 0 gigs
        // shows every failed unit also took back its gig.
        EXPECT_THROW(db_session([&](Session& s) { write(s, make_gig(s)); }), SQLite::Exception);
    };
    // Tag names must be unique.
    rejected([](Session& s, qint64) {
        Tag a, b;
        a.name = b.name = QStringLiteral("Techno");
        s.insert(a);
        s.insert(b);
    });
    // A gig may have at most one recurrence row.
    rejected([](Session& s, qint64 gig_id) {
        GigRecurrence a, b;
        a.gig_id = b.gig_id = gig_id;
        s.insert(a);
        s.insert(b);
    });
    // A gig without a title is refused.
    rejected([](Session& s, qint64 gig_id) {
        Gig untitled;
        untitled.profile_id = s.get<Gig>(gig_id)->profile_id;
        untitled.date = QDate(2027, 1, 1);
        s.insert(untitled);
    });
    // A gig without a date is refused.
    rejected([](Session& s, qint64 gig_id) {
        Gig undated;
        undated.profile_id = s.get<Gig>(gig_id)->profile_id;
        undated.title = QStringLiteral("Ohne Datum");
        s.insert(undated);
    });
    // No gig has id 999, so the reminder's reference points nowhere.
    rejected([](Session& s, qint64) {
        Reminder orphan;
        orphan.gig_id = 999;
        s.insert(orphan); // foreign keys are enforced
    });
    EXPECT_EQ(count(QStringLiteral("gigs")), 0);
}

TEST_F(StorageTest, StoredFormsAndDefaults)
{
    // The rider's items are a JSON array kept in one column; they are read back below and compared
    // entry by entry.
    const qint64 gig_id = db_session([](Session& s) {
        const qint64 id = make_gig(s);
        Rider rider;
        rider.gig_id = id;
        rider.items = QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("2 × CDJ")}, {QStringLiteral("checked"), true}},
                                 QJsonObject{{QStringLiteral("text"), QStringLiteral("Mixer")}, {QStringLiteral("checked"), false}}};
        s.insert(rider);
        return id;
    });
    const QString db = config::DB_PATH();
    // Fields the model fills when they are not set: status INQUIRY, is_recurring 0 and tax_rate
    // 19.0. start_time is stored with six fraction digits.
    EXPECT_EQ(sqlite_cli(db, QStringLiteral("SELECT start_time, status, is_recurring, tax_rate FROM gigs")),
              QStringLiteral("20:00:00.000000|INQUIRY|0|19.0"));
    // A new contact defaults to the OTHER type and the country Deutschland.
    EXPECT_EQ(sqlite_cli(db, QStringLiteral("SELECT contact_type, country FROM contacts")), QStringLiteral("OTHER|Deutschland"));
    // Stamps are 26 characters, 'YYYY-MM-DD HH:MM:SS.ffffff' (10 + 1 + 8 + 1 + 6), and a new row's
    // created_at equals its updated_at.
    EXPECT_EQ(sqlite_cli(db, QStringLiteral("SELECT length(created_at), created_at = updated_at FROM gigs")),
              QStringLiteral("26|1"));

    db_session([&](Session& s) {
        const auto riders = s.select<Rider>(QStringLiteral("WHERE gig_id = ?"), {gig_id});
        ASSERT_EQ(riders.size(), 1u);
        const QJsonArray items = riders[0].items->toArray();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0][QStringLiteral("text")].toString(), QStringLiteral("2 × CDJ"));
        EXPECT_TRUE(items[0][QStringLiteral("checked")].toBool());
        EXPECT_FALSE(items[1][QStringLiteral("checked")].toBool());
        const auto contact = s.get<Contact>(s.get<Gig>(gig_id)->contact_id.value());
        EXPECT_EQ(contact->contact_type, ContactType::OTHER);
    });

    // A stored text that is not a member name cannot be read back.
    db_session([](Session& s) { s.exec(QStringLiteral("UPDATE gigs SET status = 'PARTY'")); });
    // Reading the gig fails as a whole; no half-read record is returned.
    EXPECT_THROW(db_session([&](Session& s) { s.get<Gig>(gig_id); }), std::runtime_error);
}

TEST_F(StorageTest, DeletingAParentCascadesAndEmptiesTheReferencesThatDoNotCascade)
{
    // Two reminders and one contract hang on the gig, and the contract also points at a template,
    // so one reference can be emptied and the others cascaded.
    const qint64 gig_id = db_session([](Session& s) {
        const qint64 id = make_gig(s);
        for (int days : {1, 7}) {
            Reminder r;
            r.gig_id = id;
            r.days_before = days;
            s.insert(r);
        }
        ContractTemplate tmpl;
        tmpl.name = QStringLiteral("Standard");
        tmpl.content = QStringLiteral("{{ gig_title }}");
        s.insert(tmpl);
        Contract contract;
        contract.gig_id = id;
        contract.template_id = tmpl.id;
        s.insert(contract);
        return id;
    });
    // The template is the only one written here, so it has id 1.
    db_session([](Session& s) { s.remove<ContractTemplate>(1); });
    EXPECT_EQ(count(QStringLiteral("contracts")), 1);
    // Checked through sqlite3 so that a NULL is seen as stored: the contract stays, and its
    // template reference is emptied.
    EXPECT_EQ(sqlite_cli(config::DB_PATH(), QStringLiteral("SELECT template_id IS NULL FROM contracts")), QStringLiteral("1"));

    db_session([&](Session& s) { s.remove<Gig>(gig_id); }); // children never loaded
    // The reminders and the contract go with the gig even though the session never loaded them.
    EXPECT_EQ(count(QStringLiteral("reminders")), 0);
    EXPECT_EQ(count(QStringLiteral("contracts")), 0);
}

TEST_F(StorageTest, ReplacingAChildListDeletesWhatIsNoLongerInIt)
{
    const qint64 invoice_id = db_session([](Session& s) {
        const qint64 contact_id = s.get<Gig>(make_gig(s))->contact_id.value();
        Invoice invoice;
        invoice.contact_id = contact_id;
        invoice.invoice_number = QStringLiteral("RE-2027-001");
        invoice.date = QDate(2027, 2, 1);
        s.insert(invoice);
        std::vector<InvoiceItem> items(3);
        for (int i = 0; i < 3; ++i) {
            items[std::size_t(i)].description = QStringLiteral("Posten %1").arg(i);
            // Positions run 2, 1, 0, so reading by position reverses the order the items were
            // written in: 'Posten 2' comes first.
            items[std::size_t(i)].position = 2 - i;
        }
        s.replace_children(QStringLiteral("invoice_id"), invoice.id, items);
        return invoice.id;
    });
    db_session([&](Session& s) {
        // The first item by position is dropped and the next one gets a price. The reduced list
        // then replaces the stored one.
        auto items = s.select<InvoiceItem>(QStringLiteral("WHERE invoice_id = ? ORDER BY position"), {invoice_id});
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].description, QStringLiteral("Posten 2"));
        items.erase(items.begin());
        items[0].unit_price = 99.0;
        s.replace_children(QStringLiteral("invoice_id"), invoice_id, items);
    });
    EXPECT_EQ(count(QStringLiteral("invoice_items")), 2);
    // The dropped row is gone and the kept row carries 99.0, while the untouched item keeps
    // unit_price 0.0.
    EXPECT_EQ(sqlite_cli(config::DB_PATH(), QStringLiteral("SELECT description, unit_price FROM invoice_items ORDER BY position")),
              QStringLiteral("Posten 1|99.0\nPosten 0|0.0"));
}

TEST_F(StorageTest, ARelationReadAfterItsUnitClosedThrows)
{
    const Contact contact = db_session([](Session& s) {
        // communication_log is set by hand inside the unit; tags is never loaded.
        auto c = s.get<Contact>(s.get<Gig>(make_gig(s))->contact_id.value()).value();
        c.communication_log = std::vector<CommunicationLog>{};
        return c;
    });
    EXPECT_EQ(contact.name, QStringLiteral("Club"));
    EXPECT_TRUE(contact.communication_log->empty());
    // The plain field and the filled list stay readable after the unit closes, but the unloaded
    // tags relation throws DetachedError.
    EXPECT_THROW(contact.tags.get(), platform::DetachedError);
}

TEST_F(StorageTest, AnInnerUnitCanWriteWhileTheOuterHasNotYetWritten)
{
    // The inner unit commits its profile before the outer unit writes, and both rows end up
    // stored.
    db_session([](Session& outer) {
        db_session([](Session& inner) {
            Profile p;
            p.name = QStringLiteral("Innen");
            inner.insert(p);
        });
        Profile p;
        p.name = QStringLiteral("Außen");
        outer.insert(p);
    });
    EXPECT_EQ(count(QStringLiteral("profiles")), 2);
}

TEST_F(StorageTest, AnOuterUnitThatHasOnlyReadCanWriteAfterAnInnerUnitCommitted)
{
    db_session([](Session& s) {
        Profile p;
        p.name = QStringLiteral("Vorher");
        s.insert(p);
    });
    db_session([](Session& outer) {
        // The outer unit reads first, then the inner one commits, then the outer one writes. The
        // count of 3 is the earlier row plus the inner and the outer one.
        EXPECT_EQ(outer.scalar(QStringLiteral("SELECT count(*) FROM profiles")).toLongLong(), 1);
        db_session([](Session& inner) {
            Profile p;
            p.name = QStringLiteral("Innen");
            inner.insert(p);
        });
        Profile p;
        p.name = QStringLiteral("Außen");
        outer.insert(p);
        // Once it writes, the outer unit sees the inner one's commit and its own row.
        EXPECT_EQ(outer.scalar(QStringLiteral("SELECT count(*) FROM profiles")).toLongLong(), 3);
    });
    EXPECT_EQ(count(QStringLiteral("profiles")), 3);

    // A failure after the outer unit's first write still takes back all of it, and only it.
    EXPECT_THROW(db_session([](Session& outer) {
                     outer.scalar(QStringLiteral("SELECT count(*) FROM profiles"));
                     db_session([](Session& inner) {
                         Profile p;
                         p.name = QStringLiteral("Bleibt");
                         inner.insert(p);
                     });
                     Profile p;
                     p.name = QStringLiteral("Geht");
                     outer.insert(p);
                     throw std::runtime_error("abort");
                 }),
                 std::runtime_error);
    // 4 is the three rows from before plus 'Bleibt'. The outer unit's 'Geht' is taken back, while
    // the inner unit's commit stays.
    EXPECT_EQ(count(QStringLiteral("profiles")), 4);
}

TEST_F(StorageTest, TheWriteAheadJournalStaysOnForLaterOpens)
{
    db_session([](Session& s) { make_gig(s); });
    // All of the program's connections are closed, so the sqlite3 tool opens the file on its own.
    // journal_mode stays stored in the file, while foreign_keys does not.
    database::close_all_connections();
    EXPECT_EQ(sqlite_cli(config::DB_PATH(), QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(sqlite_cli(config::DB_PATH(), QStringLiteral("PRAGMA foreign_keys")), QStringLiteral("0"))
        << "the CLI's own default; the program turns them on per connection";
    EXPECT_EQ(count(QStringLiteral("gigs")), 1) << "the next unit of work opens the file again";
}

TEST_F(StorageTest, TheOnlineCopyHoldsCommitsThatAreStillInTheLog)
{
    db_session([](Session& s) {
        Profile p;
        p.name = QStringLiteral("Nur im Log");
        s.insert(p);
    });
    // An open idle connection keeps the log from being folded into the main file.
    ASSERT_GT(QFileInfo(config::DB_PATH() + QStringLiteral("-wal")).size(), 0);
    // QTemporaryDir removes the folder and both copies when the test ends.
    QTemporaryDir dir;
    const QString main_only = dir.filePath(QStringLiteral("main-only.db"));
    // A plain file copy of the main file alone lacks the row, since the commit still sits in the
    // -wal file.
    ASSERT_TRUE(QFile::copy(config::DB_PATH(), main_only));
    EXPECT_FALSE(sqlite_cli(main_only, QStringLiteral("SELECT name FROM profiles")).contains(QStringLiteral("Nur im Log")));

    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    // backup_database_to's copy holds the row and passes quick_check.
    database::backup_database_to(copy);
    EXPECT_EQ(sqlite_cli(copy, QStringLiteral("SELECT name FROM profiles")), QStringLiteral("Nur im Log"));
    EXPECT_EQ(sqlite_cli(copy, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
}

TEST_F(StorageTest, ClosingWhileAUnitIsOpenIsRefused)
{
    // close_all_connections throws std::logic_error inside an open unit. Once the unit has ended,
    // the same call succeeds.
    db_session([](Session&) { EXPECT_THROW(database::close_all_connections(), std::logic_error); });
    EXPECT_NO_THROW(database::close_all_connections());
}

namespace {

TEST(StoredTextForms, TimesAndStampsReadByHandKeepSixFractionDigits)
{
    struct Case {
        const char* text;
        const char* stored; // "" = unreadable
    };
    // Hours need two digits from 00 to 23. Seconds and one to six fraction digits are optional,
    // and surrounding spaces are allowed. A dot with no digits, seven fraction digits, a one-digit
    // hour or '24:00' make the time invalid. Every accepted time is written back with exactly six
    // fraction digits.
    const Case times[] = {
        {"10:00:00.654321", "10:00:00.654321"}, {"20:00", "20:00:00.000000"}, {"07:05:09", "07:05:09.000000"},
        {" 23:59:59.5 ", "23:59:59.500000"},    {"00:00:00.000001", "00:00:00.000001"},
        {"24:00", ""}, {"7:05", ""}, {"10:00:00.", ""}, {"10:00:00.1234567", ""}, {"10-00", ""}, {"", ""},
    };
    for (const Case& c : times) {
        const orm::PreciseTime time = orm::parse_time(QString::fromUtf8(c.text));
        EXPECT_EQ(time.isValid() ? orm::time_text(time) : QString(), QString::fromUtf8(c.stored)) << c.text;
    }
    // A stamp may use a space or 'T' between date and time, or be a date alone, which reads as
    // midnight. An impossible day such as 30 February, another separator or a two-digit year are
    // refused.
    const Case stamps[] = {
        {"2026-12-15 08:40:55.123456", "2026-12-15 08:40:55.123456"},
        {"2026-12-15T08:40:55", "2026-12-15 08:40:55.000000"},
        {"2026-12-15", "2026-12-15 00:00:00.000000"},
        {"2026-02-30 08:40:55", ""}, {"2026-12-15X08:40", ""}, {"26-12-15", ""},
    };
    for (const Case& c : stamps) {
        const orm::PreciseStamp stamp = orm::parse_stamp(QString::fromUtf8(c.text));
        EXPECT_EQ(stamp.isValid() ? orm::stamp_text(stamp) : QString(), QString::fromUtf8(c.stored)) << c.text;
    }
    // parse_date reads the date part of a longer text and refuses 29 February in a non-leap year.
    // date_text pads the year to four digits.
    EXPECT_EQ(orm::parse_date(QStringLiteral("2024-02-29 10:00")), QDate(2024, 2, 29));
    EXPECT_FALSE(orm::parse_date(QStringLiteral("2023-02-29")).isValid());
    EXPECT_EQ(orm::date_text(QDate(812, 3, 4)), QStringLiteral("0812-03-04"));
}

} // namespace

TEST_F(StorageTest, AnUpdateKeepsTheMicrosecondsOfTimesAndStamps)
{
    const qint64 gig_id = db_session([](Session& s) { return make_gig(s); });
    db_session([&](Session& s) {
        // Writes fraction digits by hand that a plain time or stamp would not carry. The update
        // below changes only the title.
        s.exec(QStringLiteral("UPDATE gigs SET start_time = '10:00:00.654321', created_at = '2025-01-02 03:04:05.654321',"
                              " deleted_at = '2025-01-03 00:00:00.000001' WHERE id = ?"),
               {gig_id});
    });
    db_session([&](Session& s) {
        auto gig = s.get<Gig>(gig_id);
        gig->title = QStringLiteral("Neu");
        s.update(*gig);
    });
    // All three values keep their six digits after the ORM reads and rewrites the row.
    EXPECT_EQ(sqlite_cli(config::DB_PATH(), QStringLiteral("SELECT start_time, created_at, deleted_at FROM gigs")),
              QStringLiteral("10:00:00.654321|2025-01-02 03:04:05.654321|2025-01-03 00:00:00.000001"));
}
