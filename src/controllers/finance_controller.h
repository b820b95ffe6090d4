#pragma once

// Offers and invoices: document numbers drawn from the profile's counters, creation and update
// with their line items, invoice totals, overdue marking, status changes, payments, dunning,
// soft delete of invoices and their next actions; and the read-only figures of the finance
// dashboard. Offers and invoices belong to a profile through their contact.
//
// Every operation opens its own units of work, lets errors rise and returns detached snapshots
// with the relations named at each function already loaded.

#include "database/models.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>
#include <vector>

namespace finance_controller {

/// One line item as the invoice and offer dialogs send it: `description`, `quantity`,
/// `unit_price`, `tax_rate` (per cent). A missing key takes its default (empty text, 1, 0,
/// 19.0); a present key is used as given, so a rate of 0 stays 0.
using ItemMap = QVariantMap;
using ItemMaps = QList<QVariantMap>;

/// The payment method stored when the caller names none.
inline const QString DEFAULT_PAYMENT_METHOD = QStringLiteral("Überweisung");

/// Dunning levels the invoice detail allows; create_dunning itself does not limit the level.
inline constexpr int MAX_DUNNING_LEVEL = 3;

/// `value` rounded to the nearest hundredth of its exact binary value, exact ties to the even
/// hundredth (0.125 -> 0.12, 0.375 -> 0.38, 2.675 -> 2.67).
double round_cents(double value);

/// The stored amounts of an invoice computed from its item maps.
struct Totals {
    double net = 0.0;       ///< sum of quantity x price, rounded to cents
    double tax = 0.0;       ///< gross - net (the difference of the two rounded sums)
    double gross = 0.0;     ///< sum of quantity x price x (1 + rate/100), each item at its rate, rounded
    double tax_rate = 19.0; ///< the rate of the first item as given, 19.0 without items
};

/// Totals of `items`. Throws platform::ValueError when a quantity, price or rate is not a number.
Totals calc_totals(const ItemMaps& items);

// ---------------------------------------------------------------------------------------------
// Document numbers

/// Draws the next invoice number of the profile ("RE-2025-007": prefix or "RE", the current
/// local year, the counter padded to three digits) and advances the counter, in a unit of work
/// of its own that commits before it returns. Throws platform::NotFoundError for a missing profile.
QString next_invoice_number(qint64 profile_id);

/// As next_invoice_number() for offers (prefix or "ANG", the offer counter).
QString next_offer_number(qint64 profile_id);

/// The widest cells a document list shows: the longest number of the listed documents and their
/// highest and lowest gross amount (0 when none is stored, and for offers, which store none).
struct ListingExtremes {
    QString longest_number;
    double highest = 0.0;
    double lowest = 0.0;
};
/// The ids a document list shows, in its order, with the widest cells among them.
struct DocumentListing {
    std::vector<qint64> ids;
    ListingExtremes extremes;
};

// ---------------------------------------------------------------------------------------------
// Offers (relations loaded: contact, items ordered by position, gig)

/// The profile's offers that are not soft-deleted, newest date first. `status_filter` is "all"
/// or an offer status (lower-case value or upper-case name); anything else, a null text
/// included, throws platform::ValueError.
std::vector<models::Offer> get_all_offers(qint64 profile_id, const QString& status_filter = QStringLiteral("all"));

/// The ids of the offers get_all_offers(profile_id, status_filter) lists, in its order; with
/// `due_only`, of those alone whose next-action date is set and not later than today. One
/// statement, so that a list reads the rows it shows by get_offers_by_ids().
std::vector<qint64> get_offer_ids(qint64 profile_id, const QString& status_filter = QStringLiteral("all"),
                                  bool due_only = false);
/// The offers get_offer_ids() lists with the widest cells among them, in the same statement.
DocumentListing get_offer_listing(qint64 profile_id, const QString& status_filter = QStringLiteral("all"),
                                  bool due_only = false);
/// The offers of these ids (soft-deleted ones too) in the order of the ids, missing ones left
/// out; `contact` loaded alone.
std::vector<models::Offer> get_offers_by_ids(const std::vector<qint64>& ids);

/// The offer with this id (soft-deleted ones too), or std::nullopt.
std::optional<models::Offer> get_offer(qint64 offer_id);

/// Creates a draft offer from the header map (`contact_id` required, `gig_id`, `date` (today
/// when missing), `valid_until`, `notes`) and its items at positions 0..n-1. The number is
/// drawn and committed first: a failure afterwards leaves a gap in the sequence.
models::Offer create_offer(qint64 profile_id, const QVariantMap& data, const ItemMaps& items);

/// Writes the present keys of `date`, `valid_until`, `contact_id`, `gig_id`, `status`, `notes`
/// (a present null clears) and replaces the items. Throws platform::NotFoundError for a missing id.
models::Offer update_offer(qint64 offer_id, const QVariantMap& data, const ItemMaps& items);

/// Sets the status; nothing for a missing id.
void set_offer_status(qint64 offer_id, models::OfferStatus status);

// ---------------------------------------------------------------------------------------------
// Invoices (relations loaded: contact, items ordered by position, payments, dunning_records, gig)

/// The profile's invoices that are not soft-deleted, newest date first. The status filter
/// ("all", or a status value or name; anything else throws platform::ValueError) applies
/// first; then every sent or partly paid invoice whose due date lies before today is stored as
/// overdue in the same unit of work, and the returned snapshots show that status.
std::vector<models::Invoice> get_all_invoices(qint64 profile_id, const QString& status_filter = QStringLiteral("all"));
/// The ids of the invoices get_all_invoices(profile_id, status_filter) lists, in its order; with
/// `due_only`, of those alone whose next-action date is set and not later than today. The
/// overdue marking of get_all_invoices() runs over the listed invoices (of the status filter,
/// whatever `due_only`) in the same unit of work, after their ids are read. Two statements.
std::vector<qint64> get_invoice_ids(qint64 profile_id, const QString& status_filter = QStringLiteral("all"),
                                    bool due_only = false);
/// The invoices get_invoice_ids() lists with the widest cells among them, read by the same
/// statement as the ids (the overdue marking after it).
DocumentListing get_invoice_listing(qint64 profile_id, const QString& status_filter = QStringLiteral("all"),
                                    bool due_only = false);
/// The invoices of these ids (soft-deleted ones too) in the order of the ids, missing ones left
/// out; `contact` loaded alone, no overdue marking.
std::vector<models::Invoice> get_invoices_by_ids(const std::vector<qint64>& ids);
/// The global search's invoice source: first the overdue marking of every listed invoice of the
/// profile (as get_all_invoices() does, one statement), then the live invoices whose number or
/// contact name contains `query`, both lower-cased over the whole of Unicode, newest first, at
/// most `limit`, with the relations of get_all_invoices().
std::vector<models::Invoice> search_invoices(qint64 profile_id, const QString& query, int limit = 5);

/// The invoice with this id (soft-deleted ones too) after the overdue marking, or std::nullopt.
std::optional<models::Invoice> get_invoice(qint64 invoice_id);

/// Creates a draft invoice: totals from the items (computed before the number is drawn),
/// `due_date` from the map or today + 14 days, `date` from the map or today, `contact_id`
/// (required), `gig_id`, `notes`; items at positions 0..n-1. The number is drawn and committed
/// at the start of the inserting unit of work, so a failed insert leaves the counter advanced.
models::Invoice create_invoice(qint64 profile_id, const QVariantMap& data, const ItemMaps& items);

/// Recomputes the totals, writes the present keys of `date`, `due_date`, `contact_id`,
/// `gig_id`, `notes` (a present null clears) and replaces the items. Number and status stay.
/// Throws platform::NotFoundError for a missing id.
models::Invoice update_invoice(qint64 invoice_id, const QVariantMap& data, const ItemMaps& items);

/// Sets any status; paid also sets `paid_date` to today, every time. Nothing for a missing id.
void set_invoice_status(qint64 invoice_id, models::InvoiceStatus status);

/// Marks the invoice deleted (items, payments and dunning records stay). Nothing for a missing id.
void soft_delete_invoice(qint64 invoice_id);

// ---------------------------------------------------------------------------------------------
// Payments and dunning

/// Records a payment (empty notes stored as none) and sets the invoice's status from the sum of
/// its payments, compared in whole cents: nothing paid -> sent, at least the gross -> paid with
/// today's paid date, else partial; cancelled invoices keep their status. Throws
/// platform::NotFoundError for a missing invoice; nothing is written then.
models::Payment add_payment(qint64 invoice_id, double amount, const QDate& payment_date,
                            const QString& method = DEFAULT_PAYMENT_METHOD, const QString& notes = QString());

/// Deletes a payment for good and sets the invoice's status again. Nothing for a missing id.
void delete_payment(qint64 payment_id);

/// Adds the next dunning record (level = existing records + 1, dated today; fee 0.00, 5.00,
/// then 15.00 from level 3 on). The invoice's status and amounts stay. Throws
/// platform::NotFoundError for a missing invoice; nothing is written then.
models::Dunning create_dunning(qint64 invoice_id);

/// The fee of a dunning level.
double dunning_fee(qint64 level);

// ---------------------------------------------------------------------------------------------
// Next actions

/// Sets (empty or no text: clears text and date) the invoice's next action; nothing for a missing id.
void set_invoice_next_action(qint64 invoice_id, const std::optional<QString>& text,
                             std::optional<QDate> action_date = std::nullopt);
/// Logs the open next action as done (profile of the invoice's contact) and clears it.
void complete_invoice_next_action(qint64 invoice_id);
void set_offer_next_action(qint64 offer_id, const std::optional<QString>& text,
                           std::optional<QDate> action_date = std::nullopt);
void complete_offer_next_action(qint64 offer_id);

/// The profile's invoices, not soft-deleted, with next-action text, neither paid nor cancelled;
/// `contact` loaded, in no defined order.
std::vector<models::Invoice> get_invoices_needing_action(qint64 profile_id);

/// The profile's offers, not soft-deleted, with next-action text, in draft or sent; `contact`
/// loaded, in no defined order.
std::vector<models::Offer> get_offers_needing_action(qint64 profile_id);

// ---------------------------------------------------------------------------------------------
// Finance figures (read only: nothing is marked overdue here)

/// For each month of `year` (January first) the gross sum of the profile's paid or partly paid
/// invoices, not soft-deleted, dated in that month; 0.0 for a month without any.
std::array<double, 12> get_revenue_by_month(qint64 profile_id, int year);

/// The key figures of the finance dashboard.
struct FinanceKpis {
    double ytd_revenue = 0.0; ///< gross of paid invoices dated in the current year
    double open_total = 0.0;  ///< still owed on sent, partial and overdue invoices: gross minus payments, never below 0
    double paid_month = 0.0;  ///< gross of paid invoices whose paid date lies in the current month
    int overdue_count = 0;    ///< invoices stored as overdue
    /// The ids of the sent, partial or overdue invoices due before today, by id.
    std::vector<qint64> overdue_ids;
    /// The highest and the lowest gross among them (a missing one counted as 0; 0 when there are
    /// none): the widest amounts a list of them shows.
    double overdue_highest = 0.0, overdue_lowest = 0.0;
    /// Those invoices whole, with `contact` and `payments` loaded; empty unless asked for.
    std::vector<models::Invoice> overdue_list;
};

/// The key figures over the profile's invoices that are not soft-deleted; "today" is the local
/// date. With `whole_overdue_list` false, the overdue invoices are given by their ids alone.
FinanceKpis get_finance_kpis(qint64 profile_id, bool whole_overdue_list = true);

/// What the list of overdue invoices shows of one.
struct OverdueLine {
    qint64 id = 0;
    QString invoice_number;
    QString contact_name; ///< empty when the invoice's contact is gone
    std::optional<double> amount_gross;
    std::optional<QDate> due_date;
};

/// The lines of the invoices of these ids (gone ones left out, in no set order): the few columns
/// the overdue list shows, without reading the invoices and their contacts whole.
std::vector<OverdueLine> get_overdue_lines(const std::vector<qint64>& ids);

} // namespace finance_controller
