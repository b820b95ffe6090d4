/*
 * Describes the whole database schema. For each snapshot struct, a specialization of orm::table_of
 * builds an orm::Table once, on first call, and keeps it in a function-local static; the Table
 * holds the columns in order, with their SQL types, flags and foreign keys, and the child columns
 * to null when a row goes. all_tables turns those tables into CREATE TABLE statements in an order
 * where each referenced table comes first. all_indexes builds plain, partial and expression
 * indexes; their conditions and expressions come from indexed_conditions. The trigram,
 * change-token and fee-tally accessors describe the search tables and a trigger-kept count of live
 * gigs.
 */
#include "database/models.h"

#include "database/indexed_conditions.h"

namespace models {
namespace {

using orm::Column;
using orm::ForeignKey;
using orm::Table;
using namespace orm; // column flags

// Shared SQL type names for the column definitions; fixed-width text types come from varchar() and
// enum columns from enum_sql_type() instead.
const QString INTEGER = QStringLiteral("INTEGER");
const QString TEXT = QStringLiteral("TEXT");
const QString FLOAT = QStringLiteral("FLOAT");
const QString BOOLEAN = QStringLiteral("BOOLEAN");
const QString DATE = QStringLiteral("DATE");
const QString DATETIME = QStringLiteral("DATETIME");
const QString TIME = QStringLiteral("TIME");
const QString JSON = QStringLiteral("JSON");

// fk and fk_cascade differ only in the flag they pass. The cascading form is used for rows that
// belong to their parent, such as items, files, logs and links. The plain form is used for
// nullable references that some tables list in their nullify_on_delete pairs.
ForeignKey fk(const char* table) { return ForeignKey{QString::fromUtf8(table), false}; }
ForeignKey fk_cascade(const char* table) { return ForeignKey{QString::fromUtf8(table), true}; }

/// Builds the column list of one table; `T` is the snapshot struct.
template <class T> struct Columns {
    // Columns are kept in the order of the add calls, and make_table hands that order to the Table
    // unchanged.
    std::vector<Column<T>> list;
    // Owner is deduced apart from T so that members of a base struct (TimestampMixin, LineItem,
    // TemplateRecord) can be bound to a column of T. Each call returns *this so that a whole table
    // is written as one chain; flags default to NoFlags and the reference to none.
    template <class Owner, class M>
    Columns& add(const char* name, M Owner::*member, const QString& type, unsigned flags = NoFlags,
                 std::optional<ForeignKey> references = std::nullopt)
    {
        list.push_back(orm::column<T>(name, member, type, flags, std::move(references)));
        return *this;
    }
    // The key column is always named "id" and is bound to T::id. It is both PrimaryKey and
    // NotNull.
    Columns& id() { return add("id", &T::id, INTEGER, PrimaryKey | NotNull); }
    // created_at and updated_at both carry DefaultNow, and only updated_at also carries UpdateNow.
    // deleted_at is left nullable with no default. The indexes, conditions and tally in this file
    // take deleted_at IS NULL to mean a live row.
    Columns& timestamps()
    {
        add("created_at", &TimestampMixin::created_at, DATETIME, NotNull | DefaultNow);
        add("updated_at", &TimestampMixin::updated_at, DATETIME, NotNull | DefaultNow | UpdateNow);
        return add("deleted_at", &TimestampMixin::deleted_at, DATETIME);
    }
    // Gives offer_items and invoice_items the same shape: the key, a NotNull reference to the
    // parent made with fk_cascade, then the LineItem fields. parent_column and parent_table name
    // the parent for each use, and position gives the order that the (parent, position) indexes
    // serve.
    template <class Item> Columns& line_item(const char* parent_column, qint64 Item::*parent, const char* parent_table)
    {
        id();
        add(parent_column, parent, INTEGER, NotNull, fk_cascade(parent_table));
        add("description", &LineItem::description, varchar(500), NotNull);
        add("quantity", &LineItem::quantity, FLOAT);
        add("unit_price", &LineItem::unit_price, FLOAT, NotNull);
        add("tax_rate", &LineItem::tax_rate, FLOAT);
        return add("position", &LineItem::position, INTEGER);
    }
    // Gives offer_templates and contract_templates the same columns from TemplateRecord, followed
    // by timestamps(). Only the table name and the nullify pair differ between the two uses.
    template <class Tmpl> Columns& template_record()
    {
        id();
        add("name", &TemplateRecord::name, varchar(200), NotNull);
        add("content", &TemplateRecord::content, TEXT, NotNull);
        add("is_default", &TemplateRecord::is_default, BOOLEAN);
        return timestamps();
    }
};

// The column list is taken by value and moved out of, so each call consumes its builder. nullify
// holds (table, column) pairs that reference rows of this table, and constraints are extra table
// clauses; both default to empty.
template <class T>
Table<T> make_table(const char* name, Columns<T> columns, std::vector<std::pair<QString, QString>> nullify = {},
                     QStringList constraints = {})
{
    Table<T> table;
    table.name = QString::fromUtf8(name);
    table.columns = std::move(columns.list);
    table.constraints = std::move(constraints);
    // The requires-expression makes this step compile only for structs with an id member. For any
    // other struct, table.id keeps its default value.
    if constexpr (requires { &T::id; })
        table.id = &T::id;
    table.nullify_on_delete = std::move(nullify);
    return table;
}

// Builds one (table, column) pair for a nullify_on_delete list.
std::pair<QString, QString> ref(const char* table, const char* column)
{
    return {QString::fromUtf8(table), QString::fromUtf8(column)};
}

} // namespace
} // namespace models

