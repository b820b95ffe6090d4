#include "controllers/finance_controller.h"

#include "controllers/record_rules.h"

#include "config.h"
#include "controllers/next_action_controller.h"
#include "database/engine.h"
#include "database/indexed_conditions.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

namespace finance_controller {

using database::db_session;
using database::Session;
using models::Contact;
using models::Dunning;
using models::Gig;
using models::Invoice;
using models::InvoiceItem;
using models::InvoiceStatus;
using models::Offer;
using models::OfferItem;
using models::OfferStatus;
using models::Payment;
using models::Profile;
using platform::NotFoundError;
using platform::ValueError;

namespace {

const QString KEY_DESCRIPTION = QStringLiteral("description");
const QString KEY_QUANTITY = QStringLiteral("quantity");
const QString KEY_UNIT_PRICE = QStringLiteral("unit_price");
const QString KEY_TAX_RATE = QStringLiteral("tax_rate");
const QString KEY_CONTACT_ID = QStringLiteral("contact_id");
const QString KEY_DUE_DATE = QStringLiteral("due_date");

constexpr double DEFAULT_QUANTITY = 1.0;
constexpr double DEFAULT_UNIT_PRICE = 0.0;

/// A map value that stands for "no value": a missing QVariant, a null one, or a null text.
bool is_none(const QVariant& value)
{
    if (orm::is_no_value(value))
        return true;
    return value.metaType().id() == QMetaType::QString && value.toString().isNull();
}

/// Whole cents of `value` as a double (exact for every amount below 90 trillion), so that the
/// comparison of payments with the gross is not thrown off by binary fractions.
double cents(double value)
{
    return std::nearbyint(round_cents(value) * 100.0);
}

// ---------------------------------------------------------------------------------------------
// Item maps

/// A field of the line item at `index` as the user reads it ("Position 2, Menge").
QString item_field_label(qsizetype index, const char* field_key)
{
    return i18n::_("common_item_field", {{"n", index + 1}, {"label", i18n::_(field_key)}});
}

/// `value` when it is in range; ValueError naming the item's field otherwise.
double checked_item_amount(double value, qsizetype index, const char* field_key)
{
    return record_rules::in_amount_range(value) ? value
                                                : record_rules::checked_amount(value, item_field_label(index, field_key));
}

const char* item_field_key(const QString& key)
{
    if (key == KEY_QUANTITY)
        return "common_field_quantity";
    if (key == KEY_UNIT_PRICE)
        return "common_field_unit_price";
    return "common_field_tax_rate";
}

/// The number under `key`, `fallback` when the key is missing. A present key must hold a number
/// (or a text that reads as one); no value is not a number.
double item_number(const ItemMap& item, const QString& key, double fallback, qsizetype index)
{
    const auto it = item.constFind(key);
    if (it == item.constEnd())
        return fallback;
    double number = 0.0;
    try {
        number = orm::SqlTraits<double>::from_field(it.value());
    } catch (const ValueError&) {
        throw ValueError(i18n::_("common_not_a_number", {{"label", item_field_label(index, item_field_key(key))},
                                                         {"value", it.value().toString()}}));
    }
    return checked_item_amount(number, index, item_field_key(key));
}

struct ItemNumbers {
    double quantity, unit_price, tax_rate;
};

ItemNumbers item_numbers(const ItemMap& item, qsizetype index)
{
    return ItemNumbers{item_number(item, KEY_QUANTITY, DEFAULT_QUANTITY, index),
                       item_number(item, KEY_UNIT_PRICE, DEFAULT_UNIT_PRICE, index),
                       item_number(item, KEY_TAX_RATE, config::DEFAULT_TAX_RATE, index)};
}

/// The stored line item of one item map at `position`. A present description without a value
/// stays empty (null), which the NOT NULL column refuses at the insert.
template <class Item> Item make_item(const ItemMap& map, qsizetype index)
{
    Item item;
    const auto description = map.constFind(KEY_DESCRIPTION);
    if (description == map.constEnd())
        item.description = QStringLiteral("");
    else if (is_none(description.value()))
        item.description = QString();
    else
        item.description = orm::SqlTraits<QString>::from_field(description.value());
    const ItemNumbers numbers = item_numbers(map, index);
    item.quantity = numbers.quantity;
    item.unit_price = numbers.unit_price;
    item.tax_rate = numbers.tax_rate;
    item.position = qint64(index);
    return item;
}

void insert_invoice_items(Session& s, qint64 invoice_id, const ItemMaps& items)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto item = make_item<InvoiceItem>(items[i], i);
        item.invoice_id = invoice_id;
        s.insert(item);
    }
}

void insert_offer_items(Session& s, qint64 offer_id, const ItemMaps& items)
{
    // Offers store no totals, but the views and documents compute them: the same range holds.
    calc_totals(items);
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto item = make_item<OfferItem>(items[i], i);
        item.offer_id = offer_id;
        s.insert(item);
    }
}

// ---------------------------------------------------------------------------------------------
// Header maps

/// `contact_id` must be present with a value on creation, and may not be cleared on update.
void check_contact(const QVariantMap& data, bool required, const QString& kind)
{
    const auto it = data.constFind(KEY_CONTACT_ID);
    if ((it == data.constEnd() && required) || (it != data.constEnd() && is_none(it.value())))
        throw ValueError(QStringLiteral("%1 needs a contact (contact_id)").arg(kind));
}

const QStringList INVOICE_HEADER_KEYS{QStringLiteral("contact_id"), QStringLiteral("gig_id"), QStringLiteral("date"),
                                      QStringLiteral("notes")};
const QStringList INVOICE_UPDATE_KEYS{QStringLiteral("date"), QStringLiteral("due_date"), QStringLiteral("contact_id"),
                                      QStringLiteral("gig_id"), QStringLiteral("notes")};
const QStringList OFFER_HEADER_KEYS{QStringLiteral("contact_id"), QStringLiteral("gig_id"), QStringLiteral("date"),
                                    QStringLiteral("valid_until"), QStringLiteral("notes")};
