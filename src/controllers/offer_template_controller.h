#pragma once

// Offer letters in the template language: a seeded default letter, the list, creation, editing and
// deletion, and the values an offer, its items and the profile give such a letter.

#include "database/models.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace offer_template_controller {

/// The text of the seeded template and of every template the user creates anew.
const QString& DEFAULT_OFFER_TEMPLATE();
/// The name of the seeded template.
const QString& DEFAULT_OFFER_TEMPLATE_NAME();

/// Every offer template, ordered by name.
std::vector<models::OfferTemplate> get_all_templates();
std::optional<models::OfferTemplate> get_template(qint64 template_id);
/// A new template; a new default clears the mark on the others first.
models::OfferTemplate create_template(const QString& name, const QString& content, bool is_default = false);
/// Replaces name and text; no value when the template does not exist.
std::optional<models::OfferTemplate> update_template(qint64 template_id, const QString& name, const QString& content);
/// Deletes for good; nothing for a missing id.
void delete_template(qint64 template_id);
/// Seeds the default letter when there is no template.
void ensure_default_template();

/// The 22 named values of an offer (its `items`, `contact` and `gig` loaded) and the profile.
QVariantMap build_context(const models::Offer& offer, const std::optional<models::Profile>& profile);
/// Renders a template text with a value map.
QString render_template(const QString& template_content, const QVariantMap& context);

} // namespace offer_template_controller
