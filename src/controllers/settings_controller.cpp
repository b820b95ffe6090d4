#include "controllers/settings_controller.h"

#include "config.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/credential_store.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace settings_controller {

using models::Profile;
using models::Setting;

namespace {

const QString DEFAULT_CURRENCY = QStringLiteral("EUR");

std::mutex currency_mutex;
QString& currency_cache()
{
    static QString currency = DEFAULT_CURRENCY;
    return currency;
}

/// Whether a present field-map value means "no value".
bool is_none(const QVariant& value)
{
    return orm::is_no_value(value);
}

/// The profile's text fields other than `name`, the one that may not be null.
const std::vector<std::pair<QString, std::optional<QString> Profile::*>>& optional_text_fields()
{
    static const std::vector<std::pair<QString, std::optional<QString> Profile::*>> fields{
        {QStringLiteral("company"), &Profile::company},
        {QStringLiteral("address"), &Profile::address},
        {QStringLiteral("city"), &Profile::city},
        {QStringLiteral("postal_code"), &Profile::postal_code},
        {QStringLiteral("country"), &Profile::country},
        {QStringLiteral("email"), &Profile::email},
        {QStringLiteral("phone"), &Profile::phone},
        {QStringLiteral("website"), &Profile::website},
        {QStringLiteral("tax_id"), &Profile::tax_id},
        {QStringLiteral("tax_number"), &Profile::tax_number},
        {QStringLiteral("bank_iban"), &Profile::bank_iban},
        {QStringLiteral("bank_bic"), &Profile::bank_bic},
        {QStringLiteral("bank_name"), &Profile::bank_name},
        {QStringLiteral("invoice_prefix"), &Profile::invoice_prefix},
        {QStringLiteral("offer_prefix"), &Profile::offer_prefix},
    };
    return fields;
}

/// The stored form of a text field's value: null for none or the empty text, else trimmed
/// (blanks alone thus become the empty text, which is not null).
std::optional<QString> profile_text(const QVariant& value)
{
    if (is_none(value))
        return std::nullopt;
    const QString text = orm::detail::text_from_field(value);
    if (text.isEmpty())
        return std::nullopt;
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString(QLatin1String("")) : trimmed;
}

/// A counter value as a whole number: decimal text or a number (a fraction is cut off); a
/// number beyond the 64-bit range reads as the nearest end of it. std::nullopt for anything
/// else.
std::optional<qint64> whole_number(const QVariant& value)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    if (is_none(value))
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d))
            return std::nullopt;
        if (std::fabs(d) >= 9.2e18)
            return d > 0 ? largest : smallest;
        return qint64(d);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong:
        return value.toULongLong() > quint64(largest) ? largest : qint64(value.toULongLong());
    default:
        break;
    }
    if (value.metaType().id() != QMetaType::QString && value.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return n;
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (digits.match(text).hasMatch())
        return text.startsWith(QLatin1Char('-')) ? smallest : largest;
    return std::nullopt;
}

/// Takes the counter under `key` when it reads as a whole number; one outside 1 to
/// MAX_DOCUMENT_COUNTER is refused (the next number drawn must not overflow), anything else
/// leaves the counter unchanged.
void set_counter(std::optional<qint64>& counter, const QVariantMap& data, const QString& key)
{
    const auto it = data.constFind(key);
    if (it == data.constEnd())
        return;
    const auto n = whole_number(it.value());
    if (!n)
        return;
    if (*n < 1 || *n > config::MAX_DOCUMENT_COUNTER)
        throw platform::ValueError(QStringLiteral("%1 must be a whole number from 1 to %2, not %3")
                                       .arg(key)
                                       .arg(config::MAX_DOCUMENT_COUNTER)
                                       .arg(it.value().toString()));
    counter = *n;
}

/// The row value of `key`, or std::nullopt when there is no row.
std::optional<QString> stored_setting(const QString& key)
{
    return database::db_session([&](database::Session& s) -> std::optional<QString> {
        auto found = s.select<Setting>(QStringLiteral("WHERE key = ?"), {key});
        if (found.empty())
            return std::nullopt;
        return found.front().value.value_or(QString());
    });
}