using namespace models;
using orm::Table;

// Each specialization keeps its Table in a function-local static, so it is built once, on the
// first call, and the same reference is returned after that. Profiles reference no other table,
// which is why they come first in all_tables.
template <> const Table<Profile>& orm::table_of<Profile>()
{
    static const auto table = make_table<Profile>("profiles", Columns<Profile>()
        .id()
        .add("name", &Profile::name, varchar(200), NotNull)
        .add("company", &Profile::company, varchar(200))
        .add("address", &Profile::address, TEXT)
        .add("city", &Profile::city, varchar(100))
        .add("postal_code", &Profile::postal_code, varchar(20))
        .add("country", &Profile::country, varchar(100))
        .add("email", &Profile::email, varchar(200))
        .add("phone", &Profile::phone, varchar(50))
        .add("website", &Profile::website, varchar(200))
        .add("tax_id", &Profile::tax_id, varchar(50))
        .add("tax_number", &Profile::tax_number, varchar(50))
        .add("bank_iban", &Profile::bank_iban, varchar(34))
        .add("bank_bic", &Profile::bank_bic, varchar(11))
        .add("bank_name", &Profile::bank_name, varchar(100))
        .add("logo_path", &Profile::logo_path, varchar(500))
        .add("home_lat", &Profile::home_lat, FLOAT)
        .add("home_lon", &Profile::home_lon, FLOAT)
        .add("invoice_prefix", &Profile::invoice_prefix, varchar(20))
        .add("next_invoice_nr", &Profile::next_invoice_nr, INTEGER)
        .add("offer_prefix", &Profile::offer_prefix, varchar(20))
        .add("next_offer_nr", &Profile::next_offer_nr, INTEGER)
        .add("is_default", &Profile::is_default, BOOLEAN)
        .timestamps());
    return table;
}

// Tag names are Unique, so a second tag with the same name is refused by the database.
template <> const Table<Tag>& orm::table_of<Tag>()
{
    static const auto table = make_table<Tag>("tags", Columns<Tag>()
        .id()
        .add("name", &Tag::name, varchar(50), NotNull | Unique)
        .add("color", &Tag::color, varchar(7)));
    return table;
}

// The link table has no id column. Both of its columns carry PrimaryKey, forming a composite key
// that allows one link per pair of contact and tag. Both references use fk_cascade.
template <> const Table<ContactTag>& orm::table_of<ContactTag>()
{
    static const auto table = make_table<ContactTag>("contact_tags", Columns<ContactTag>()
        .add("contact_id", &ContactTag::contact_id, INTEGER, PrimaryKey | NotNull, fk_cascade("contacts"))
        .add("tag_id", &ContactTag::tag_id, INTEGER, PrimaryKey | NotNull, fk_cascade("tags")));
    return table;
}

// gigs.contact_id is a plain, nullable reference to contacts, and it is listed here among the
// columns to null when a contact is deleted. Offers and invoices reference contacts with NotNull
// instead, and are not listed.
template <> const Table<Contact>& orm::table_of<Contact>()
{
    static const auto table = make_table<Contact>("contacts", Columns<Contact>()
        .id()
        .add("profile_id", &Contact::profile_id, INTEGER, NotNull, fk("profiles"))
        .add("name", &Contact::name, varchar(200), NotNull)
        .add("company", &Contact::company, varchar(200))
        .add("contact_type", &Contact::contact_type, enum_sql_type<ContactType>())
        .add("address", &Contact::address, TEXT)
        .add("city", &Contact::city, varchar(100))
        .add("postal_code", &Contact::postal_code, varchar(20))
        .add("country", &Contact::country, varchar(100))
        .add("phone", &Contact::phone, varchar(50))
        .add("phone2", &Contact::phone2, varchar(50))
        .add("email", &Contact::email, varchar(200))
        .add("email2", &Contact::email2, varchar(200))
        .add("website", &Contact::website, varchar(200))
        .add("notes", &Contact::notes, TEXT)
        .add("rating", &Contact::rating, INTEGER)
        .add("birthday", &Contact::birthday, DATE)
        .add("next_action", &Contact::next_action, varchar(300))
        .add("next_action_date", &Contact::next_action_date, DATE)
        .timestamps(),
        {ref("gigs", "contact_id")});
    return table;
}

// The direction and type are NotNull enum columns. date defaults to the current time, so a log
// entry written without a date gets one.
template <> const Table<CommunicationLog>& orm::table_of<CommunicationLog>()
{
    static const auto table = make_table<CommunicationLog>("communication_log", Columns<CommunicationLog>()
        .id()
        .add("contact_id", &CommunicationLog::contact_id, INTEGER, NotNull, fk_cascade("contacts"))
        .add("direction", &CommunicationLog::direction, enum_sql_type<CommDirection>(), NotNull)
        .add("comm_type", &CommunicationLog::comm_type, enum_sql_type<CommType>(), NotNull)
        .add("subject", &CommunicationLog::subject, varchar(200))
        .add("notes", &CommunicationLog::notes, TEXT)
        .add("date", &CommunicationLog::date, DATETIME, DefaultNow));
    return table;
}

