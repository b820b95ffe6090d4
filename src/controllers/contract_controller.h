#pragma once

// Performance agreements: the contract templates (a seeded default among them), the values a gig
// and the profile give a template, rendering, and the contracts with their statuses.

#include "database/models.h"

#include <QString>
#include <QVariantMap>

#include <map>
#include <optional>
#include <vector>

namespace contract_controller {

struct StatusMeta {
    QString label; ///< German in both languages
    QString color;
};
/// Label and colour of each contract status.
const std::map<models::ContractStatus, StatusMeta>& CONTRACT_STATUS_META();

/// The text of the seeded template and of every template the user creates anew.
const QString& DEFAULT_TEMPLATE();
/// The name of the seeded template.
const QString& DEFAULT_TEMPLATE_NAME();

/// Templates not soft-deleted, ordered by name.
std::vector<models::ContractTemplate> get_all_templates();
std::optional<models::ContractTemplate> get_template(qint64 template_id);
/// A new template; a new default clears the mark on the others first.
models::ContractTemplate create_template(const QString& name, const QString& content, bool is_default = false);
/// Replaces name and text; NotFoundError when the template does not exist.
models::ContractTemplate update_template(qint64 template_id, const QString& name, const QString& content);
/// Deletes for good; contracts made from it keep their text, their reference is emptied.
void delete_template(qint64 template_id);
/// Seeds the default template when the table holds no row at all.
void ensure_default_template();

/// The longest text a contract may have, in characters (UTF-16 units): ten times a long contract
/// of many pages. Its text is laid out in the views and printed; a template that renders more
/// is a mistake (a loop too many), not a contract.
inline constexpr qsizetype MAX_CONTRACT_CHARS = 1'000'000;

/// The 24 named values of a gig (its `contact` loaded or empty) and the profile.
QVariantMap build_context(const models::Gig& gig, const std::optional<models::Profile>& profile);
/// Renders a template text; template_engine::TemplateError (with the line) when it does not parse
/// or an operation of it fails; platform::ValueError in the user's language naming the line and
/// the limit when its text would grow beyond MAX_CONTRACT_CHARS (the rendering ends there).
QString render_template(const QString& template_content, const QVariantMap& context);

/// Contracts of the profile's gigs (soft-deleted gigs included), not deleted, newest first; `gig`
/// with its `contact`, and `template` loaded.
std::vector<models::Contract> get_all_contracts(qint64 profile_id);
/// The contract, soft-deleted ones too; relations as above.
std::optional<models::Contract> get_contract(qint64 contract_id);
/// A new draft of the gig with the rendered text; fails at the commit for a missing gig.
/// platform::ValueError in the user's language for a text longer than MAX_CONTRACT_CHARS.
models::Contract create_contract(qint64 gig_id, std::optional<qint64> template_id, const QString& rendered_content);
/// Replaces the text; nothing for a missing id. platform::ValueError in the user's language for
/// a text longer than MAX_CONTRACT_CHARS; the stored text stays.
void update_contract_content(qint64 contract_id, const QString& content);
/// Stores a new status (sent and signed stamp their date when the status changes) and, when
/// given, the path of the contract's PDF. Nothing for a missing id.
void set_contract_status(qint64 contract_id, models::ContractStatus status,
                         const std::optional<QString>& filepath = std::nullopt);
void soft_delete_contract(qint64 contract_id);

} // namespace contract_controller