void remove_setting_row(const QString& key)
{
    database::db_session(
        [&](database::Session& s) { s.exec(QStringLiteral("DELETE FROM settings WHERE key = ?"), {key}); });
}

void set_password(const QString& value)
{
    if (value.isEmpty()) {
        // Clearing needs no secure place: drop every copy. With no store reachable there is
        // nothing of ours to remove there, so that is no reason to refuse the change.
        try {
            platform::credential_store::remove(config::APP_NAME, SMTP_PASSWORD_KEY);
        } catch (const platform::credential_store::Unavailable&) {
        }
        remove_setting_row(SMTP_PASSWORD_KEY);
        return;
    }
    try {
        platform::credential_store::write(config::APP_NAME, SMTP_PASSWORD_KEY, value);
    } catch (const platform::credential_store::Unavailable& e) {
        // Never fall back to the table: the old state stays as it was.
        throw CredentialStoreError(i18n::_("set_password_not_stored"), QString::fromUtf8(e.what()));
    }
    // Only once the store holds it: an older version's copy in the clear goes.
    remove_setting_row(SMTP_PASSWORD_KEY);
}

} // namespace

CredentialStoreError::CredentialStoreError(const QString& message, const QString& detail)
    : platform::ValueError(message), _detail(detail)
{
}

std::optional<Profile> get_profile(qint64 profile_id)
{
    return database::db_session([&](database::Session& s) { return s.get<Profile>(profile_id); });
}

Profile save_profile(qint64 profile_id, const QVariantMap& data)
{
    database::db_session([&](database::Session& s) {
        auto found = s.get<Profile>(profile_id);
        if (!found)
            throw platform::NotFoundError(i18n::_("set_profile_not_found", {{"nr", profile_id}}));
        Profile profile = std::move(*found);
        // A name of none is kept as null, which the table refuses: the save fails as a whole.
        if (auto it = data.constFind(QStringLiteral("name")); it != data.constEnd())
            profile.name = profile_text(it.value()).value_or(QString());
        for (const auto& [key, member] : optional_text_fields())
            if (auto it = data.constFind(key); it != data.constEnd())
                profile.*member = profile_text(it.value());

        set_counter(profile.next_invoice_nr, data, QStringLiteral("next_invoice_nr"));
        set_counter(profile.next_offer_nr, data, QStringLiteral("next_offer_nr"));

        orm::apply_fields(profile, data, {QStringLiteral("home_lat"), QStringLiteral("home_lon")});
        s.update(profile);
    });
    auto fresh = get_profile(profile_id);
    if (!fresh)
        throw platform::NotFoundError(i18n::_("set_profile_not_found", {{"nr", profile_id}}));
    return std::move(*fresh);
}

QString get_setting(const QString& key, const QString& fallback)
{
    if (key == SMTP_PASSWORD_KEY) {
        try {
            if (auto secret = platform::credential_store::read(config::APP_NAME, key))
                return *secret;
        } catch (const platform::credential_store::Unavailable&) {
            // No store to ask: a row an earlier version wrote is all there can be.
        }
    }
    return stored_setting(key).value_or(fallback);
}

void set_setting(const QString& key, const QString& value)
{
    if (key == SMTP_PASSWORD_KEY) {
        set_password(value);
        return;
    }
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                              "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
               {key, value});
    });
}

void load_currency()
{
    QString currency;
    try {
        currency = get_setting(QStringLiteral("currency"), DEFAULT_CURRENCY).trimmed();
    } catch (const std::exception&) {
        currency.clear();
    }
    if (currency.isEmpty())
        currency = DEFAULT_CURRENCY;
    const std::lock_guard lock(currency_mutex);
    currency_cache() = currency;
}

void set_currency(const QString& value)
{
    QString currency = value.trimmed();
    if (currency.isEmpty())
        currency = DEFAULT_CURRENCY;
    {
        const std::lock_guard lock(currency_mutex);
        currency_cache() = currency;
    }
    try {
        set_setting(QStringLiteral("currency"), currency);
    } catch (const std::exception&) {
        // The new text serves this run even when it could not be kept for the next one.
    }
}

QString get_currency()
{
    const std::lock_guard lock(currency_mutex);
    return currency_cache();
}

} // namespace settings_controller