// Files are stored as a name and a path, both NotNull; size_bytes is optional.
template <> const Table<ContactFile>& orm::table_of<ContactFile>()
{
    static const auto table = make_table<ContactFile>("contact_files", Columns<ContactFile>()
        .id()
        .add("contact_id", &ContactFile::contact_id, INTEGER, NotNull, fk_cascade("contacts"))
        .add("filename", &ContactFile::filename, varchar(200), NotNull)
        .add("filepath", &ContactFile::filepath, varchar(500), NotNull)
        .add("file_type", &ContactFile::file_type, varchar(50))
        .add("size_bytes", &ContactFile::size_bytes, INTEGER)
        .add("uploaded_at", &ContactFile::uploaded_at, DATETIME, DefaultNow));
    return table;
}

// Offers, invoices and setlists point at gigs with plain, nullable references, and those three
// columns are listed for nulling. Recurrences, reminders, riders, files and contracts use
// fk_cascade instead. status is the only NotNull enum column here and, together with fee_gross and
// deleted_at, feeds the fee tally further down.
template <> const Table<Gig>& orm::table_of<Gig>()
{
    static const auto table = make_table<Gig>("gigs", Columns<Gig>()
        .id()
        .add("profile_id", &Gig::profile_id, INTEGER, NotNull, fk("profiles"))
        .add("contact_id", &Gig::contact_id, INTEGER, NoFlags, fk("contacts"))
        .add("title", &Gig::title, varchar(200), NotNull)
        .add("date", &Gig::date, DATE, NotNull)
        .add("start_time", &Gig::start_time, TIME)
        .add("end_time", &Gig::end_time, TIME)
        .add("soundcheck_time", &Gig::soundcheck_time, TIME)
        .add("location_name", &Gig::location_name, varchar(200))
        .add("location_address", &Gig::location_address, TEXT)
        .add("location_city", &Gig::location_city, varchar(100))
        .add("location_lat", &Gig::location_lat, FLOAT)
        .add("location_lon", &Gig::location_lon, FLOAT)
        .add("status", &Gig::status, enum_sql_type<GigStatus>(), NotNull)
        .add("fee_net", &Gig::fee_net, FLOAT)
        .add("fee_gross", &Gig::fee_gross, FLOAT)
        .add("tax_rate", &Gig::tax_rate, FLOAT)
        .add("currency", &Gig::currency, varchar(3))
        .add("travel_km", &Gig::travel_km, FLOAT)
        .add("travel_rate", &Gig::travel_rate, FLOAT)
        .add("notes", &Gig::notes, TEXT)
        .add("is_recurring", &Gig::is_recurring, BOOLEAN)
        .add("category", &Gig::category, varchar(50))
        .add("next_action", &Gig::next_action, varchar(300))
        .add("next_action_date", &Gig::next_action_date, DATE)
        .timestamps(),
        {ref("offers", "gig_id"), ref("invoices", "gig_id"), ref("setlists", "gig_id")});
    return table;
}

// gig_id is Unique, so a gig has at most one recurrence rule.
template <> const Table<GigRecurrence>& orm::table_of<GigRecurrence>()
{
    static const auto table = make_table<GigRecurrence>("gig_recurrence", Columns<GigRecurrence>()
        .id()
        .add("gig_id", &GigRecurrence::gig_id, INTEGER, NotNull | Unique, fk_cascade("gigs"))
        .add("interval_type", &GigRecurrence::interval_type, enum_sql_type<RecurrenceInterval>(), NotNull)
        .add("interval_value", &GigRecurrence::interval_value, INTEGER)
        .add("end_date", &GigRecurrence::end_date, DATE));
    return table;
}

// days_before is NotNull; all_indexes gives it an index of its own to bound the dashboard's window
// of due reminders.
template <> const Table<Reminder>& orm::table_of<Reminder>()
{
    static const auto table = make_table<Reminder>("reminders", Columns<Reminder>()
        .id()
        .add("gig_id", &Reminder::gig_id, INTEGER, NotNull, fk_cascade("gigs"))
        .add("reminder_type", &Reminder::reminder_type, varchar(50))
        .add("days_before", &Reminder::days_before, INTEGER, NotNull)
        .add("message", &Reminder::message, varchar(500))
        .add("is_active", &Reminder::is_active, BOOLEAN)
        .add("last_triggered", &Reminder::last_triggered, DATETIME));
    return table;
}

// items is declared JSON; the column type is all this file sets for it.
template <> const Table<Rider>& orm::table_of<Rider>()
{
    static const auto table = make_table<Rider>("riders", Columns<Rider>()
        .id()
        .add("gig_id", &Rider::gig_id, INTEGER, NotNull, fk_cascade("gigs"))
        .add("rider_type", &Rider::rider_type, varchar(20))
        .add("items", &Rider::items, JSON));
    return table;
}

template <> const Table<GigFile>& orm::table_of<GigFile>()
{
    static const auto table = make_table<GigFile>("gig_files", Columns<GigFile>()
        .id()
        .add("gig_id", &GigFile::gig_id, INTEGER, NotNull, fk_cascade("gigs"))
        .add("filename", &GigFile::filename, varchar(200), NotNull)
        .add("filepath", &GigFile::filepath, varchar(500), NotNull)
        .add("file_type", &GigFile::file_type, varchar(50))
        .add("size_bytes", &GigFile::size_bytes, INTEGER)
        .add("uploaded_at", &GigFile::uploaded_at, DATETIME, DefaultNow));
    return table;
}

