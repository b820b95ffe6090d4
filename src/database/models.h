/*
 * Declares the record structs the ORM reads and writes, one per table, with the enumerations they
 * use and the accessors for the schema, the secondary indexes, the search tables and the fee
 * tally. In the table structs, non-optional value fields are required columns, and each optional
 * field is a nullable column whose initialiser makes a default-constructed struct already carry
 * the insert defaults. Columns that several tables share come by inheritance from TimestampMixin,
 * LineItem and TemplateRecord. Relation members are Loaded<> wrappers tagged with a
 * "Struct.member" string and hold nothing until a load rule fills them. The trait specialisations
 * at the end give each enumeration its stored strings, and the table_of declarations tie each
 * table struct to its description.
 */
#pragma once

// The data model: one snapshot struct per table, the enumerations, and the description of each
// table (models.cpp). Nullable columns are std::optional, initialised with the default the
// program fills on insert. Relations are Loaded<> members, set by the rules that load them.

#include "database/text_search.h"
#include "platform/orm.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QTime>

#include <optional>
#include <vector>

namespace models {

// The alias lets every relation below read as Loaded<T>, where T is the related struct,
// optional<T> for a relation that may be absent, or std::vector<T> for a one-to-many relation.
template <class T> using Loaded = orm::Loaded<T>;
using std::optional;
/// Times and stamps keep the six fraction digits they are stored with.
using Time = orm::PreciseTime;
using Stamp = orm::PreciseStamp;

// ---------------------------------------------------------------------------------------------
// Enumerations (stored as the upper-case name, the lower-case value used by filters and keys)

enum class ContactType { CLUB, AGENCY, PRIVATE, OTHER };
// Each enumeration's traits at the end of this header list its names and values in the order of
// the enumerators here, with array sizes equal to the enumerator count; adding or moving an
// enumerator needs the same change there.
enum class CommDirection { IN, OUT };
enum class CommType { CALL, EMAIL, NOTE, MESSAGE };
// GigStatus is one of the keys the fee tally counts by, next to the profile and the gross fee.
enum class GigStatus { INQUIRY, OFFER_SENT, CONFIRMED, COMPLETED, CANCELLED };
enum class OfferStatus { DRAFT, SENT, ACCEPTED, REJECTED, EXPIRED };
enum class InvoiceStatus { DRAFT, SENT, PAID, PARTIAL, OVERDUE, CANCELLED };
enum class ContractStatus { DRAFT, SENT, SIGNED, ARCHIVED };
enum class RecurrenceInterval { WEEKLY, MONTHLY, CUSTOM };

// Forward declarations let a struct name one defined later in a Loaded member; relations run both
// ways, as with Contact.gigs and Gig.contact, so no order of definitions avoids them.
struct Profile;
struct Tag;
struct Contact;
struct CommunicationLog;
struct ContactFile;
struct Gig;
struct GigRecurrence;
struct Reminder;
struct Rider;
struct GigFile;
struct Offer;
struct OfferItem;
struct Invoice;
struct InvoiceItem;
struct Payment;
struct Dunning;
struct OfferTemplate;
struct ContractTemplate;
struct Contract;
struct Setlist;
struct Track;
struct SetlistTrack;

/// created_at, updated_at (UTC) and deleted_at (set = soft-deleted).
struct TimestampMixin {
    Stamp created_at;
    Stamp updated_at;
    optional<Stamp> deleted_at;
};

// ---------------------------------------------------------------------------------------------
// Profile, contacts and gigs

struct Profile : TimestampMixin {
    qint64 id = 0;
    QString name;
    optional<QString> company, address, city, postal_code;
    optional<QString> country = QStringLiteral("Deutschland");
    optional<QString> email, phone, website, tax_id, tax_number, bank_iban, bank_bic, bank_name, logo_path;
    optional<double> home_lat, home_lon;
    optional<QString> invoice_prefix = QStringLiteral("RE");
    optional<qint64> next_invoice_nr = 1;
    optional<QString> offer_prefix = QStringLiteral("ANG");
    optional<qint64> next_offer_nr = 1;
    // The flag is nullable like the other flags here, so the column can hold NULL as well as
    // false, and code reading it has to handle both.
    optional<bool> is_default = false;

