/*
 * Keeps one map per document kind from each invoice or offer status to its label key and colour.
 * From these maps it derives the translated label and colour of one status and the translated
 * labels of all statuses. Each map is a function-local static, built on its first call and shared
 * by every later caller.
 */
#include "ui/finance/status_meta.h"

#include "formatting.h"
#include "i18n.h"

using models::InvoiceStatus;
using models::OfferStatus;

namespace ui::finance {

const std::map<InvoiceStatus, StatusMeta>& INVOICE_STATUS_META()
{
    static const std::map<InvoiceStatus, StatusMeta> meta{
        {InvoiceStatus::DRAFT, {"fin_status_draft", QStringLiteral("#9e9e9e")}},
        {InvoiceStatus::SENT, {"fin_status_sent", QStringLiteral("#1976d2")}},
        {InvoiceStatus::PARTIAL, {"fin_status_partial", QStringLiteral("#f57f17")}},
        {InvoiceStatus::PAID, {"fin_status_paid", QStringLiteral("#2e7d32")}},
        {InvoiceStatus::OVERDUE, {"fin_status_overdue", QStringLiteral("#c62828")}},
        {InvoiceStatus::CANCELLED, {"fin_status_cancelled", QStringLiteral("#757575")}}};
    return meta;
}

const std::map<OfferStatus, StatusMeta>& OFFER_STATUS_META()
{
    static const std::map<OfferStatus, StatusMeta> meta{
        {OfferStatus::DRAFT, {"fin_status_draft", QStringLiteral("#9e9e9e")}},
        {OfferStatus::SENT, {"fin_status_sent", QStringLiteral("#1976d2")}},
        {OfferStatus::ACCEPTED, {"fin_status_accepted", QStringLiteral("#2e7d32")}},
        {OfferStatus::REJECTED, {"fin_status_rejected", QStringLiteral("#c62828")}},
        {OfferStatus::EXPIRED, {"fin_status_expired", QStringLiteral("#757575")}}};
    return meta;
}

std::pair<QString, QString> invoice_status_shown(std::optional<InvoiceStatus> status)
{
    // A missing status is shown as a draft. at() throws for a status that has no entry, so every
    // status value needs one in the map above.
    const StatusMeta& m = INVOICE_STATUS_META().at(status.value_or(InvoiceStatus::DRAFT));
    return {i18n::_(m.label_key), m.color};
}

std::pair<QString, QString> offer_status_shown(std::optional<OfferStatus> status)
{
    const StatusMeta& m = OFFER_STATUS_META().at(status.value_or(OfferStatus::DRAFT));
    return {i18n::_(m.label_key), m.color};
}

namespace {

// A std::map is walked in key order, so the labels come out in ascending enum order.
template <class Status> QStringList labels_of(const std::map<Status, StatusMeta>& meta)
{
    QStringList labels;
    for (const auto& entry : meta)
        labels << i18n::_(entry.second.label_key);
    return labels;
}

} // namespace

QStringList invoice_status_labels()
{
    return labels_of(INVOICE_STATUS_META());
}
QStringList offer_status_labels()
{
    return labels_of(OFFER_STATUS_META());
}

// A missing amount is formatted as 0, with two decimals.
QString _fmt(std::optional<double> amount) { return formatting::fmt_money(amount.value_or(0.0), 2); }

} // namespace ui::finance