const QStringList OFFER_UPDATE_KEYS{QStringLiteral("date"),       QStringLiteral("valid_until"),
                                    QStringLiteral("contact_id"), QStringLiteral("gig_id"),
                                    QStringLiteral("status"),     QStringLiteral("notes")};

/// Refuses a document whose dates could not be stored or read back (none where one is required,
/// a year outside 1 to 9999), naming the field; run before a number is drawn, so that a refused
/// document takes none.
template <class Doc> void check_dates(const Doc& doc)
{
    if (!doc.date.isValid())
        throw ValueError(QStringLiteral("date: no valid date given"));
    orm::check_storable(doc);
}

template <class E> std::optional<E> parse_filter(const QString& filter, const QString& kind)
{
    if (filter == QLatin1String("all"))
        return std::nullopt;
    if (!filter.isNull()) {
        if (auto e = orm::enum_from_value<E>(filter))
            return e;
        if (auto e = orm::enum_from_name<E>(filter))
            return e;
    }
    QStringList values;
    for (std::size_t i = 0; i < orm::enum_count<E>(); ++i)
        values << orm::enum_value(E(i));
    throw ValueError(
        QStringLiteral("'%1' is not a valid %2 status filter (use \"all\" or one of: %3)")
            .arg(filter.isNull() ? QStringLiteral("(none)") : filter, kind, values.join(QStringLiteral(", "))));
}

// ---------------------------------------------------------------------------------------------
// Loading relations. Lists load each relation with one query over all their ids.

template <class Row> QString id_list(const std::vector<Row>& rows, qint64 Row::*member)
{
    std::set<qint64> ids;
    for (const Row& row : rows)
        ids.insert(row.*member);
    return orm::id_list(std::vector<qint64>(ids.begin(), ids.end()));
}

/// Loads `contact` of every document, each contact once and shared by its documents.
template <class Doc> void load_contacts(Session& s, std::vector<Doc>& docs)
{
    if (docs.empty())
        return;
    std::map<qint64, std::shared_ptr<const Contact>> by_id;
    for (Contact& c :
         s.select<Contact>(QStringLiteral("WHERE contacts.id IN (%1)").arg(id_list(docs, &Doc::contact_id))))
        by_id.emplace(c.id, std::make_shared<const Contact>(std::move(c)));
    for (Doc& doc : docs) {
        auto it = by_id.find(doc.contact_id);
        if (it != by_id.end())
            doc.contact.share(it->second);
    }
}

/// Loads `gig` of every document, each gig once and shared.
template <class Doc> void load_gigs(Session& s, std::vector<Doc>& docs)
{
    std::set<qint64> ids;
    for (const Doc& doc : docs)
        if (doc.gig_id)
            ids.insert(*doc.gig_id);
    std::map<qint64, std::shared_ptr<const std::optional<Gig>>> by_id;
    if (!ids.empty())
        for (Gig& g : s.select<Gig>(QStringLiteral("WHERE gigs.id IN (%1)")
                                        .arg(orm::id_list(std::vector<qint64>(ids.begin(), ids.end())))))
            by_id.emplace(g.id, std::make_shared<const std::optional<Gig>>(std::move(g)));
    const auto none = std::make_shared<const std::optional<Gig>>();
    for (Doc& doc : docs) {
        auto it = doc.gig_id ? by_id.find(*doc.gig_id) : by_id.end();
        doc.gig.share(it == by_id.end() ? none : it->second);
    }
}

/// The children of every document, grouped by parent id, in `order`.
template <class Child, class Doc>
std::map<qint64, std::vector<Child>> load_children(Session& s, const std::vector<Doc>& docs, const QString& column,
                                                   qint64 Child::*parent, const QString& order)
{
    std::map<qint64, std::vector<Child>> by_parent;
    if (docs.empty())
        return by_parent;
    const QString table = orm::table_of<Child>().name;
    for (Child& child : s.select<Child>(
             QStringLiteral("WHERE %1.%2 IN (%3) ORDER BY %4").arg(table, column, id_list(docs, &Doc::id), order)))
        by_parent[child.*parent].push_back(std::move(child));
    return by_parent;
}

template <class Child, class Doc, class Member>
void assign_children(std::vector<Doc>& docs, std::map<qint64, std::vector<Child>>& by_parent, Member Doc::*relation)
{
    for (Doc& doc : docs) {
        auto it = by_parent.find(doc.id);
        (doc.*relation) = it == by_parent.end() ? std::vector<Child>{} : std::move(it->second);
    }
}

void load_invoice_items(Session& s, std::vector<Invoice>& invoices)
{
    auto items = load_children<InvoiceItem>(s, invoices, QStringLiteral("invoice_id"), &InvoiceItem::invoice_id,
                                            QStringLiteral("invoice_items.position, invoice_items.id"));
    assign_children(invoices, items, &Invoice::items);
}

void load_payments(Session& s, std::vector<Invoice>& invoices)
{
    auto payments = load_children<Payment>(s, invoices, QStringLiteral("invoice_id"), &Payment::invoice_id,
                                           QStringLiteral("payments.id"));
    assign_children(invoices, payments, &Invoice::payments);
}

void load_dunning(Session& s, std::vector<Invoice>& invoices)
{
    auto records = load_children<Dunning>(s, invoices, QStringLiteral("invoice_id"), &Dunning::invoice_id,
                                          QStringLiteral("dunning.id"));
    assign_children(invoices, records, &Invoice::dunning_records);
}

/// contact, items, payments, dunning_records, gig.
void load_invoice_relations(Session& s, std::vector<Invoice>& invoices)
{
    load_contacts(s, invoices);
    load_invoice_items(s, invoices);
    load_payments(s, invoices);
    load_dunning(s, invoices);
    load_gigs(s, invoices);
}

