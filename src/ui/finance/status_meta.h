#pragma once

// The label and colour of every invoice and offer status, shown by the finance lists and
// details, and the money form of the finance panels.

#include "database/models.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace ui::finance {

struct StatusMeta {
    const char* label_key;
    QString color;
};

/// Label key and colour of each invoice status (labels are translated when shown).
const std::map<models::InvoiceStatus, StatusMeta>& INVOICE_STATUS_META();
/// Label key and colour of each offer status.
const std::map<models::OfferStatus, StatusMeta>& OFFER_STATUS_META();

/// The translated label and the colour of a status (a draft's for none).
std::pair<QString, QString> invoice_status_shown(std::optional<models::InvoiceStatus> status);
std::pair<QString, QString> offer_status_shown(std::optional<models::OfferStatus> status);

/// The translated labels of every invoice status, of every offer status.
QStringList invoice_status_labels();
QStringList offer_status_labels();

/// An amount with two decimals and the currency text; none counts as 0.
QString _fmt(std::optional<double> amount);

} // namespace ui::finance