    // The children listed here carry profile_id as their link to this row.
    Loaded<std::vector<Contact>> contacts{"Profile.contacts"};
    Loaded<std::vector<Gig>> gigs{"Profile.gigs"};
};

struct Tag {
    qint64 id = 0;
    QString name;
    optional<QString> color = QStringLiteral("#5c6bc0");

    // Contacts reach tags, and tags reach contacts, through ContactTag rows; neither struct holds
    // the other's id.
    Loaded<std::vector<Contact>> contacts{"Tag.contacts"};
};

// One row per link between a contact and a tag; unlike the other table structs it has no id field,
// so the pair of ids alone names the row.
struct ContactTag {
    qint64 contact_id = 0;
    qint64 tag_id = 0;
};

struct Contact : TimestampMixin {
    qint64 id = 0;
    qint64 profile_id = 0;
    QString name;
    optional<QString> company;
    // contact_type is optional even though it has a default: the column can still hold NULL, which
    // is none of the four types.
    optional<ContactType> contact_type = ContactType::OTHER;
    optional<QString> address, city, postal_code;
    optional<QString> country = QStringLiteral("Deutschland");
    optional<QString> phone, phone2, email, email2, website, notes;
    // rating and birthday have no initialiser, so a new contact stores NULL for them.
    optional<qint64> rating;
    optional<QDate> birthday;
    optional<QString> next_action;
    optional<QDate> next_action_date;

    // profile is a plain Loaded<Profile> because profile_id is required; Gig.contact, by contrast,
    // is Loaded<optional<Contact>> for its nullable contact_id.
    Loaded<Profile> profile{"Contact.profile"};
    Loaded<std::vector<Tag>> tags{"Contact.tags"};
    Loaded<std::vector<CommunicationLog>> communication_log{"Contact.communication_log"};
    Loaded<std::vector<ContactFile>> files{"Contact.files"};
    Loaded<std::vector<Gig>> gigs{"Contact.gigs"};
    Loaded<std::vector<Offer>> offers{"Contact.offers"};
    Loaded<std::vector<Invoice>> invoices{"Contact.invoices"};
};

struct CommunicationLog {
    qint64 id = 0;
    qint64 contact_id = 0;
    // direction and comm_type are required columns, so a new log entry is an outgoing note unless
    // set otherwise.
    CommDirection direction = CommDirection::OUT;
    CommType comm_type = CommType::NOTE;
    optional<QString> subject, notes;
    optional<Stamp> date;

    Loaded<Contact> contact{"CommunicationLog.contact"};
};

struct ContactFile {
    qint64 id = 0;
    qint64 contact_id = 0;
    QString filename;
    QString filepath;
    optional<QString> file_type;
    optional<qint64> size_bytes;
    optional<Stamp> uploaded_at;

    Loaded<Contact> contact{"ContactFile.contact"};
};

struct Gig : TimestampMixin {
    qint64 id = 0;
    qint64 profile_id = 0;
    optional<qint64> contact_id;
    QString title;
    // date is the only required field of the schedule; a gig with no start, end or soundcheck time
    // is still a complete row.
    QDate date;
    optional<Time> start_time, end_time, soundcheck_time;
    optional<QString> location_name, location_address, location_city;
    optional<double> location_lat, location_lon;
    // status is a plain field here, whereas Offer, Invoice and Contract hold theirs as optional,
    // so a gig's status has no NULL state.
    GigStatus status = GigStatus::INQUIRY;
    optional<double> fee_net = 0.0;
    // fee_net and fee_gross are stored side by side, and nothing in this struct derives one from
    // the other. The fee tally groups live gigs by the gross fee: two confirmed gigs of one
    // profile at 500.0 make one tally entry with count 2, and a gig with no fee_gross falls under
    // the NULL fee.
    optional<double> fee_gross = 0.0;
    optional<double> tax_rate = 19.0;
    optional<QString> currency = QStringLiteral("EUR");
    optional<double> travel_km;
    optional<double> travel_rate = 0.3;
    optional<QString> notes;
    // is_recurring is a stored flag beside the recurrence relation; the struct does not tie one to
    // the other.
    optional<bool> is_recurring = false;
    optional<QString> category;
    optional<QString> next_action;
    optional<QDate> next_action_date;