/// contact, items, gig.
void load_offer_relations(Session& s, std::vector<Offer>& offers)
{
    load_contacts(s, offers);
    auto items = load_children<OfferItem>(s, offers, QStringLiteral("offer_id"), &OfferItem::offer_id,
                                          QStringLiteral("offer_items.position, offer_items.id"));
    assign_children(offers, items, &Offer::items);
    load_gigs(s, offers);
}

// ---------------------------------------------------------------------------------------------
// Status rules

const QString PROFILE_SCOPE = QStringLiteral("JOIN contacts ON contacts.id = %1.contact_id "
                                             "WHERE contacts.profile_id = ? AND %1.deleted_at IS NULL");

QString profile_scope(const QString& table)
{
    return PROFILE_SCOPE.arg(table);
}

/// profile_scope() for statements that read the documents from one of their own indexes: each
/// document's contact is looked up in the small index of the contacts' profiles, not in the
/// contacts' rows (which would push the documents' pages out of the cache).
QString indexed_profile_scope(const QString& table)
{
    return QStringLiteral("JOIN contacts INDEXED BY ix_contacts_id_profile_id ON contacts.id = %1.contact_id "
                          "WHERE contacts.profile_id = ? AND %1.deleted_at IS NULL")
        .arg(table);
}

/// The FROM and WHERE of the live documents of `table` under the status filter (and, with
/// `due_until`, whose next-action date is set and not later than it), with its parameters, of
/// every profile. They are read from the table's listing index, which holds them in list order
/// with every column a list filters by; it is named, since without statistics the planner would
/// go through every contact's documents and sort them.
std::pair<QString, QVariantList> document_scope(const QString& table, const std::optional<QString>& status,
                                                const std::optional<QDate>& due_until)
{
    QString sql = QStringLiteral(" FROM %1 INDEXED BY ix_%1_listing WHERE %1.deleted_at IS NULL").arg(table);
    QVariantList params;
    if (status) {
        sql += QStringLiteral(" AND %1.status = ?").arg(table);
        params << *status;
    }
    if (due_until) {
        // date() reads every form a stored date may take, as the snapshot's date does.
        sql += QStringLiteral(" AND date(%1.next_action_date) <= ?").arg(table);
        params << orm::date_text(*due_until);
    }
    return {sql, params};
}

/// The ids of the profile's contacts, soft-deleted ones included: a document belongs to the
/// profile of its contact.
std::unordered_set<qint64> profile_contact_ids(Session& s, qint64 profile_id)
{
    std::unordered_set<qint64> ids;
    s.for_each_row(QStringLiteral("SELECT id FROM contacts WHERE profile_id = ?"), {profile_id},
                   [&](sqlite3_stmt* row) { ids.insert(orm::detail::int_from_stmt(row, 0)); });
    return ids;
}

/// The ids of the profile's documents of document_scope(), newest date first, and the widest
/// cells among them: the longest of `number_column` and, with `amount_column`, its highest and
/// lowest (a missing amount counted as 0). One statement: the extremes come from the rows the
/// ids are read from anyway. The documents of other profiles are passed over by their contact
/// here, which costs a lookup in a set instead of one in the contacts' index per document.
DocumentListing document_listing(Session& s, const QString& table, const QString& number_column,
                                 const QString& amount_column, qint64 profile_id, const std::optional<QString>& status,
                                 const std::optional<QDate>& due_until)
{
    const std::unordered_set<qint64> contacts = profile_contact_ids(s, profile_id);
    const auto [scope, params] = document_scope(table, status, due_until);
    const QString amount = amount_column.isEmpty() ? QStringLiteral("0") : QStringLiteral("%1.%2").arg(table, amount_column);
    const QString sql =
        QStringLiteral("SELECT %1.id, %1.%2, COALESCE(%3, 0), %1.contact_id").arg(table, number_column, amount) +
        scope + QStringLiteral(" ORDER BY %1.date DESC, %1.id DESC").arg(table);
    DocumentListing listing;
    s.for_each_row(sql, params, [&](sqlite3_stmt* row) {
        if (!contacts.count(orm::detail::int_from_stmt(row, 3)))
            return;
        const bool first = listing.ids.empty();
        listing.ids.push_back(orm::detail::int_from_stmt(row, 0));
        // A text has no more UTF-16 units than UTF-8 bytes: one of no more bytes than the longest
        // has units cannot be longer, and is not converted.
        if (first || !orm::detail::is_text_cell(row, 1) ||
            qsizetype(orm::detail::text_cell(row, 1).size()) > listing.extremes.longest_number.size()) {
            QString number = orm::detail::text_from_stmt(row, 1);
            if (first || number.size() > listing.extremes.longest_number.size())
                listing.extremes.longest_number = std::move(number);
        }
        const double value = orm::detail::real_from_stmt(row, 2);
        if (first || value > listing.extremes.highest)
            listing.extremes.highest = value;
        if (first || value < listing.extremes.lowest)
            listing.extremes.lowest = value;
    });
    return listing;
}

/// The documents of these ids in the order of the ids (missing ones left out), `contact` loaded.
template <class Doc> std::vector<Doc> documents_by_ids(const std::vector<qint64>& ids)
{
    if (ids.empty())
        return {};
    std::vector<Doc> found = db_session([&](Session& s) {
        const QString table = orm::table_of<Doc>().name;
        auto docs = s.template select<Doc>(QStringLiteral("WHERE %1.id IN (%2)").arg(table, orm::id_list(ids)));
        load_contacts(s, docs);
        return docs;
    });
    std::map<qint64, std::size_t> at;
    for (std::size_t i = 0; i < found.size(); ++i)
        at.emplace(found[i].id, i);
    std::vector<Doc> docs;
    docs.reserve(found.size());
    for (const qint64 id : ids)
        if (const auto it = at.find(id); it != at.end())
            docs.push_back(found[it->second]);
    return docs;
}

bool becomes_overdue(const Invoice& invoice, const QDate& today)
{
    return (invoice.status == InvoiceStatus::SENT || invoice.status == InvoiceStatus::PARTIAL) && invoice.due_date &&
           *invoice.due_date < today;
}