// offer_number is Unique and NotNull. template_id references offer_templates, and that table lists
// offers.template_id for nulling.
template <> const Table<Offer>& orm::table_of<Offer>()
{
    static const auto table = make_table<Offer>("offers", Columns<Offer>()
        .id()
        .add("gig_id", &Offer::gig_id, INTEGER, NoFlags, fk("gigs"))
        .add("contact_id", &Offer::contact_id, INTEGER, NotNull, fk("contacts"))
        .add("template_id", &Offer::template_id, INTEGER, NoFlags, fk("offer_templates"))
        .add("offer_number", &Offer::offer_number, varchar(50), NotNull | Unique)
        .add("date", &Offer::date, DATE, NotNull)
        .add("valid_until", &Offer::valid_until, DATE)
        .add("status", &Offer::status, enum_sql_type<OfferStatus>())
        .add("notes", &Offer::notes, TEXT)
        .add("next_action", &Offer::next_action, varchar(300))
        .add("next_action_date", &Offer::next_action_date, DATE)
        .timestamps());
    return table;
}

// Has only the shared line-item columns, with offer_id as the parent.
template <> const Table<OfferItem>& orm::table_of<OfferItem>()
{
    static const auto table =
        make_table<OfferItem>("offer_items", Columns<OfferItem>().line_item("offer_id", &OfferItem::offer_id, "offers"));
    return table;
}

// invoice_number is Unique and NotNull. The amounts, status, due_date and paid_date feed the
// partial invoice indexes in all_indexes.
template <> const Table<Invoice>& orm::table_of<Invoice>()
{
    static const auto table = make_table<Invoice>("invoices", Columns<Invoice>()
        .id()
        .add("gig_id", &Invoice::gig_id, INTEGER, NoFlags, fk("gigs"))
        .add("contact_id", &Invoice::contact_id, INTEGER, NotNull, fk("contacts"))
        .add("invoice_number", &Invoice::invoice_number, varchar(50), NotNull | Unique)
        .add("date", &Invoice::date, DATE, NotNull)
        .add("due_date", &Invoice::due_date, DATE)
        .add("amount_net", &Invoice::amount_net, FLOAT)
        .add("tax_rate", &Invoice::tax_rate, FLOAT)
        .add("amount_tax", &Invoice::amount_tax, FLOAT)
        .add("amount_gross", &Invoice::amount_gross, FLOAT)
        .add("status", &Invoice::status, enum_sql_type<InvoiceStatus>())
        .add("paid_date", &Invoice::paid_date, DATE)
        .add("notes", &Invoice::notes, TEXT)
        .add("next_action", &Invoice::next_action, varchar(300))
        .add("next_action_date", &Invoice::next_action_date, DATE)
        .timestamps());
    return table;
}

// Like offer_items, but with invoice_id pointing at invoices.
template <> const Table<InvoiceItem>& orm::table_of<InvoiceItem>()
{
    static const auto table = make_table<InvoiceItem>(
        "invoice_items", Columns<InvoiceItem>().line_item("invoice_id", &InvoiceItem::invoice_id, "invoices"));
    return table;
}

// Payments reference their invoice with fk_cascade. Their amounts are also held in
// ix_payments_invoice_id_amount, so an open amount can be summed from the index alone.
template <> const Table<Payment>& orm::table_of<Payment>()
{
    static const auto table = make_table<Payment>("payments", Columns<Payment>()
        .id()
        .add("invoice_id", &Payment::invoice_id, INTEGER, NotNull, fk_cascade("invoices"))
        .add("date", &Payment::date, DATE, NotNull)
        .add("amount", &Payment::amount, FLOAT, NotNull)
        .add("method", &Payment::method, varchar(50))
        .add("notes", &Payment::notes, varchar(500)));
    return table;
}

// level and date are NotNull; fee and sent_at are optional.
template <> const Table<Dunning>& orm::table_of<Dunning>()
{
    static const auto table = make_table<Dunning>("dunning", Columns<Dunning>()
        .id()
        .add("invoice_id", &Dunning::invoice_id, INTEGER, NotNull, fk_cascade("invoices"))
        .add("level", &Dunning::level, INTEGER, NotNull)
        .add("date", &Dunning::date, DATE, NotNull)
        .add("fee", &Dunning::fee, FLOAT)
        .add("sent_at", &Dunning::sent_at, DATETIME));
    return table;
}

// Deleting an offer template is set up to null offers.template_id rather than touch the offers
// themselves.
template <> const Table<OfferTemplate>& orm::table_of<OfferTemplate>()
{
    static const auto table = make_table<OfferTemplate>(
        "offer_templates", Columns<OfferTemplate>().template_record<OfferTemplate>(), {ref("offers", "template_id")});
    return table;
}

// Same as offer_templates, but its nullify pair names contracts.template_id.
template <> const Table<ContractTemplate>& orm::table_of<ContractTemplate>()
{
    static const auto table = make_table<ContractTemplate>("contract_templates",
                                                           Columns<ContractTemplate>().template_record<ContractTemplate>(),
                                                           {ref("contracts", "template_id")});
    return table;
}