    Loaded<Profile> profile{"Gig.profile"};
    Loaded<optional<Contact>> contact{"Gig.contact"};
    Loaded<optional<GigRecurrence>> recurrence{"Gig.recurrence"};
    Loaded<std::vector<Reminder>> reminders{"Gig.reminders"};
    Loaded<std::vector<Rider>> riders{"Gig.riders"};
    Loaded<std::vector<GigFile>> files{"Gig.files"};
    Loaded<std::vector<Contract>> contracts{"Gig.contracts"};
    Loaded<std::vector<Offer>> offers{"Gig.offers"};
    Loaded<std::vector<Invoice>> invoices{"Gig.invoices"};
    Loaded<std::vector<Setlist>> setlists{"Gig.setlists"};
};

struct GigRecurrence {
    qint64 id = 0;
    qint64 gig_id = 0;
    // interval_type is required and interval_value nullable with 1 on insert, so a new recurrence
    // row reads WEEKLY with value 1.
    RecurrenceInterval interval_type = RecurrenceInterval::WEEKLY;
    optional<qint64> interval_value = 1;
    optional<QDate> end_date;

    Loaded<Gig> gig{"GigRecurrence.gig"};
};

struct Reminder {
    qint64 id = 0;
    qint64 gig_id = 0;
    optional<QString> reminder_type;
    // days_before is required, with 0 on a new row; is_active starts true, so a reminder is on
    // from creation.
    qint64 days_before = 0;
    optional<QString> message;
    optional<bool> is_active = true;
    optional<Stamp> last_triggered;

    Loaded<Gig> gig{"Reminder.gig"};
};

struct Rider {
    qint64 id = 0;
    qint64 gig_id = 0;
    // rider_type is a string column, not an enumeration, so "tech" is only the insert default and
    // other values are free text.
    optional<QString> rider_type = QStringLiteral("tech");
    optional<QJsonValue> items; ///< array of {"text": string, "checked": bool}

    Loaded<Gig> gig{"Rider.gig"};
};

struct GigFile {
    qint64 id = 0;
    qint64 gig_id = 0;
    QString filename;
    QString filepath;
    optional<QString> file_type;
    optional<qint64> size_bytes;
    optional<Stamp> uploaded_at;

    Loaded<Gig> gig{"GigFile.gig"};
};

// ---------------------------------------------------------------------------------------------
// Offers, invoices and their children

struct Offer : TimestampMixin {
    qint64 id = 0;
    // gig_id is optional, so an offer can exist without a gig, while contact_id is required.
    optional<qint64> gig_id;
    qint64 contact_id = 0;
    optional<qint64> template_id;
    QString offer_number;
    QDate date;
    optional<QDate> valid_until;
    optional<OfferStatus> status = OfferStatus::DRAFT;
    optional<QString> notes;
    optional<QString> next_action;
    optional<QDate> next_action_date;

