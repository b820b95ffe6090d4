/*
 * Manages performance agreements. Template calls pass through to template_store, with a built-in
 * German default text. build_context turns a gig and an optional profile into the values a
 * template reads, and render_template renders them under the MAX_CONTRACT_CHARS cap. Contract rows
 * are read and written inside db_session. The usual path is build_context, then render_template,
 * then create_contract with the resulting text. Reads attach the gig, its contact and the template
 * to each contract through load_relations.
 */
#include "controllers/contract_controller.h"

#include "config.h"
#include "controllers/record_rules.h"
#include "controllers/template_store.h"
#include "database/engine.h"
#include "i18n.h"
#include "formatting.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/number_text.h"
#include "platform/template_engine.h"

namespace contract_controller {

using database::db_session;
using database::Session;
using models::Contract;
using models::ContractStatus;
using models::ContractTemplate;
using record_rules::dmy;
using record_rules::place;
using record_rules::text;

namespace {

/// A contract's text is refused beyond MAX_CONTRACT_CHARS, however it was made.
void check_length(const QString& content)
{
    // size() counts UTF-16 units. The message shows the limit in millions: 1'000'000 / 1'000'000
    // gives n = 1.
    if (content.size() > MAX_CONTRACT_CHARS)
        throw platform::ValueError(i18n::_("contr_text_too_long", {{"n", MAX_CONTRACT_CHARS / 1'000'000}}));
}

void load_relations(Session& s, Contract& contract)
{
    // When the gig row is missing, contract.gig is left untouched and only the template is still
    // looked up.
    auto gig = s.get<models::Gig>(contract.gig_id);
    if (gig) {
        // The contact is set explicitly, to nullopt when contact_id is empty, so build_context can
        // read it without throwing.
        gig->contact = gig->contact_id ? s.get<models::Contact>(*gig->contact_id) : std::nullopt;
        contract.gig = std::move(*gig);
    }
    contract.template_ = contract.template_id ? s.get<ContractTemplate>(*contract.template_id) : std::nullopt;
}

} // namespace

const std::map<ContractStatus, StatusMeta>& CONTRACT_STATUS_META()
{
    // A function-local static is built once, on the first call, and the returned reference stays
    // valid for the rest of the program.
    static const std::map<ContractStatus, StatusMeta> meta{
        {ContractStatus::DRAFT, {QStringLiteral("Entwurf"), QStringLiteral("#9e9e9e")}},
        {ContractStatus::SENT, {QStringLiteral("Versendet"), QStringLiteral("#1976d2")}},
        {ContractStatus::SIGNED, {QStringLiteral("Unterzeichnet"), QStringLiteral("#2e7d32")}},
        {ContractStatus::ARCHIVED, {QStringLiteral("Archiviert"), QStringLiteral("#757575")}},
    };
    return meta;
}

const QString& DEFAULT_TEMPLATE_NAME()
{
    static const QString name = QStringLiteral("Standard-Auftrittsvereinbarung");
    return name;
}

const QString& DEFAULT_TEMPLATE()
{
    // The raw-string delimiter lets the text hold quotes and braces. fromUtf8 keeps umlauts and
    // the euro sign intact. The tax and travel conditions compare numbers, so they need the
    // numeric values build_context stores.
    static const QString content = QString::fromUtf8(
R"TPL(AUFTRITTSVEREINBARUNG

zwischen

{{ artist_name }}{% if artist_address %}
{{ artist_address }}{% endif %}{% if artist_city %}
{{ artist_city }}{% endif %}{% if artist_email %}
{{ artist_email }}{% endif %}

– nachfolgend „Künstler" –

und

{{ contact_name }}{% if contact_company %}
{{ contact_company }}{% endif %}{% if contact_address %}
{{ contact_address }}{% endif %}{% if contact_city %}
{{ contact_city }}{% endif %}

– nachfolgend „Veranstalter" –

§ 1  Gegenstand

Der Künstler verpflichtet sich, am {{ gig_date }} als DJ-Act aufzutreten.
Veranstaltungsort: {{ gig_location }}{% if gig_city %}, {{ gig_city }}{% endif %}
{% if gig_start_time %}Auftritt ab: {{ gig_start_time }} Uhr
{% endif %}

§ 2  Vergütung

Die Vergütung beträgt {{ fee_net }} € netto{% if tax_rate and tax_rate > 0 %} zzgl. {{ tax_rate }}% MwSt. (Brutto: {{ fee_gross }} €){% else %} (netto gem. Kleinunternehmerregelung){% endif %}.
{% if travel_km and travel_km > 0 %}Fahrtkosten: {{ travel_km }} km × {{ travel_rate }} €/km = {{ travel_total }} €
{% endif %}

§ 3  Zahlung

Die Vergütung ist spätestens bis zum {{ payment_due }} fällig. Die Zahlung erfolgt per Banküberweisung.

§ 4  Kündigung

Sagt der Veranstalter die Veranstaltung weniger als 14 Tage vorher ab, ist der Künstler berechtigt, 50% der vereinbarten Vergütung zu berechnen. Bei einer Absage weniger als 48 Stunden vor der Veranstaltung werden 100% fällig.

§ 5  Sonstiges

Es gilt deutsches Recht. Gerichtsstand ist der Wohnsitz des Künstlers.


Ort, Datum: _____________________________    Ort, Datum: _____________________________

Unterschrift Künstler: ___________________    Unterschrift Veranstalter: _______________

{{ artist_name }}                            {{ contact_name }}{% if contact_company %}
                                             {{ contact_company }}{% endif %}
)TPL");
    return content;
}

std::vector<ContractTemplate> get_all_templates() { return template_store::all<ContractTemplate>(true); }

std::optional<ContractTemplate> get_template(qint64 template_id) { return template_store::get<ContractTemplate>(template_id); }

ContractTemplate create_template(const QString& name, const QString& content, bool is_default)
{
    return template_store::create<ContractTemplate>(name, content, is_default);
}

ContractTemplate update_template(qint64 template_id, const QString& name, const QString& content)
{
    auto updated = template_store::update<ContractTemplate>(template_id, name, content);
    // template_store::update signals a missing row with an empty optional, which becomes
    // NotFoundError here.
    if (!updated)
        throw platform::NotFoundError(i18n::_("contr_template_not_found", {{"nr", template_id}}));
    return std::move(*updated);
}

void delete_template(qint64 template_id) { template_store::remove<ContractTemplate>(template_id); }

void ensure_default_template()
{
    template_store::ensure_default<ContractTemplate>(DEFAULT_TEMPLATE_NAME(), DEFAULT_TEMPLATE());
}

QVariantMap build_context(const models::Gig& gig, const std::optional<models::Profile>& profile)
{
    QVariantMap c;
    const models::Profile no_profile;
    // A default-constructed profile stands in when none is given, so every artist_* field reads
    // empty. artist_name is set only when a profile exists.
    const models::Profile& p = profile ? *profile : no_profile;
    c[QStringLiteral("artist_name")] = profile ? p.name : QString();
    c[QStringLiteral("artist_address")] = text(p.address);
    c[QStringLiteral("artist_city")] = place(p.postal_code, p.city);
    c[QStringLiteral("artist_email")] = text(p.email);
    c[QStringLiteral("artist_phone")] = text(p.phone);

    c[QStringLiteral("gig_title")] = gig.title;
    c[QStringLiteral("gig_date")] = dmy(gig.date);
    c[QStringLiteral("gig_location")] = text(gig.location_name);
    c[QStringLiteral("gig_city")] = text(gig.location_city);
    c[QStringLiteral("gig_start_time")] =
        gig.start_time ? gig.start_time->toString(QStringLiteral("HH:mm")) : QString();
    // A missing fee prints as 0 with two decimals instead of leaving the key out.
    c[QStringLiteral("fee_net")] = formatting::fmt_number(gig.fee_net.value_or(0.0), 2);
    c[QStringLiteral("fee_gross")] = formatting::fmt_number(gig.fee_gross.value_or(0.0), 2);
    // Numbers stay numbers so that the template prints them as it prints numbers ("19.0").
    c[QStringLiteral("tax_rate")] = gig.tax_rate ? QVariant(*gig.tax_rate) : QVariant(qint64(0));
    // A missing distance is stored as 0, so the template's "travel_km > 0" test drops the travel
    // line.
    c[QStringLiteral("travel_km")] = gig.travel_km ? QVariant(*gig.travel_km) : QVariant(qint64(0));
    const double rate = gig.travel_rate.value_or(config::DEFAULT_TRAVEL_RATE);
    c[QStringLiteral("travel_rate")] = rate;
    // The total is computed here, formatted with two decimals and given a decimal comma. For
    // example, 120 km at 0.30 gives "36.00", which becomes "36,00".
    c[QStringLiteral("travel_total")] =
        platform::fixed_float_text(gig.travel_km.value_or(0.0) * rate, 2).replace(QLatin1Char('.'), QLatin1Char(','));
    c[QStringLiteral("payment_due")] =
        gig.date.isValid() ? dmy(gig.date.addDays(config::DEFAULT_PAYMENT_DAYS)) : QString();
    c[QStringLiteral("today")] = dmy(platform::clock::today());

    const models::Contact no_contact;
    // A gig with a contact must come with it loaded (reading it throws otherwise).
    const bool has_contact = gig.contact_id && gig.contact.get().has_value();
    // The check on contact_id comes first, so the contact is read only for gigs that reference
    // one.
    const models::Contact& k = has_contact ? **gig.contact : no_contact;
    c[QStringLiteral("contact_name")] = has_contact ? k.name : QString();
    c[QStringLiteral("contact_company")] = text(k.company);
    c[QStringLiteral("contact_address")] = text(k.address);
    c[QStringLiteral("contact_city")] = place(k.postal_code, k.city);
    c[QStringLiteral("contact_email")] = text(k.email);
    c[QStringLiteral("contact_phone")] = text(k.phone);
    return c;
}

QString render_template(const QString& template_content, const QVariantMap& context)
{
    try {
        // The engine stops writing at the limit and throws. Its line number is passed into the
        // user-facing message.
        return template_engine::render(template_content, context, MAX_CONTRACT_CHARS);
    } catch (const template_engine::OutputLimitError& e) {
        throw platform::ValueError(
            i18n::_("contr_render_too_long", {{"nr", e.line()}, {"n", MAX_CONTRACT_CHARS / 1'000'000}}));
    }
}

std::vector<Contract> get_all_contracts(qint64 profile_id)
{
    return db_session([&](Session& s) {
        // Only the contract's own deleted_at filters rows, so contracts of soft-deleted gigs still
        // appear. The id breaks ties between equal created_at values.
        auto contracts = s.select<Contract>(
            QStringLiteral("JOIN gigs ON gigs.id = contracts.gig_id WHERE gigs.profile_id = ? AND contracts.deleted_at IS NULL"
                           " ORDER BY contracts.created_at DESC, contracts.id DESC"),
            {profile_id});
        // Each contract costs a separate gig, contact and template lookup.
        for (Contract& contract : contracts)
            load_relations(s, contract);
        return contracts;
    });
}

std::optional<Contract> get_contract(qint64 contract_id)
{
    return db_session([&](Session& s) {
        auto contract = s.get<Contract>(contract_id);
        if (contract)
            load_relations(s, *contract);
        return contract;
    });
}

Contract create_contract(qint64 gig_id, std::optional<qint64> template_id, const QString& rendered_content)
{
    // Checking before the session means an oversized text never opens a transaction.
    check_length(rendered_content);
    const qint64 id = db_session([&](Session& s) {
        Contract contract;
        contract.gig_id = gig_id;
        contract.template_id = template_id;
        contract.content = rendered_content;
        s.insert(contract);
        return contract.id;
    });
    // The contract is read again so the returned object has its gig, contact and template loaded
    // like any other read.
    return *get_contract(id);
}

void update_contract_content(qint64 contract_id, const QString& content)
{
    check_length(content);
    db_session([&](Session& s) {
        // A missing id is silently ignored, so callers get no error.
        if (auto contract = s.get<Contract>(contract_id)) {
            contract->content = content;
            s.update(*contract);
        }
    });
}

void set_contract_status(qint64 contract_id, ContractStatus status, const std::optional<QString>& filepath)
{
    db_session([&](Session& s) {
        auto contract = s.get<Contract>(contract_id);
        if (!contract)
            return;
        // Dates are stamped only on a real transition, so setting SENT twice keeps the first
        // sent_date. Moving to DRAFT or ARCHIVED leaves both dates as they are.
        if (contract->status != status) {
            contract->status = status;
            if (status == ContractStatus::SENT)
                contract->sent_date = platform::clock::today();
            else if (status == ContractStatus::SIGNED)
                contract->signed_date = platform::clock::today();
        }
        // The filepath is stored even when the status is unchanged, so this call can also record a
        // regenerated PDF.
        if (filepath)
            contract->filepath = filepath;
        // The row is written even when neither the status nor the path changed.
        s.update(*contract);
    });
}

void soft_delete_contract(qint64 contract_id) { record_rules::soft_delete<Contract>(contract_id); }

} // namespace contract_controller