// Unlike offers and invoices, a contract's gig_id is NotNull and uses fk_cascade. That is why
// contracts are not among the gig's nullify pairs.
template <> const Table<Contract>& orm::table_of<Contract>()
{
    static const auto table = make_table<Contract>("contracts", Columns<Contract>()
        .id()
        .add("gig_id", &Contract::gig_id, INTEGER, NotNull, fk_cascade("gigs"))
        .add("template_id", &Contract::template_id, INTEGER, NoFlags, fk("contract_templates"))
        .add("content", &Contract::content, TEXT)
        .add("status", &Contract::status, enum_sql_type<ContractStatus>())
        .add("sent_date", &Contract::sent_date, DATE)
        .add("signed_date", &Contract::signed_date, DATE)
        .add("filepath", &Contract::filepath, varchar(500))
        .timestamps());
    return table;
}

// profile_id and gig_id are both optional references, and setlists.gig_id is among the gig's
// nullify pairs.
template <> const Table<Setlist>& orm::table_of<Setlist>()
{
    static const auto table = make_table<Setlist>("setlists", Columns<Setlist>()
        .id()
        .add("profile_id", &Setlist::profile_id, INTEGER, NoFlags, fk("profiles"))
        .add("name", &Setlist::name, varchar(200), NotNull)
        .add("gig_id", &Setlist::gig_id, INTEGER, NoFlags, fk("gigs"))
        .add("notes", &Setlist::notes, TEXT)
        .timestamps());
    return table;
}

// Tracks have no NotNull reference to a profile. The track indexes lead with deleted_at, artist
// and title rather than profile_id.
template <> const Table<Track>& orm::table_of<Track>()
{
    static const auto table = make_table<Track>("tracks", Columns<Track>()
        .id()
        .add("profile_id", &Track::profile_id, INTEGER, NoFlags, fk("profiles"))
        .add("title", &Track::title, varchar(300), NotNull)
        .add("artist", &Track::artist, varchar(200))
        .add("bpm", &Track::bpm, FLOAT)
        .add("key", &Track::key, varchar(10))
        .add("genre", &Track::genre, varchar(100))
        .add("label", &Track::label, varchar(200))
        .add("year", &Track::year, INTEGER)
        .add("duration_sec", &Track::duration_sec, INTEGER)
        .add("notes", &Track::notes, TEXT)
        .timestamps());
    return table;
}

// Links a track into a setlist with a NotNull position. The (setlist_id, position) index returns a
// setlist's tracks in order.
template <> const Table<SetlistTrack>& orm::table_of<SetlistTrack>()
{
    static const auto table = make_table<SetlistTrack>("setlist_tracks", Columns<SetlistTrack>()
        .id()
        .add("setlist_id", &SetlistTrack::setlist_id, INTEGER, NotNull, fk_cascade("setlists"))
        .add("track_id", &SetlistTrack::track_id, INTEGER, NotNull, fk_cascade("tracks"))
        .add("position", &SetlistTrack::position, INTEGER, NotNull));
    return table;
}

// variables is declared JSON; the body is stored as TEXT.
template <> const Table<EmailTemplate>& orm::table_of<EmailTemplate>()
{
    static const auto table = make_table<EmailTemplate>("email_templates", Columns<EmailTemplate>()
        .id()
        .add("name", &EmailTemplate::name, varchar(200), NotNull)
        .add("subject", &EmailTemplate::subject, varchar(500))
        .add("body_html", &EmailTemplate::body_html, TEXT)
        .add("variables", &EmailTemplate::variables, JSON)
        .timestamps());
    return table;
}

// Backups have no timestamps(); created_at is declared on its own with DefaultNow but without
// NotNull.
template <> const Table<BackupRecord>& orm::table_of<BackupRecord>()
{
    static const auto table = make_table<BackupRecord>("backups", Columns<BackupRecord>()
        .id()
        .add("filename", &BackupRecord::filename, varchar(200), NotNull)
        .add("filepath", &BackupRecord::filepath, varchar(500), NotNull)
        .add("created_at", &BackupRecord::created_at, DATETIME, DefaultNow)
        .add("size_bytes", &BackupRecord::size_bytes, INTEGER)
        .add("is_encrypted", &BackupRecord::is_encrypted, BOOLEAN)
        .add("cloud_synced", &BackupRecord::cloud_synced, BOOLEAN)
        .add("cloud_synced_at", &BackupRecord::cloud_synced_at, DATETIME));
    return table;
}

// The key column is the primary key and there is no id column, so a setting is looked up by key.
template <> const Table<Setting>& orm::table_of<Setting>()
{
    static const auto table = make_table<Setting>("settings", Columns<Setting>()
        .add("key", &Setting::key, varchar(100), PrimaryKey | NotNull)
        .add("value", &Setting::value, TEXT));
    return table;
}

// entity_type and entity_id point at a record of any type, with no foreign key. done_at is NotNull
// and defaults to the current time.
template <> const Table<NextActionLog>& orm::table_of<NextActionLog>()
{
    static const auto table = make_table<NextActionLog>("next_action_log", Columns<NextActionLog>()
        .id()
        .add("profile_id", &NextActionLog::profile_id, INTEGER, NoFlags, fk("profiles"))
        .add("entity_type", &NextActionLog::entity_type, varchar(20), NotNull)
        .add("entity_id", &NextActionLog::entity_id, INTEGER, NotNull)
        .add("text", &NextActionLog::text, varchar(300), NotNull)
        .add("action_date", &NextActionLog::action_date, DATE)
        .add("done_at", &NextActionLog::done_at, DATETIME, NotNull | DefaultNow));
    return table;
}