    Loaded<optional<Gig>> gig{"Offer.gig"};
    Loaded<Contact> contact{"Offer.contact"};
    // The trailing underscore keeps clear of the C++ keyword template; the relation tag still
    // reads Offer.template.
    Loaded<optional<OfferTemplate>> template_{"Offer.template"};
    Loaded<std::vector<OfferItem>> items{"Offer.items"};
};

/// The columns shared by offer and invoice line items.
struct LineItem {
    // id is declared here, so OfferItem and InvoiceItem add only their parent key and back
    // relation to the shared priced columns.
    qint64 id = 0;
    QString description;
    // quantity and tax_rate are nullable with 1.0 and 19.0 on insert, while unit_price is
    // required; position starts at 0 on every new item.
    optional<double> quantity = 1.0;
    double unit_price = 0.0;
    optional<double> tax_rate = 19.0;
    optional<qint64> position = 0;
};

struct OfferItem : LineItem {
    qint64 offer_id = 0;
    Loaded<Offer> offer{"OfferItem.offer"};
};

struct Invoice : TimestampMixin {
    qint64 id = 0;
    optional<qint64> gig_id;
    qint64 contact_id = 0;
    QString invoice_number;
    QDate date;
    optional<QDate> due_date;
    // The three amounts are stored columns beside tax_rate; this struct computes none of them from
    // the others or from the items.
    optional<double> amount_net = 0.0;
    optional<double> tax_rate = 19.0;
    optional<double> amount_tax = 0.0;
    optional<double> amount_gross = 0.0;
    optional<InvoiceStatus> status = InvoiceStatus::DRAFT;
    optional<QDate> paid_date;
    optional<QString> notes;
    optional<QString> next_action;
    optional<QDate> next_action_date;

    Loaded<optional<Gig>> gig{"Invoice.gig"};
    Loaded<Contact> contact{"Invoice.contact"};
    Loaded<std::vector<InvoiceItem>> items{"Invoice.items"};
    Loaded<std::vector<Payment>> payments{"Invoice.payments"};
    Loaded<std::vector<Dunning>> dunning_records{"Invoice.dunning_records"};
};

struct InvoiceItem : LineItem {
    qint64 invoice_id = 0;
    Loaded<Invoice> invoice{"InvoiceItem.invoice"};
};

struct Payment {
    qint64 id = 0;
    // Payments are rows of their own that point to an invoice, so one invoice can hold several;
    // amount is required.
    qint64 invoice_id = 0;
    QDate date;
    double amount = 0.0;
    optional<QString> method, notes;

    Loaded<Invoice> invoice{"Payment.invoice"};
};

struct Dunning {
    qint64 id = 0;
    qint64 invoice_id = 0;
    // level is required and starts at 1 on a new row; fee is nullable with 0.0 on insert.
    qint64 level = 1;
    QDate date;
    optional<double> fee = 0.0;
    optional<Stamp> sent_at;

    Loaded<Invoice> invoice{"Dunning.invoice"};
};

// ---------------------------------------------------------------------------------------------
// Templates, contracts, setlists and tracks

/// The columns shared by offer and contract templates.
struct TemplateRecord : TimestampMixin {
    // OfferTemplate and ContractTemplate add only their back relation to these fields; each has
    // its own table_of declaration.
    qint64 id = 0;
    QString name;
    QString content;
    optional<bool> is_default = false;
};

struct OfferTemplate : TemplateRecord {
    Loaded<std::vector<Offer>> offers{"OfferTemplate.offers"};
};

struct ContractTemplate : TemplateRecord {
    Loaded<std::vector<Contract>> contracts{"ContractTemplate.contracts"};
};

struct Contract : TimestampMixin {
    qint64 id = 0;
    // gig_id is required: unlike an offer or an invoice, a contract always belongs to a gig.
    qint64 gig_id = 0;
    optional<qint64> template_id;
    optional<QString> content;
    optional<ContractStatus> status = ContractStatus::DRAFT;
    optional<QDate> sent_date, signed_date;
    optional<QString> filepath;

    Loaded<Gig> gig{"Contract.gig"};
    Loaded<optional<ContractTemplate>> template_{"Contract.template"};
};

struct Setlist : TimestampMixin {
    qint64 id = 0;
    // profile_id and gig_id are both nullable, so a setlist can stand without a profile or a gig.
    optional<qint64> profile_id;
    QString name;
    optional<qint64> gig_id;
    optional<QString> notes;

    Loaded<optional<Gig>> gig{"Setlist.gig"};
    Loaded<std::vector<SetlistTrack>> tracks{"Setlist.tracks"};
};

struct Track : TimestampMixin {
    qint64 id = 0;
    optional<qint64> profile_id;
    QString title;
    optional<QString> artist;
    optional<double> bpm;
    optional<QString> key, genre, label;
    optional<qint64> year, duration_sec;
    optional<QString> notes;

