#pragma once

// The business profile and the key/value settings store, and the currency text that every
// money amount carries. Settings are global (not per profile); a key without a row reads as the
// default its reader passes. The SMTP password alone lives in the platform's credential store.

#include "database/models.h"
#include "platform/errors.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace settings_controller {

/// The settings key of the SMTP password, the one secret of the settings.
inline const QString SMTP_PASSWORD_KEY = QStringLiteral("smtp_password");

/// The password could not be stored because no credential store answered; it was stored
/// nowhere else. message() is the text the e-mail settings show; detail() the store's reason.
class CredentialStoreError : public platform::ValueError {
  public:
    CredentialStoreError(const QString& message, const QString& detail);
    const QString& detail() const { return _detail; }

  private:
    QString _detail;
};

/// The profile with this id, detached (soft-deleted ones too); std::nullopt when none has it.
std::optional<models::Profile> get_profile(qint64 profile_id);

/// Updates the profile from the keys present in `data`, in one unit of work, and returns a fresh
/// snapshot. Texts are trimmed, an empty text or null clears the field; counters take whole
/// numbers and ignore values that are none; coordinates are stored as given. `logo_path` and
/// `is_default` are never changed here, other keys are ignored.
/// Throws platform::NotFoundError when no profile has the id, storage errors as they come.
models::Profile save_profile(qint64 profile_id, const QVariantMap& data);

/// The stored text of `key`, or `fallback` when no row holds the key. For the SMTP password:
/// the credential store's value, else a row an earlier version left, else `fallback`.
QString get_setting(const QString& key, const QString& fallback = QString());

/// Stores `value` under `key` (one row per key). The SMTP password goes to the credential store
/// and any row of its key is removed; throws CredentialStoreError when no store took it (nothing
/// is then changed). Storage errors pass on.
void set_setting(const QString& key, const QString& value);

/// Fills the currency cache from the setting `currency`: trimmed, "EUR" when empty or when it
/// cannot be read. Never throws.
void load_currency();

/// Makes the trimmed `value` ("EUR" when empty) the currency at once and stores it; a storage
/// error is ignored and the cache keeps the new text.
void set_currency(const QString& value);

/// The cached currency text; "EUR" until loaded.
QString get_currency();

} // namespace settings_controller