namespace models {
namespace {
// The name and the SQL come from the same static Table, so a schema entry cannot name one table
// and create another.
template <class T> TableSchema schema_of()
{
    return TableSchema{orm::table_of<T>().name, orm::create_table_sql(orm::table_of<T>())};
}
} // namespace

// Every table_of specialization in this file has one entry here, and each table comes after every
// table its foreign keys name. For example, Offer follows Gig, Contact and OfferTemplate, and
// SetlistTrack follows Setlist and Track. A new table must be placed after the tables it
// references.
const std::vector<TableSchema>& all_tables()
{
    // Parents before the tables that reference them.
    static const std::vector<TableSchema> tables{
        schema_of<Profile>(),         schema_of<Tag>(),          schema_of<OfferTemplate>(),
        schema_of<ContractTemplate>(), schema_of<EmailTemplate>(), schema_of<BackupRecord>(),
        schema_of<Setting>(),         schema_of<Contact>(),      schema_of<ContactTag>(),
        schema_of<CommunicationLog>(), schema_of<ContactFile>(),  schema_of<Gig>(),
        schema_of<GigRecurrence>(),   schema_of<Reminder>(),     schema_of<Rider>(),
        schema_of<GigFile>(),         schema_of<Offer>(),        schema_of<OfferItem>(),
        schema_of<Invoice>(),         schema_of<InvoiceItem>(),  schema_of<Payment>(),
        schema_of<Dunning>(),         schema_of<Contract>(),     schema_of<Setlist>(),
        schema_of<Track>(),           schema_of<SetlistTrack>(), schema_of<NextActionLog>(),
    };
    return tables;
}

// Every statement uses IF NOT EXISTS, so the list can be run again on an existing database. An
// index already present under a name is kept as it is, even if its columns now differ.
const QStringList& all_indexes()
{
    // (table, columns). Lists read a profile's rows in their display order, details read
    // children by parent; the second column of a pair gives the order without a sort.
    static const std::vector<std::pair<const char*, const char*>> indexes{
        {"contacts", "profile_id, name"},
        // The contact list's live contacts in name order by id, with what its rows show and its
        // search reads: a keystroke tests the texts in the index without visiting a row.
        {"contacts", "profile_id, deleted_at, name, id, company, email, phone, city, contact_type, next_action_date"},
        {"contact_tags", "tag_id"},
        {"communication_log", "contact_id, date"},
        {"contact_files", "contact_id"},
        {"gigs", "profile_id, date"},
        // The gig list and the pipeline read a profile's live gigs in date order by id alone,
        // with what they filter, count and sum by: answered from the index, no row visited.
        {"gigs",
         "profile_id, deleted_at, date, id, status, fee_gross, category, next_action_date, title, location_name,"
         " location_city"},
        // The agenda's dates, start times and fees of a profile's live gigs, in date order.
        {"gigs", "profile_id, deleted_at, date, id, start_time, fee_gross"},
        // The pipeline's count and fee sum per status, grouped in index order.
        {"gigs", "profile_id, deleted_at, status, fee_gross"},
        // The pipeline's columns: the ids of each status in date order by id, no row visited.
        {"gigs", "profile_id, deleted_at, status, date, id"},
        {"gigs", "contact_id, date"},
        {"reminders", "gig_id"},
        {"riders", "gig_id"},
        {"gig_files", "gig_id"},
        {"offers", "contact_id"},
        {"offers", "gig_id"},
        {"offers", "date"},
        {"offer_items", "offer_id, position"},
        {"invoices", "contact_id"},
        {"invoices", "gig_id"},
        {"invoices", "date"},
        // The sent and partly paid ones that the overdue marking looks for, without every invoice.
        {"invoices", "status, due_date"},
        {"invoice_items", "invoice_id, position"},
        {"payments", "invoice_id"},
        {"dunning", "invoice_id"},
        {"contracts", "gig_id"},
        {"setlists", "gig_id"},
        {"setlist_tracks", "setlist_id, position"},
        {"setlist_tracks", "track_id"},
        {"tracks", "artist, title"},
        // The track table's live tracks in display order by id, with what its search reads.
        {"tracks", "deleted_at, artist, title, id, profile_id, genre"},
        {"next_action_log", "entity_type, entity_id"},
        {"next_action_log", "profile_id, done_at"},
    };
    // The statements are built once, on the first call, by an immediately invoked lambda. Later
    // calls return the same list.
    static const QStringList statements = [] {
        QStringList list;
        for (const auto& [table, columns] : indexes) {
            // The name is derived from the table and its columns. For example, "offer_items" with
            // "offer_id, position" gives ix_offer_items_offer_id, position; dropping the space and
            // turning the comma into an underscore then gives ix_offer_items_offer_id_position.
            // Changing a column list therefore yields a new name, and a new index rather than the
            // old one.
            QString name = QStringLiteral("ix_%1_%2").arg(QString::fromUtf8(table), QString::fromUtf8(columns));
            name.remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('_'));
            // The columns text is put into the SQL as written, so each entry must be a valid
            // column list.
            list << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                        .arg(name, QString::fromUtf8(table), QString::fromUtf8(columns));
        }
        // The few records with an open next action, found without reading every row: the
        // global search and the due-action check look only for those.
        for (const char* table : {"contacts", "gigs"})
            list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_open_action ON %1 (profile_id) WHERE next_action IS NOT NULL")
                        .arg(QString::fromUtf8(table));
        // These two indexes share the open-action naming pattern, so each name becomes
        // ix_invoices_open_action or ix_offers_open_action.
        for (const char* table : {"invoices", "offers"})
            list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_open_action ON %1 (contact_id) WHERE next_action IS NOT NULL")
                        .arg(QString::fromUtf8(table));
        // The dashboard's figures, each read from an index alone. A column that the condition of
        // a partial index fixes is listed in it too: SQLite reads a row for every column the
        // statement names that the index lacks, the condition's columns included.
        // The live contacts, counted in a few pages rather than through the wide list index
        // (whose pages would push the rest of a refresh out of the page cache).
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_contacts_live ON contacts (profile_id, deleted_at) WHERE %1")
                    .arg(indexed::LIVE_CONTACTS);
        // The birthdays, without the contacts that have none.
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_contacts_birthday ON contacts"
                               " (profile_id, birthday, deleted_at) WHERE %1")
                    .arg(indexed::KNOWN_BIRTHDAYS);
        // The open invoices in the dashboard's order, with what the overdue marking and the open
        // total read of them: a tenth of the invoices, in order, none of them visited.
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_invoices_open ON invoices"
                               " (due_date, id, contact_id, status, amount_gross, deleted_at) WHERE %1")
                    .arg(indexed::OPEN_INVOICES);
        // The paid invoices by date, with what the revenue sums.
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_invoices_paid ON invoices"
                               " (date, contact_id, amount_gross, status, deleted_at) WHERE %1")
                    .arg(indexed::PAID_INVOICES);
        // The paid invoices by the day they were paid, with what the month's revenue sums.
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_invoices_paid_on ON invoices"
                               " (paid_date, id, contact_id, amount_gross, status, deleted_at) WHERE %1")
                    .arg(indexed::PAID_INVOICES);
        // The finance lists: the live invoices and offers newest first, with what the lists
        // filter by and what their widest cells are found from, none of them visited.
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_invoices_listing ON invoices"
                               " (date, id, contact_id, status, next_action_date, invoice_number, amount_gross,"
                               " deleted_at) WHERE %1")
                    .arg(indexed::LIVE_INVOICES);
        // Same layout as the invoice listing, without amount_gross, and with offer_number and
        // LIVE_OFFERS in place of the invoice ones.
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_offers_listing ON offers"
                               " (date, id, contact_id, status, next_action_date, offer_number, deleted_at) WHERE %1")
                    .arg(indexed::LIVE_OFFERS);
        // The records with a next action by its date, with what the list of next actions
        // filters them by.
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_contacts_next_action ON contacts"
                               " (profile_id, next_action_date, next_action, deleted_at) WHERE %1")
                    .arg(indexed::CONTACT_ACTIONS);
        // Each pair supplies a table and its own condition, giving ix_invoices_next_action and
        // ix_offers_next_action with the same columns.
        for (const auto& [table, condition] :
             {std::pair{"invoices", indexed::INVOICE_ACTIONS}, std::pair{"offers", indexed::OFFER_ACTIONS}})
            list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_next_action ON %1"
                                   " (next_action_date, contact_id, status, next_action, deleted_at) WHERE %2")
                        .arg(QString::fromUtf8(table), condition);
        // The profile of a contact found by id, and the payments of an invoice with their amounts,
        // without reading a contact's or a payment's row: what an invoice read through its contact
        // and an open amount need of them.
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_contacts_id_profile_id ON contacts (id, profile_id)");
        // Holding the amount next to invoice_id lets a sum of an invoice's payments be read from
        // the index alone.
        list << QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ix_payments_invoice_id_amount ON payments (invoice_id, amount)");
        // The range of the reminders' distances to their gigs, which bounds the gigs whose
        // reminders fall due in the dashboard's window.
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_reminders_days_before ON reminders (days_before)");
        // The open gigs in the order of their next steps.
        list << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_gigs_next_step ON gigs (profile_id, %1) WHERE %2")
                    .arg(indexed::GIG_NEXT_STEP_ORDER, indexed::OPEN_GIGS);
        // The texts the gig searches look in, folded once as they are written rather than on
        // every keystroke and kept in one value, in the gig list's order with what it filters by.
        list << QStringLiteral(
                    "CREATE INDEX IF NOT EXISTS %1 ON gigs (profile_id, deleted_at, date, id, %2, status, category,"
                    " next_action_date)")
                    .arg(indexed::GIG_TEXTS_INDEX, indexed::FOLDED_GIG_TEXTS);
        // The texts the track search looks in, lowered as LIKE compares them, in the track table's
        // order with what it filters by.
        list << QStringLiteral(
                    "CREATE INDEX IF NOT EXISTS %1 ON tracks (deleted_at, artist, title, id, profile_id, %2)")
                    .arg(indexed::TRACK_TEXTS_INDEX, indexed::LOWERED_TRACK_TEXTS.join(QStringLiteral(", ")));
        // The list runs in this order: the plain indexes from the table above, then the
        // open-action indexes, then the partial and expression indexes.
        return list;
    }();
    return statements;
}