    Loaded<std::vector<SetlistTrack>> setlist_tracks{"Track.setlist_tracks"};
};

struct SetlistTrack {
    // Join row between Setlist and Track; unlike ContactTag it carries its own id and a position.
    qint64 id = 0;
    qint64 setlist_id = 0;
    qint64 track_id = 0;
    qint64 position = 0;

    Loaded<Setlist> setlist{"SetlistTrack.setlist"};
    Loaded<Track> track{"SetlistTrack.track"};
};

// ---------------------------------------------------------------------------------------------
// Housekeeping

struct EmailTemplate : TimestampMixin {
    qint64 id = 0;
    QString name;
    optional<QString> subject, body_html;
    // variables is free JSON; this header gives it no shape.
    optional<QJsonValue> variables;
};

struct BackupRecord {
    qint64 id = 0;
    QString filename;
    QString filepath;
    // BackupRecord holds its own nullable created_at instead of the mixin, so it has no updated_at
    // or deleted_at.
    optional<Stamp> created_at;
    optional<qint64> size_bytes;
    optional<bool> is_encrypted = false;
    optional<bool> cloud_synced = false;
    optional<Stamp> cloud_synced_at;
};

struct Setting {
    // key is the only required field, and the struct has no id.
    QString key;
    optional<QString> value;
};

struct NextActionLog {
    qint64 id = 0;
    optional<qint64> profile_id;
    // entity_type and entity_id name the record a logged action belonged to by its type and id,
    // not by a foreign key to one table.
    QString entity_type;
    qint64 entity_id = 0;
    QString text;
    optional<QDate> action_date;
    Stamp done_at;
};

/// The CREATE TABLE statement of every table, in dependency order, keyed by table name.
struct TableSchema {
    QString name;
    QString create_sql;
};
const std::vector<TableSchema>& all_tables();

/// The CREATE INDEX IF NOT EXISTS statements of the secondary indexes: the foreign keys the
/// rules read by and the columns the lists sort by. Created after the schema upgrade, which
/// adds some of the indexed columns to older databases.
const QStringList& all_indexes();

/// The search tables kept beside the records (filled when created, then kept by triggers) and
/// the tables whose change tokens results read from them are checked by.
const std::vector<database::text_search::TrigramTable>& all_trigram_tables();
const QStringList& change_token_sources();

/// The fee tally of the live gigs: per profile, status and gross fee how many live gigs have
/// that fee (a missing fee is a NULL fee). SQLite keeps it through triggers on the gigs table
/// as gigs are written, by this program or any other; the pipeline's totals read it instead
/// of every gig.
struct FeeTally {
    QString create_table;        ///< CREATE TABLE IF NOT EXISTS
    QStringList create_triggers; ///< CREATE TRIGGER IF NOT EXISTS, one per trigger
    // The trigger names are listed apart from their CREATE statements in create_triggers.
    QStringList trigger_names;
    QStringList fill; ///< empty the tally and count every live gig again
};
const FeeTally& fee_tally();

} // namespace models

// ---------------------------------------------------------------------------------------------
// Enumeration traits and table descriptions

template <> struct orm::EnumTraits<models::ContactType> {
    // type_name labels the enumeration; names[i] and values[i] belong to the i-th enumerator, so
    // CLUB pairs with "CLUB" and "club".
    static constexpr std::string_view type_name = "ContactType";
    static constexpr std::array<std::string_view, 4> names{"CLUB", "AGENCY", "PRIVATE", "OTHER"};
    static constexpr std::array<std::string_view, 4> values{"club", "agency", "private", "other"};
};

template <> struct orm::EnumTraits<models::CommDirection> {
    static constexpr std::string_view type_name = "CommDirection";
    static constexpr std::array<std::string_view, 2> names{"IN", "OUT"};
    static constexpr std::array<std::string_view, 2> values{"in", "out"};
};