/// Sent or partly paid and due before today: stored as overdue in the caller's unit of work,
/// with one statement for all of them; the snapshots carry the new status and stamp.
void mark_overdue(Session& s, std::vector<Invoice>& invoices, const QDate& today)
{
    std::vector<qint64> ids;
    for (const Invoice& invoice : invoices)
        if (becomes_overdue(invoice, today))
            ids.push_back(invoice.id);
    if (ids.empty())
        return;
    const orm::PreciseStamp now = platform::clock::now_utc();
    s.exec(QStringLiteral("UPDATE invoices SET status = ?, updated_at = ? WHERE id IN (%1)").arg(orm::id_list(ids)),
           {orm::enum_name(InvoiceStatus::OVERDUE), orm::stamp_text(now)});
    for (Invoice& invoice : invoices)
        if (becomes_overdue(invoice, today)) {
            invoice.status = InvoiceStatus::OVERDUE;
            invoice.updated_at = now;
        }
}

/// The status that the stored payments give the invoice, compared in whole cents; std::nullopt
/// for a cancelled invoice, which payments leave alone.
std::optional<InvoiceStatus> status_from_payments(Session& s, const Invoice& invoice)
{
    if (invoice.status == InvoiceStatus::CANCELLED)
        return std::nullopt;
    double paid = 0.0;
    for (const QVariantList& row :
         s.rows(QStringLiteral("SELECT amount FROM payments WHERE invoice_id = ? ORDER BY id"), {invoice.id}))
        paid += row[0].toDouble();
    const double paid_cents = cents(paid);
    if (paid_cents <= 0)
        return InvoiceStatus::SENT;
    return paid_cents >= cents(invoice.amount_gross.value_or(0.0)) ? InvoiceStatus::PAID : InvoiceStatus::PARTIAL;
}

/// The status that follows from the payments; reaching paid dates the payment today.
void recalc_status(Session& s, qint64 invoice_id)
{
    auto invoice = s.get<Invoice>(invoice_id);
    if (!invoice)
        return;
    const auto status = status_from_payments(s, *invoice);
    if (!status)
        return;
    invoice->status = *status;
    if (*status == InvoiceStatus::PAID)
        invoice->paid_date = platform::clock::today();
    s.update(*invoice);
}

/// After an edit: when the gross changed, an invoice with payments takes the status they give
/// (a paid one keeps its paid date while it stays paid); an edit that leaves the gross alone
/// keeps the stored status and paid date, so an invoice the user marked paid stays paid. An
/// overdue invoice that is no longer past due goes back to what its payments give, or sent.
void restatus_after_edit(Session& s, Invoice& invoice, bool gross_changed, const QDate& today)
{
    const bool has_payments =
        s.scalar(QStringLiteral("SELECT count(*) FROM payments WHERE invoice_id = ?"), {invoice.id}).toLongLong() > 0;
    const bool no_longer_overdue =
        invoice.status == InvoiceStatus::OVERDUE && !(invoice.due_date && *invoice.due_date < today);
    if (has_payments && (gross_changed || no_longer_overdue)) {
        const auto status = status_from_payments(s, invoice);
        if (!status)
            return;
        if (*status == InvoiceStatus::PAID && invoice.status != InvoiceStatus::PAID)
            invoice.paid_date = today;
        invoice.status = *status;
        return;
    }
    if (no_longer_overdue)
        invoice.status = InvoiceStatus::SENT;
}

template <class Doc> std::optional<qint64> profile_of_contact(Session& s, const Doc& doc)
{
    const QVariant profile = s.scalar(QStringLiteral("SELECT profile_id FROM contacts WHERE id = ?"), {doc.contact_id});
    if (is_none(profile))
        return std::nullopt;
    return profile.toLongLong();
}

// ---------------------------------------------------------------------------------------------
// Numbers

enum class DocumentKind { Invoice, Offer };