// Each entry gives a trigram table's name, its source table, its key column, the source columns,
// and one expression per column. The expressions keep a %1 placeholder where a table qualifier
// goes. The source columns and the expressions are parallel lists, so they must stay the same
// length and in the same order.
const std::vector<database::text_search::TrigramTable>& all_trigram_tables()
{
    // The track search's texts, lowered as LIKE compares them.
    static const std::vector<database::text_search::TrigramTable> tables{
        {indexed::TRACK_TRIGRAMS,
         QStringLiteral("tracks"),
         QStringLiteral("id"),
         {QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("genre")},
         {QStringLiteral("lower(%1.title)"), QStringLiteral("lower(%1.artist)"), QStringLiteral("lower(%1.genre)")}},
        // The gig searches' texts, folded over the whole of Unicode.
        {indexed::GIG_TRIGRAMS,
         QStringLiteral("gigs"),
         QStringLiteral("id"),
         {QStringLiteral("title"), QStringLiteral("location_name"), QStringLiteral("location_city")},
         {QStringLiteral("fold_case(%1.title)"), QStringLiteral("fold_case(%1.location_name)"),
          QStringLiteral("fold_case(%1.location_city)")}}};
    return tables;
}

// Names the same two tables that have trigram tables, and nothing else.
const QStringList& change_token_sources()
{
    // The track and gig searches order their matches by the order of the listed rows read before.
    static const QStringList sources{QStringLiteral("tracks"), QStringLiteral("gigs")};
    return sources;
}

