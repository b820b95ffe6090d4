/*
 * Supplies the offer-letter templates: a fixed default name and text, thin wrappers that pass
 * listing, lookup, creation, update, deletion and seeding to template_store with the OfferTemplate
 * type, and the value map a letter is rendered with. build_context walks the offer's items once,
 * summing net and tax and noting whether their rates differ. It then fills the map from the offer,
 * its contact, the optional profile and the optional gig. render_template hands a template text
 * and such a map to the template engine. The offer given to build_context must have its items,
 * contact and gig relations loaded, since each is read through get().
 */
#include "controllers/offer_template_controller.h"

#include "controllers/record_rules.h"
#include "controllers/template_store.h"
#include "formatting.h"
#include "platform/clock.h"
#include "platform/number_text.h"
#include "platform/template_engine.h"

#include <cmath>

namespace offer_template_controller {

using models::OfferTemplate;
using record_rules::dmy;
using record_rules::place;
using record_rules::text;

namespace {



/// 2 → "2", 1.5 → "1.50".
QString quantity_text(double quantity)
{
    // A whole number gets no decimals and anything with a fraction gets two. For example, 3.0
    // equals its truncation and gives "3", while 2.25 does not and gives "2.25".
    return quantity == std::trunc(quantity) ? platform::fixed_float_text(quantity, 0)
                                            : platform::fixed_float_text(quantity, 2);
}

} // namespace

const QString& DEFAULT_OFFER_TEMPLATE_NAME()
{
    // A function-local static is built once on first call and returned by reference, so every
    // caller shares the one instance.
    static const QString name = QStringLiteral("Standard-Angebot");
    return name;
}

const QString& DEFAULT_OFFER_TEMPLATE()
{
    // Each {{ }} name here is a key that build_context sets, and each item offers description,
    // quantity, unit_price and total. An optional line's break sits inside its {% if %} block, so
    // an empty company, address or city leaves no blank line behind.
    static const QString content = QString::fromUtf8(
R"TPL(ANGEBOT

{{ offer_number }}
Datum: {{ offer_date }}
Gültig bis: {{ valid_until }}

An:
{{ contact_name }}{% if contact_company %}
{{ contact_company }}{% endif %}{% if contact_address %}
{{ contact_address }}{% endif %}{% if contact_city %}
{{ contact_city }}{% endif %}

Von:
{{ artist_name }}{% if artist_address %}
{{ artist_address }}{% endif %}{% if artist_city %}
{{ artist_city }}{% endif %}

Betreff: DJ-Auftritt – {{ gig_title }}

Sehr geehrte Damen und Herren,

hiermit unterbreiten wir Ihnen folgendes Angebot für den DJ-Auftritt
am {{ gig_date }}{% if gig_location %} im {{ gig_location }}{% endif %}{% if gig_city %}, {{ gig_city }}{% endif %}.

LEISTUNGEN UND PREISE

{% for item in items %}
{{ loop.index }}. {{ item.description }}
   {{ item.quantity }} × {{ item.unit_price }} € = {{ item.total }} €
{% endfor %}

Nettobetrag:  {{ amount_net }} €
MwSt. ({{ tax_rate }} %):  {{ amount_tax }} €
Gesamtbetrag: {{ amount_gross }} €

Dieses Angebot ist freibleibend und gilt bis {{ valid_until }}.
Bei Interesse freuen wir uns auf Ihre Rückmeldung.

Mit freundlichen Grüßen

{{ artist_name }}
{% if artist_email %}{{ artist_email }}{% endif %}
{% if artist_phone %}{{ artist_phone }}{% endif %}
)TPL");
    return content;
}

std::vector<OfferTemplate> get_all_templates() { return template_store::all<OfferTemplate>(false); }

std::optional<OfferTemplate> get_template(qint64 template_id) { return template_store::get<OfferTemplate>(template_id); }

OfferTemplate create_template(const QString& name, const QString& content, bool is_default)
{
    return template_store::create<OfferTemplate>(name, content, is_default);
}

std::optional<OfferTemplate> update_template(qint64 template_id, const QString& name, const QString& content)
{
    return template_store::update<OfferTemplate>(template_id, name, content);
}

void delete_template(qint64 template_id) { template_store::remove<OfferTemplate>(template_id); }

void ensure_default_template()
{
    // Seeds with the name and text defined above, so the seeded template and the default text stay
    // the same.
    template_store::ensure_default<OfferTemplate>(DEFAULT_OFFER_TEMPLATE_NAME(), DEFAULT_OFFER_TEMPLATE());
}

QVariantMap build_context(const models::Offer& offer, const std::optional<models::Profile>& profile)
{
    QVariantList items;
    // net and tax accumulate over all items; tax is kept per item only when the rates turn out
    // mixed.
    double net = 0.0, tax = 0.0;
    // common_rate holds the first item's rate. mixed_rates turns true as soon as any later item
    // differs from it and is never reset.
    std::optional<double> common_rate;
    bool mixed_rates = false;
    for (const models::OfferItem& item : offer.items.get()) {
        // An item without quantity counts once and one without rate is taxed at 19. For example, 2
        // × 100.00 at 19 gives a line total of 200.00 and a tax of 38.00.
        const double quantity = item.quantity.value_or(1.0);
        const double line_total = quantity * item.unit_price;
        const double rate = item.tax_rate.value_or(19.0);
        net += line_total;
        tax += line_total * rate / 100.0;
        if (!common_rate)
            common_rate = rate;
        else if (*common_rate != rate)
            mixed_rates = true;
        items << QVariantMap{{QStringLiteral("description"), item.description},
                             {QStringLiteral("quantity"), quantity_text(quantity)},
                             {QStringLiteral("unit_price"), formatting::fmt_number(item.unit_price, 2)},
                             {QStringLiteral("total"), formatting::fmt_number(line_total, 2)}};
    }
    // One rate: the tax of the whole net amount. Items at different rates: each is taxed at its
    // own rate (as invoices are) and the first item's rate is named.
    const double rate = common_rate.value_or(0.0);
    // With one rate the tax is one product over the net sum rather than a running sum. For 2 × 100
    // and 1 × 50, both at 19, that is 250 × 19 / 100 = 47.50. With 19 and 7 the per-item sum 38 +
    // 3.50 = 41.50 stays, and "19" is named.
    if (!mixed_rates)
        tax = net * rate / 100.0;

    QVariantMap c;
    c[QStringLiteral("offer_number")] = offer.offer_number;
    c[QStringLiteral("offer_date")] = dmy(offer.date);
    c[QStringLiteral("valid_until")] = dmy(offer.valid_until);
    const models::Contact& contact = offer.contact.get();
    c[QStringLiteral("contact_name")] = contact.name;
    c[QStringLiteral("contact_company")] = text(contact.company);
    c[QStringLiteral("contact_address")] = text(contact.address);
    c[QStringLiteral("contact_city")] = place(contact.postal_code, contact.city);
    // A default-constructed Profile stands in when there is none, so the lookups below need no
    // branch. artist_name is forced empty in that case, and the other artist values come from the
    // default Profile's fields.
    const models::Profile no_profile;
    const models::Profile& p = profile ? *profile : no_profile;
    c[QStringLiteral("artist_name")] = profile ? p.name : QString();
    c[QStringLiteral("artist_address")] = text(p.address);
    c[QStringLiteral("artist_email")] = text(p.email);
    c[QStringLiteral("artist_phone")] = text(p.phone);
    c[QStringLiteral("artist_city")] = place(p.postal_code, p.city);
    const models::Gig no_gig;
    // The gig counts only when gig_id is set and the loaded relation holds a record. Otherwise the
    // title falls back to the offer number, the date is empty, and location and city are read from
    // a default-constructed Gig.
    const bool has_gig = offer.gig_id && offer.gig.get().has_value();
    const models::Gig& gig = has_gig ? *offer.gig.get() : no_gig;
    c[QStringLiteral("gig_title")] = has_gig ? gig.title : offer.offer_number;
    c[QStringLiteral("gig_date")] = has_gig ? dmy(gig.date) : QString();
    c[QStringLiteral("gig_location")] = text(gig.location_name);
    c[QStringLiteral("gig_city")] = text(gig.location_city);
    c[QStringLiteral("items")] = items;
    c[QStringLiteral("amount_net")] = formatting::fmt_number(net, 2);
    c[QStringLiteral("amount_tax")] = formatting::fmt_number(tax, 2);
    c[QStringLiteral("amount_gross")] = formatting::fmt_number(net + tax, 2);
    // The rate is shown with zero decimal places, while the amounts use fmt_number with two.
    c[QStringLiteral("tax_rate")] = platform::fixed_float_text(rate, 0);
    c[QStringLiteral("today")] = dmy(platform::clock::today());
    return c;
}

QString render_template(const QString& template_content, const QVariantMap& context)
{
    return template_engine::render(template_content, context);
}

} // namespace offer_template_controller