QString draw_number(qint64 profile_id, DocumentKind kind)
{
    return db_session([&](Session& s) {
        auto profile = s.get<Profile>(profile_id);
        if (!profile)
            throw NotFoundError(i18n::_("set_profile_not_found", {{"nr", profile_id}}));
        const bool invoice = kind == DocumentKind::Invoice;
        std::optional<qint64>& counter = invoice ? profile->next_invoice_nr : profile->next_offer_nr;
        const std::optional<QString>& stored_prefix = invoice ? profile->invoice_prefix : profile->offer_prefix;
        const QString prefix = stored_prefix && !stored_prefix->isEmpty()
                                   ? *stored_prefix
                                   : (invoice ? QStringLiteral("RE") : QStringLiteral("ANG"));
        // A counter the rules never leave empty; an empty one counts from the column default.
        const qint64 current = counter ? *counter : 1;
        if (current > config::MAX_DOCUMENT_COUNTER)
            throw ValueError(i18n::_(invoice ? "fin_counter_invoice_too_large" : "fin_counter_offer_too_large",
                                     {{"n", current}, {"x", config::MAX_DOCUMENT_COUNTER}}));
        const QString number = QStringLiteral("%1-%2-%3")
                                   .arg(prefix)
                                   .arg(platform::clock::today().year(), 4, 10, QLatin1Char('0'))
                                   .arg(current, 3, 10, QLatin1Char('0'));
        counter = current + 1;
        s.update(*profile);
        return number;
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------

double round_cents(double value)
{
    if (!std::isfinite(value))
        return value;
    // Fixed notation with two decimals rounds the exact binary value, ties to even; reading the
    // text back gives the double nearest to that hundredth.
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (written.ec != std::errc())
        return value;
    double rounded = value;
    std::from_chars(buffer, written.ptr, rounded);
    return rounded;
}

Totals calc_totals(const ItemMaps& items)
{
    double net = 0.0;
    double gross = 0.0;
    Totals totals;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ItemNumbers n = item_numbers(items[i], i);
        const double line = n.quantity * n.unit_price;
        net += checked_item_amount(line, i, "common_field_line_net");
        gross += checked_item_amount(line * (1.0 + n.tax_rate / 100.0), i, "common_field_line_gross");
        if (i == 0)
            totals.tax_rate = n.tax_rate;
    }
    totals.net = round_cents(record_rules::checked_amount(net, i18n::_("common_field_total_net")));
    totals.gross = round_cents(record_rules::checked_amount(gross, i18n::_("common_field_total_gross")));
    totals.tax = totals.gross - totals.net;
    return totals;
}

QString next_invoice_number(qint64 profile_id)
{
    return draw_number(profile_id, DocumentKind::Invoice);
}

QString next_offer_number(qint64 profile_id)
{
    return draw_number(profile_id, DocumentKind::Offer);
}

// ---------------------------------------------------------------------------------------------
// Offers

std::vector<Offer> get_all_offers(qint64 profile_id, const QString& status_filter)
{
    const auto status = parse_filter<OfferStatus>(status_filter, QStringLiteral("offer"));
    return db_session([&](Session& s) {
        QString tail = profile_scope(QStringLiteral("offers"));
        QVariantList params{profile_id};
        if (status) {
            tail += QStringLiteral(" AND offers.status = ?");
            params << orm::enum_name(*status);
        }
        tail += QStringLiteral(" ORDER BY offers.date DESC, offers.id DESC");
        auto offers = s.select<Offer>(tail, params);
        load_offer_relations(s, offers);
        return offers;
    });
}

DocumentListing get_offer_listing(qint64 profile_id, const QString& status_filter, bool due_only)
{
    const auto status = parse_filter<OfferStatus>(status_filter, QStringLiteral("offer"));
    const QDate today = platform::clock::today();
    return db_session([&](Session& s) {
        return document_listing(s, QStringLiteral("offers"), QStringLiteral("offer_number"), QString(), profile_id,
                                status ? std::optional<QString>(orm::enum_name(*status)) : std::nullopt,
                                due_only ? std::optional<QDate>(today) : std::nullopt);
    });
}

std::vector<qint64> get_offer_ids(qint64 profile_id, const QString& status_filter, bool due_only)
{
    return get_offer_listing(profile_id, status_filter, due_only).ids;
}

std::vector<Offer> get_offers_by_ids(const std::vector<qint64>& ids) { return documents_by_ids<Offer>(ids); }

std::optional<Offer> get_offer(qint64 offer_id)
{
    return db_session([&](Session& s) -> std::optional<Offer> {
        auto offer = s.get<Offer>(offer_id);
        if (!offer)
            return std::nullopt;
        std::vector<Offer> one{std::move(*offer)};
        load_offer_relations(s, one);
        return std::move(one.front());
    });
}

Offer create_offer(qint64 profile_id, const QVariantMap& data, const ItemMaps& items)
{
    Offer offer;
    offer.date = platform::clock::today();
    offer.valid_until = std::nullopt;
    orm::apply_fields(offer, data, OFFER_HEADER_KEYS);
    offer.status = OfferStatus::DRAFT;
    check_dates(offer);
    // The item amounts too, as for an invoice: a refused offer takes no number.
    calc_totals(items);
    const qint64 id = db_session([&](Session& s) {
        // The number first, while this unit of work has not touched the database: the drawing
        // unit commits on its own, so a failure below leaves the counter advanced.
        offer.offer_number = next_offer_number(profile_id);
        check_contact(data, true, QStringLiteral("An offer"));
        s.insert(offer);
        insert_offer_items(s, offer.id, items);
        return offer.id;
    });
    return *get_offer(id);
}

Offer update_offer(qint64 offer_id, const QVariantMap& data, const ItemMaps& items)
{
    db_session([&](Session& s) {
        auto offer = s.get<Offer>(offer_id);
        if (!offer)
            throw NotFoundError(i18n::_("fin_offer_not_found", {{"nr", offer_id}}));
        check_contact(data, false, QStringLiteral("An offer"));
        orm::apply_fields(*offer, data, OFFER_UPDATE_KEYS);
        s.update(*offer);
        s.exec(QStringLiteral("DELETE FROM offer_items WHERE offer_id = ?"), {offer_id});
        insert_offer_items(s, offer_id, items);
    });
    return *get_offer(offer_id);
}

void set_offer_status(qint64 offer_id, OfferStatus status)
{
    db_session([&](Session& s) {
        auto offer = s.get<Offer>(offer_id);
        if (!offer)
            return;
        offer->status = status;
        s.update(*offer);
    });
}

// ---------------------------------------------------------------------------------------------
// Invoices

std::vector<Invoice> get_all_invoices(qint64 profile_id, const QString& status_filter)
{
    const auto status = parse_filter<InvoiceStatus>(status_filter, QStringLiteral("invoice"));
    const QDate today = platform::clock::today();
    return db_session([&](Session& s) {
        QString tail = profile_scope(QStringLiteral("invoices"));
        QVariantList params{profile_id};
        if (status) {
            tail += QStringLiteral(" AND invoices.status = ?");
            params << orm::enum_name(*status);
        }
        tail += QStringLiteral(" ORDER BY invoices.date DESC, invoices.id DESC");
        auto invoices = s.select<Invoice>(tail, params);
        mark_overdue(s, invoices, today);
        load_invoice_relations(s, invoices);
        return invoices;
    });
}

DocumentListing get_invoice_listing(qint64 profile_id, const QString& status_filter, bool due_only)
{
    const auto status = parse_filter<InvoiceStatus>(status_filter, QStringLiteral("invoice"));
    const QDate today = platform::clock::today();
    return db_session([&](Session& s) {
        const std::optional<QString> status_name =
            status ? std::optional<QString>(orm::enum_name(*status)) : std::nullopt;
        DocumentListing listing =
            document_listing(s, QStringLiteral("invoices"), QStringLiteral("invoice_number"),
                             QStringLiteral("amount_gross"), profile_id, status_name,
                             due_only ? std::optional<QDate>(today) : std::nullopt);
        // The marking of get_all_invoices(), in one statement over the listed invoices; run
        // after the ids are read, so that a "sent" list still shows the ones marked now. They
        // are found in the index of the open invoices, without a visit to their rows.
        QString mark = QStringLiteral("UPDATE invoices SET status = ?, updated_at = ? WHERE id IN ("
                                      "SELECT invoices.id FROM invoices INDEXED BY ix_invoices_open ") +
                       indexed_profile_scope(QStringLiteral("invoices")) + QStringLiteral(" AND ") +
                       models::indexed::OPEN_INVOICES +
                       QStringLiteral(" AND invoices.status IN (?, ?) AND invoices.due_date IS NOT NULL"
                                      " AND date(invoices.due_date) < ?");
        QVariantList params{orm::enum_name(InvoiceStatus::OVERDUE), orm::stamp_text(platform::clock::now_utc()),
                            profile_id, orm::enum_name(InvoiceStatus::SENT), orm::enum_name(InvoiceStatus::PARTIAL),
                            orm::date_text(today)};
        if (status_name) {
            mark += QStringLiteral(" AND invoices.status = ?");
            params << *status_name;
        }
        s.exec(mark + u')', params);
        return listing;
    });
}

std::vector<qint64> get_invoice_ids(qint64 profile_id, const QString& status_filter, bool due_only)
{
    return get_invoice_listing(profile_id, status_filter, due_only).ids;
}

std::vector<Invoice> get_invoices_by_ids(const std::vector<qint64>& ids) { return documents_by_ids<Invoice>(ids); }

std::optional<Invoice> get_invoice(qint64 invoice_id)
{
    const QDate today = platform::clock::today();
    return db_session([&](Session& s) -> std::optional<Invoice> {
        auto invoice = s.get<Invoice>(invoice_id);
        if (!invoice)
            return std::nullopt;
        std::vector<Invoice> one{std::move(*invoice)};
        mark_overdue(s, one, today);
        load_invoice_relations(s, one);
        return std::move(one.front());
    });
}

std::vector<Invoice> search_invoices(qint64 profile_id, const QString& query, int limit)
{
    if (limit <= 0)
        return {};
    const QDate today = platform::clock::today();
    const QString folded = query.toLower();
    return db_session([&](Session& s) {
        // The invoice listing would mark every past-due invoice of the profile on the way: so does
        // the search, in one statement, before it reads its few rows.
        s.exec(QStringLiteral("UPDATE invoices SET status = ?, updated_at = ? WHERE status IN (?, ?)"
                              " AND due_date IS NOT NULL AND due_date < ? AND deleted_at IS NULL"
                              " AND contact_id IN (SELECT id FROM contacts WHERE profile_id = ?)"),
               {orm::enum_name(InvoiceStatus::OVERDUE), orm::stamp_text(platform::clock::now_utc()),
                orm::enum_name(InvoiceStatus::SENT), orm::enum_name(InvoiceStatus::PARTIAL), orm::date_text(today),
                profile_id});
        auto invoices = s.select<Invoice>(
            profile_scope(QStringLiteral("invoices")) +
                QStringLiteral(" AND (instr(fold_case(invoices.invoice_number), ?) > 0"
                               " OR instr(fold_case(contacts.name), ?) > 0)"
                               " ORDER BY invoices.date DESC, invoices.id DESC LIMIT ?"),
            {profile_id, folded, folded, limit});
        load_invoice_relations(s, invoices);
        return invoices;
    });
}

Invoice create_invoice(qint64 profile_id, const QVariantMap& data, const ItemMaps& items)
{
    // Totals first: an item that is not a number fails before a number is drawn.
    const Totals totals = calc_totals(items);
    const QDate today = platform::clock::today();
    Invoice invoice;
    invoice.date = today;
    invoice.due_date = today.addDays(config::DEFAULT_PAYMENT_DAYS);
    orm::apply_fields(invoice, data, INVOICE_HEADER_KEYS);
    const auto due = data.constFind(KEY_DUE_DATE);
    // An empty text keeps the default; a date is taken as given (a year beyond 9999 has no text).
    const bool empty_text = due != data.constEnd() && due.value().metaType().id() == QMetaType::QString &&
                            due.value().toString().isEmpty();
    if (due != data.constEnd() && !is_none(due.value()) && !empty_text)
        orm::apply_fields(invoice, data, {KEY_DUE_DATE});
    invoice.amount_net = totals.net;
    invoice.amount_tax = totals.tax;
    invoice.amount_gross = totals.gross;
    invoice.tax_rate = totals.tax_rate;
    invoice.status = InvoiceStatus::DRAFT;
    check_dates(invoice);
    const qint64 id = db_session([&](Session& s) {
        // The number first, while this unit of work has not touched the database: the drawing
        // unit commits on its own, so a failure below leaves the counter advanced.
        invoice.invoice_number = next_invoice_number(profile_id);
        check_contact(data, true, QStringLiteral("An invoice"));
        s.insert(invoice);
        insert_invoice_items(s, invoice.id, items);
        return invoice.id;
    });
    return *get_invoice(id);
}

Invoice update_invoice(qint64 invoice_id, const QVariantMap& data, const ItemMaps& items)
{
    const Totals totals = calc_totals(items);
    const QDate today = platform::clock::today();
    db_session([&](Session& s) {
        auto invoice = s.get<Invoice>(invoice_id);
        if (!invoice)
            throw NotFoundError(i18n::_("fin_invoice_not_found", {{"nr", invoice_id}}));
        check_contact(data, false, QStringLiteral("An invoice"));
        const bool gross_changed = cents(invoice->amount_gross.value_or(0.0)) != cents(totals.gross);
        orm::apply_fields(*invoice, data, INVOICE_UPDATE_KEYS);
        invoice->amount_net = totals.net;
        invoice->amount_tax = totals.tax;
        invoice->amount_gross = totals.gross;
        invoice->tax_rate = totals.tax_rate;
        restatus_after_edit(s, *invoice, gross_changed, today);
        s.update(*invoice);
        s.exec(QStringLiteral("DELETE FROM invoice_items WHERE invoice_id = ?"), {invoice_id});
        insert_invoice_items(s, invoice_id, items);
    });
    return *get_invoice(invoice_id);
}

void set_invoice_status(qint64 invoice_id, InvoiceStatus status)
{
    db_session([&](Session& s) {
        auto invoice = s.get<Invoice>(invoice_id);
        if (!invoice)
            return;
        invoice->status = status;
        if (status == InvoiceStatus::PAID)
            invoice->paid_date = platform::clock::today();
        s.update(*invoice);
    });
}

void soft_delete_invoice(qint64 invoice_id) { record_rules::soft_delete<Invoice>(invoice_id); }

// ---------------------------------------------------------------------------------------------
// Payments and dunning

Payment add_payment(qint64 invoice_id, double amount, const QDate& payment_date, const QString& method,
                    const QString& notes)
{
    record_rules::checked_amount(amount, i18n::_("common_field_payment"));
    return db_session([&](Session& s) {
        if (!s.get<Invoice>(invoice_id))
            throw NotFoundError(i18n::_("fin_invoice_not_found", {{"nr", invoice_id}}));
        Payment payment;
        payment.invoice_id = invoice_id;
        payment.date = payment_date;
        payment.amount = amount;
        payment.method = method;
        payment.notes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
        s.insert(payment);
        recalc_status(s, invoice_id);
        return payment;
    });
}

void delete_payment(qint64 payment_id)
{
    db_session([&](Session& s) {
        auto payment = s.get<Payment>(payment_id);
        if (!payment)
            return;
        s.remove<Payment>(payment_id);
        recalc_status(s, payment->invoice_id);
    });
}

double dunning_fee(qint64 level)
{
    if (level <= 1)
        return 0.0;
    if (level == 2)
        return 5.0;
    return 15.0;
}

Dunning create_dunning(qint64 invoice_id)
{
    return db_session([&](Session& s) {
        if (!s.get<Invoice>(invoice_id))
            throw NotFoundError(i18n::_("fin_invoice_not_found", {{"nr", invoice_id}}));
        const qint64 existing =
            s.scalar(QStringLiteral("SELECT count(*) FROM dunning WHERE invoice_id = ?"), {invoice_id}).toLongLong();
        Dunning record;
        record.invoice_id = invoice_id;
        record.level = existing + 1;
        record.fee = dunning_fee(record.level);
        record.date = platform::clock::today();
        s.insert(record);
        return record;
    });
}

// ---------------------------------------------------------------------------------------------
// Next actions

void set_invoice_next_action(qint64 invoice_id, const std::optional<QString>& text, std::optional<QDate> action_date)
{
    next_action_controller::set_on_record<Invoice>(invoice_id, text, action_date);
}

void complete_invoice_next_action(qint64 invoice_id)
{
    next_action_controller::complete_on_record<Invoice>(QStringLiteral("invoice"), invoice_id,
                                                        &profile_of_contact<Invoice>);
}

void set_offer_next_action(qint64 offer_id, const std::optional<QString>& text, std::optional<QDate> action_date)
{
    next_action_controller::set_on_record<Offer>(offer_id, text, action_date);
}

void complete_offer_next_action(qint64 offer_id)
{
    next_action_controller::complete_on_record<Offer>(QStringLiteral("offer"), offer_id, &profile_of_contact<Offer>);
}

std::vector<Invoice> get_invoices_needing_action(qint64 profile_id)
{
    return db_session([&](Session& s) {
        auto invoices = s.select<Invoice>(
            profile_scope(QStringLiteral("invoices")) +
                QStringLiteral(" AND invoices.next_action IS NOT NULL AND invoices.next_action != ''"
                               " AND invoices.status NOT IN (?, ?) ORDER BY invoices.id"),
            {profile_id, orm::enum_name(InvoiceStatus::PAID), orm::enum_name(InvoiceStatus::CANCELLED)});
        load_contacts(s, invoices);
        return invoices;
    });
}

std::vector<Offer> get_offers_needing_action(qint64 profile_id)
{
    return db_session([&](Session& s) {
        auto offers =
            s.select<Offer>(profile_scope(QStringLiteral("offers")) +
                                QStringLiteral(" AND offers.next_action IS NOT NULL AND offers.next_action != ''"
                                               " AND offers.status IN (?, ?) ORDER BY offers.id"),
                            {profile_id, orm::enum_name(OfferStatus::DRAFT), orm::enum_name(OfferStatus::SENT)});
        load_contacts(s, offers);
        return offers;
    });
}

// ---------------------------------------------------------------------------------------------
// Finance figures

namespace {

/// The profile's live invoices of `index` that hold `condition`, with `columns`, in id order:
/// sums over them add in the order the figures always added (over every invoice in id order,
/// the others counting nothing), so their last digits do not depend on the plan the database
/// picks. Each index is a partial one that holds only the invoices its figure can count; it is
/// named, since without statistics the planner would go through every contact's invoices.
QString invoices_in_id_order(const QString& columns, const QString& index, const QString& condition)
{
    return QStringLiteral("(SELECT %1 FROM invoices INDEXED BY %2 ").arg(columns, index) +
           indexed_profile_scope(QStringLiteral("invoices")) + QStringLiteral(" AND ") + condition +
           QStringLiteral(" ORDER BY invoices.id)");
}

QString month_first(int year, int month) { return orm::date_text(QDate(year, month, 1)); }
QString month_last(int year, int month) { return orm::date_text(QDate(year, month, QDate(year, month, 1).daysInMonth())); }

/// The sum of the gross of the profile's paid invoices whose `date_column` lies in [first, last],
/// read from `index`, which holds the paid invoices by that date.
double paid_between(Session& s, qint64 profile_id, const QString& index, const QString& date_column,
                    const QString& first, const QString& last)
{
    const QString paid = invoices_in_id_order(
        QStringLiteral("invoices.amount_gross"), index,
        models::indexed::PAID_INVOICES + QStringLiteral(" AND invoices.%1 >= ? AND invoices.%1 <= ?").arg(date_column));
    return s.scalar(QStringLiteral("SELECT total(amount_gross) FROM ") + paid, {profile_id, first, last}).toDouble();
}

} // namespace

std::array<double, 12> get_revenue_by_month(qint64 profile_id, int year)
{
    std::array<double, 12> months{};
    if (year < 1 || year > 9999)
        return months;
    // One sum per month over its paid and partly paid invoices, each read from the listing index
    // by its dates and added in id order: twelve short ranges instead of every invoice of the
    // year compared with every month's bounds.
    const QString month_invoices = invoices_in_id_order(
        QStringLiteral("invoices.amount_gross"), QStringLiteral("ix_invoices_listing"),
        models::indexed::LIVE_INVOICES +
            QStringLiteral(" AND invoices.status IN (?, ?) AND invoices.date >= ? AND invoices.date <= ?"));
    QStringList sums;
    QVariantList params;
    for (int month = 1; month <= 12; ++month) {
        sums << QStringLiteral("(SELECT total(amount_gross) FROM %1)").arg(month_invoices);
        params << profile_id << orm::enum_name(InvoiceStatus::PAID) << orm::enum_name(InvoiceStatus::PARTIAL)
               << month_first(year, month) << month_last(year, month);
    }
    const auto rows = db_session(
        [&](Session& s) { return s.rows(QStringLiteral("SELECT ") + sums.join(QStringLiteral(", ")), params); });
    for (int month = 0; month < 12; ++month)
        months[std::size_t(month)] = rows.front()[month].toDouble();
    return months;
}

FinanceKpis get_finance_kpis(qint64 profile_id, bool whole_overdue_list)
{
    const QDate today = platform::clock::today();
    const QString sent = orm::enum_name(InvoiceStatus::SENT);
    const QString partial = orm::enum_name(InvoiceStatus::PARTIAL);
    const QString overdue = orm::enum_name(InvoiceStatus::OVERDUE);
    return db_session([&](Session& s) {
        FinanceKpis kpis;
        kpis.ytd_revenue = paid_between(s, profile_id, QStringLiteral("ix_invoices_paid"), QStringLiteral("date"),
                                        month_first(today.year(), 1), month_last(today.year(), 12));
        kpis.paid_month =
            paid_between(s, profile_id, QStringLiteral("ix_invoices_paid_on"), QStringLiteral("paid_date"),
                         month_first(today.year(), today.month()), month_last(today.year(), today.month()));
        const QString open = invoices_in_id_order(QStringLiteral("invoices.id, invoices.status, invoices.amount_gross"),
                                                  QStringLiteral("ix_invoices_open"), models::indexed::OPEN_INVOICES);
        const auto sums = s.rows(
            // What is still owed: gross minus payments, to the cent, never below zero.
            QStringLiteral("SELECT total(CASE WHEN status IN (?, ?, ?) THEN max(0.0, round(coalesce(amount_gross, 0.0)"
                           " - (SELECT total(amount) FROM payments WHERE payments.invoice_id = inv.id), 2)) END),"
                           " count(CASE WHEN status = ? THEN 1 END) FROM ") +
                open + QStringLiteral(" AS inv"),
            {sent, partial, overdue, overdue, profile_id});
        kpis.open_total = sums.front()[0].toDouble();
        kpis.overdue_count = int(sums.front()[1].toLongLong());
        const QString past_due = QStringLiteral(" AND invoices.status IN (?, ?, ?) AND invoices.due_date IS NOT NULL"
                                                " AND invoices.due_date < ? ORDER BY invoices.id");
        const QVariantList params{profile_id, sent, partial, overdue, orm::date_text(today)};
        // From the index of the open invoices, which holds every one of them by due date.
        s.for_each_row(QStringLiteral("SELECT invoices.id, COALESCE(invoices.amount_gross, 0) FROM invoices"
                                      " INDEXED BY ix_invoices_open ") +
                           indexed_profile_scope(QStringLiteral("invoices")) + QStringLiteral(" AND ") +
                           models::indexed::OPEN_INVOICES + past_due,
                       params, [&](sqlite3_stmt* row) {
                           const double gross = orm::detail::real_from_stmt(row, 1);
                           if (kpis.overdue_ids.empty() || gross > kpis.overdue_highest)
                               kpis.overdue_highest = gross;
                           if (kpis.overdue_ids.empty() || gross < kpis.overdue_lowest)
                               kpis.overdue_lowest = gross;
                           kpis.overdue_ids.push_back(orm::detail::int_from_stmt(row, 0));
                       });
        if (whole_overdue_list) {
            kpis.overdue_list = s.select<Invoice>(profile_scope(QStringLiteral("invoices")) + past_due, params);
            load_contacts(s, kpis.overdue_list);
            load_payments(s, kpis.overdue_list);
        }
        return kpis;
    });
}

std::vector<OverdueLine> get_overdue_lines(const std::vector<qint64>& ids)
{
    if (ids.empty())
        return {};
    return db_session([&](Session& s) {
        std::vector<OverdueLine> lines;
        lines.reserve(ids.size());
        s.for_each_row(
            QStringLiteral("SELECT invoices.id, invoices.invoice_number, contacts.name, invoices.amount_gross,"
                           " invoices.due_date FROM invoices LEFT JOIN contacts ON contacts.id = invoices.contact_id"
                           " WHERE invoices.id IN (%1)")
                .arg(orm::id_list(ids)),
            {}, [&](sqlite3_stmt* row) {
                lines.push_back({orm::SqlTraits<qint64>::from_stmt(row, 0), orm::SqlTraits<QString>::from_stmt(row, 1),
                                 orm::SqlTraits<QString>::from_stmt(row, 2),
                                 orm::SqlTraits<std::optional<double>>::from_stmt(row, 3),
                                 orm::SqlTraits<std::optional<QDate>>::from_stmt(row, 4)});
            });
        return lines;
    });
}

} // namespace finance_controller