namespace {

/// The statements that count a gig of `row` (NEW or OLD) in or out of the tally, when it is live.
QString tally_step(const QString& row, bool count_in)
{
    // IS is used for fee_gross so that two gigs without a fee fall into the same group; with =, a
    // NULL fee would match nothing. profile_id and status are compared with = since the gigs table
    // holds them NotNull.
    const QString same =
        QStringLiteral("profile_id = %1.profile_id AND status = %1.status AND fee_gross IS %1.fee_gross").arg(row);
    // Counting in takes two statements. The first adds a group row with a zero count when none
    // matches, and the second adds one to it. For example, the first live gig with status S and
    // fee 500 inserts (p, S, 500, 0) and then updates it to 1; a second such gig skips the insert
    // and raises the count to 2. A row whose deleted_at is set is not counted.
    if (count_in)
        return QStringLiteral("INSERT INTO %1 (profile_id, status, fee_gross, gigs)"
                              " SELECT %2.profile_id, %2.status, %2.fee_gross, 0"
                              " WHERE %2.deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM %1 WHERE %3);"
                              " UPDATE %1 SET gigs = gigs + 1 WHERE %2.deleted_at IS NULL AND %3;")
            .arg(indexed::GIG_FEE_TALLY, row, same);
    // Counting out subtracts one only when the row was live, then deletes its group once the count
    // falls to zero or below. A group therefore exists only while it holds live gigs.
    return QStringLiteral("UPDATE %1 SET gigs = gigs - 1 WHERE %2.deleted_at IS NULL AND %3;"
                          " DELETE FROM %1 WHERE gigs <= 0 AND %3;")
        .arg(indexed::GIG_FEE_TALLY, row, same);
}

} // namespace

// Built once, on the first call, like the other accessors, and returned by reference.
const FeeTally& fee_tally()
{
    static const FeeTally tally = [] {
        const QString& t = indexed::GIG_FEE_TALLY;
        FeeTally f;
        // The fee without a type of its own, so that it keeps the type it has in the gig and
        // sorts as the gigs' fee index sorts it.
        f.create_table =
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (profile_id INTEGER NOT NULL, status TEXT NOT NULL,"
                           " fee_gross, gigs INTEGER NOT NULL, UNIQUE (profile_id, status, fee_gross))")
                .arg(t);
        // The trigger names are derived from the tally table's name and are also kept in
        // trigger_names.
        const QString insert = t + QStringLiteral("_insert"), remove = t + QStringLiteral("_delete"),
                      update = t + QStringLiteral("_update");
        f.trigger_names = {insert, remove, update};
        // An insert counts NEW in and a delete counts OLD out. An update of any of the four
        // grouping or liveness columns counts OLD out and then NEW in. For example, a gig moving
        // from status A to B lowers A's count and raises B's, and setting deleted_at only lowers
        // the old group. Updates of other columns do not fire the trigger.
        f.create_triggers = {
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON gigs BEGIN %2 END")
                .arg(insert, tally_step(QStringLiteral("NEW"), true)),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON gigs BEGIN %2 END")
                .arg(remove, tally_step(QStringLiteral("OLD"), false)),
            QStringLiteral(
                "CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF profile_id, status, fee_gross, deleted_at ON gigs"
                " BEGIN %2 %3 END")
                .arg(update, tally_step(QStringLiteral("OLD"), false), tally_step(QStringLiteral("NEW"), true)),
        };
        // Recomputes the tally from gigs alone, without relying on the triggers. It empties the
        // table, then counts live gigs per profile, status and fee. GROUP BY puts NULL fees into
        // one group, matching the IS comparison the triggers use.
        f.fill = {QStringLiteral("DELETE FROM %1").arg(t),
                  QStringLiteral("INSERT INTO %1 (profile_id, status, fee_gross, gigs)"
                                 " SELECT profile_id, status, fee_gross, count(*) FROM gigs WHERE deleted_at IS NULL"
                                 " GROUP BY profile_id, status, fee_gross")
                      .arg(t)};
        return f;
    }();
    return tally;
}

} // namespace models