template <> struct orm::EnumTraits<models::CommType> {
    static constexpr std::string_view type_name = "CommType";
    static constexpr std::array<std::string_view, 4> names{"CALL", "EMAIL", "NOTE", "MESSAGE"};
    static constexpr std::array<std::string_view, 4> values{"call", "email", "note", "message"};
};

template <> struct orm::EnumTraits<models::GigStatus> {
    static constexpr std::string_view type_name = "GigStatus";
    static constexpr std::array<std::string_view, 5> names{"INQUIRY", "OFFER_SENT", "CONFIRMED", "COMPLETED", "CANCELLED"};
    static constexpr std::array<std::string_view, 5> values{"inquiry", "offer_sent", "confirmed", "completed", "cancelled"};
};

template <> struct orm::EnumTraits<models::OfferStatus> {
    static constexpr std::string_view type_name = "OfferStatus";
    static constexpr std::array<std::string_view, 5> names{"DRAFT", "SENT", "ACCEPTED", "REJECTED", "EXPIRED"};
    static constexpr std::array<std::string_view, 5> values{"draft", "sent", "accepted", "rejected", "expired"};
};

template <> struct orm::EnumTraits<models::InvoiceStatus> {
    static constexpr std::string_view type_name = "InvoiceStatus";
    static constexpr std::array<std::string_view, 6> names{"DRAFT", "SENT", "PAID", "PARTIAL", "OVERDUE", "CANCELLED"};
    static constexpr std::array<std::string_view, 6> values{"draft", "sent", "paid", "partial", "overdue", "cancelled"};
};

template <> struct orm::EnumTraits<models::ContractStatus> {
    static constexpr std::string_view type_name = "ContractStatus";
    static constexpr std::array<std::string_view, 4> names{"DRAFT", "SENT", "SIGNED", "ARCHIVED"};
    static constexpr std::array<std::string_view, 4> values{"draft", "sent", "signed", "archived"};
};

template <> struct orm::EnumTraits<models::RecurrenceInterval> {
    static constexpr std::string_view type_name = "RecurrenceInterval";
    static constexpr std::array<std::string_view, 3> names{"WEEKLY", "MONTHLY", "CUSTOM"};
    static constexpr std::array<std::string_view, 3> values{"weekly", "monthly", "custom"};
};

// Declares the explicit specialisation of orm::table_of for one struct; the macro is undefined
// after the list so its name stays out of every file that includes this header.
#define TARVELLO_TABLE_OF(T) template <> const orm::Table<models::T>& orm::table_of<models::T>();
TARVELLO_TABLE_OF(Profile)
TARVELLO_TABLE_OF(Tag)
TARVELLO_TABLE_OF(ContactTag)
TARVELLO_TABLE_OF(Contact)
TARVELLO_TABLE_OF(CommunicationLog)
TARVELLO_TABLE_OF(ContactFile)
TARVELLO_TABLE_OF(Gig)
TARVELLO_TABLE_OF(GigRecurrence)
TARVELLO_TABLE_OF(Reminder)
TARVELLO_TABLE_OF(Rider)
TARVELLO_TABLE_OF(GigFile)
TARVELLO_TABLE_OF(Offer)
TARVELLO_TABLE_OF(OfferItem)
TARVELLO_TABLE_OF(Invoice)
TARVELLO_TABLE_OF(InvoiceItem)
TARVELLO_TABLE_OF(Payment)
TARVELLO_TABLE_OF(Dunning)
TARVELLO_TABLE_OF(OfferTemplate)
TARVELLO_TABLE_OF(ContractTemplate)
TARVELLO_TABLE_OF(Contract)
TARVELLO_TABLE_OF(Setlist)
TARVELLO_TABLE_OF(Track)
TARVELLO_TABLE_OF(SetlistTrack)
TARVELLO_TABLE_OF(EmailTemplate)
TARVELLO_TABLE_OF(BackupRecord)
TARVELLO_TABLE_OF(Setting)
TARVELLO_TABLE_OF(NextActionLog)
#undef TARVELLO_TABLE_OF
