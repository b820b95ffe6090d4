/*
 * Tests the contract and offer-letter controllers against a database fixture whose clock is fixed
 * at noon on 1 February 2027. A helper seeds a profile, a contact and a gig, either sparse or
 * full, and keeps the profile so that build_context and render_template can run on the default
 * templates. The tests then check the rendered lines of those templates. Further tests cover
 * template seeding and deletion, the size bound on contract text in both languages, status date
 * stamping, soft deletes and offer-letter values such as item quantities and tax totals.
 */
#include "controllers/contract_controller.h"
#include "controllers/offer_template_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/template_engine.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace models;
using database::db_session;
using database::Session;

namespace {

// Fixture for every contract test; make_gig must run before anything reads `profile`, which stays
// empty until then.
class ContractTest : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The fixed now is why "today" renders as 01.02.2027 and why the first SENT status stamps
        // 2027-02-01.
        platform::clock::set_fixed_now(QDateTime(QDate(2027, 2, 1), QTime(12, 0), Qt::LocalTime));
    }

    /// A profile, a contact and a gig; `full` fills every optional field.
    Gig make_gig(bool full)
    {
        // All three inserts share one session, and the ids that insert assigns to the profile and
        // the contact are used as foreign keys for the rows after them.
        return db_session([&](Session& s) {
            Profile p;
            p.name = QStringLiteral("DJ Nova");
            if (full) {
                p.address = QStringLiteral("Hauptstraße 1");
                p.postal_code = QStringLiteral("10115");
                p.city = QStringLiteral("Berlin");
                p.email = QStringLiteral("nova@example.com");
            }
            s.insert(p);
            // Kept on the fixture so tests can hand it to build_context and read profile->id
            // afterwards.
            profile = p;
            Contact c;
            c.profile_id = p.id;
            c.name = QStringLiteral("Erika Muster");
            if (full) {
                c.company = QStringLiteral("Club Keller GmbH");
                c.city = QStringLiteral("Hamburg");
            }
            s.insert(c);
            Gig g;
            g.profile_id = p.id;
            g.contact_id = c.id;
            g.title = QStringLiteral("Release Night");
            g.date = QDate(2027, 3, 5);
            // With full=false every fee field is zero; the sparse test expects this to render as
            // "0,00 € netto (netto gem. Kleinunternehmerregelung)".
            g.fee_net = full ? 1234.56 : 0.0;
            // 1234.56 × 0.19 = 234.5664, which rounds to 234.57, and 1234.56 + 234.57 = 1469.13.
            g.fee_gross = full ? 1469.13 : 0.0;
            g.tax_rate = full ? 19.0 : 0.0;
            if (full) {
                g.start_time = QTime(22, 0);
                g.location_name = QStringLiteral("Keller");
                g.location_city = QStringLiteral("Hamburg");
                // No travel_rate is set, yet the full contract shows "120.0 km × 0.3 €/km = 36,00
                // €", so an unset rate renders as 0.3 €/km.
                g.travel_km = 120.0;
            }
            s.insert(g);
            // Attaches the stored contact to the returned gig so build_context can read the
            // contact's name and company from it.
            g.contact = s.get<Contact>(c.id);
            return g;
        });
    }

    // Renders the default contract for a fresh gig and splits it into lines; the check for no
    // trailing newline makes lines.last() the signature line rather than an empty string.
    QStringList rendered_lines(bool full)
    {
        const Gig gig = make_gig(full);
        const QString text = contract_controller::render_template(contract_controller::DEFAULT_TEMPLATE(),
                                                                  contract_controller::build_context(gig, profile));
        EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
        return text.split(QLatin1Char('\n'));
    }

    // Optional because build_context accepts a missing profile, as ContextValues shows.
    std::optional<Profile> profile;
};

} // namespace

// Pins both default templates byte for byte against the test data files and fixes their newline
// counts, so any change to a default text must be made in the data file as well.
TEST_F(ContractTest, TheDefaultTemplateIsTheAgreedText)
{
    EXPECT_EQ(contract_controller::DEFAULT_TEMPLATE().toUtf8(),
              testing_support::read_file(testing_support::test_data(QStringLiteral("contract_template_default.txt"))));
    EXPECT_EQ(contract_controller::DEFAULT_TEMPLATE().count(QLatin1Char('\n')), 52);
    EXPECT_EQ(offer_template_controller::DEFAULT_OFFER_TEMPLATE().toUtf8(),
              testing_support::read_file(testing_support::test_data(QStringLiteral("offer_template_default.txt"))));
    EXPECT_EQ(offer_template_controller::DEFAULT_OFFER_TEMPLATE().count(QLatin1Char('\n')), 43);
}

TEST_F(ContractTest, TheDefaultContractWithoutOptionalData)
{
    const QStringList lines = rendered_lines(false);
    // The first twelve lines hold the title and the two parties, each followed by a blank line;
    // without address data the artist block is only the name.
    const QStringList head = lines.mid(0, 12);
    EXPECT_EQ(head, (QStringList{QStringLiteral("AUFTRITTSVEREINBARUNG"), QString(), QStringLiteral("zwischen"), QString(),
                                 QStringLiteral("DJ Nova"), QString(), QStringLiteral("– nachfolgend „Künstler\" –"), QString(),
                                 QStringLiteral("und"), QString(), QStringLiteral("Erika Muster"), QString()}));
    // Every section heading stands after a blank line and before one.
    for (const char* heading : {"§ 1  Gegenstand", "§ 2  Vergütung", "§ 3  Zahlung", "§ 4  Kündigung", "§ 5  Sonstiges"}) {
        // indexOf gives -1 when the heading is missing; ASSERT_GT(at, 0) stops the test before
        // lines[at - 1] would be read out of range.
        const qsizetype at = lines.indexOf(QString::fromUtf8(heading));
        ASSERT_GT(at, 0) << heading;
        EXPECT_TRUE(lines[at - 1].isEmpty()) << heading;
        EXPECT_TRUE(lines[at + 1].isEmpty()) << heading;
    }
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("Auftritt ab")));
    EXPECT_FALSE(all.contains(QStringLiteral("Fahrtkosten")));
    EXPECT_TRUE(all.contains(QStringLiteral("Die Vergütung beträgt 0,00 € netto (netto gem. Kleinunternehmerregelung).")));
    // 19.03.2027 is 14 days after the gig date of 5 March 2027.
    EXPECT_TRUE(all.contains(QStringLiteral("spätestens bis zum 19.03.2027")));
    // In the sparse contract the final line sets the artist's name and the contact's name side by
    // side.
    EXPECT_EQ(lines.last(), QStringLiteral("DJ Nova                            Erika Muster"));
}

TEST_F(ContractTest, TheDefaultContractWithEverything)
{
    const QStringList lines = rendered_lines(true);
    // With address data the artist block spans four lines, with postal code and city joined on one
    // of them.
    EXPECT_EQ(lines.mid(4, 4), (QStringList{QStringLiteral("DJ Nova"), QStringLiteral("Hauptstraße 1"),
                                            QStringLiteral("10115 Berlin"), QStringLiteral("nova@example.com")}));
    EXPECT_TRUE(lines.contains(QStringLiteral("Veranstaltungsort: Keller, Hamburg")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auftritt ab: 22:00 Uhr")));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "Die Vergütung beträgt 1.234,56 € netto zzgl. 19.0% MwSt. (Brutto: 1.469,13 €).")));
    // 120 km × 0.3 €/km = 36,00 €.
    EXPECT_TRUE(lines.contains(QStringLiteral("Fahrtkosten: 120.0 km × 0.3 €/km = 36,00 €")));
    // With a company set, the last line ends with the company rather than the contact's name.
    EXPECT_EQ(lines.last(), QStringLiteral("                                             Club Keller GmbH"));
}

TEST_F(ContractTest, ContextValues)
{
    Gig gig = make_gig(true);
    // An explicit rate of 0 yields 0,00, while an unset rate below falls back to 0.3 €/km: 3000 ×
    // 0.3 = 900,00.
    gig.travel_rate = 0.0; // a rate of 0 stays 0
    gig.travel_km = 3000.0;
    auto context = contract_controller::build_context(gig, profile);
    // The context has exactly 24 keys; adding or removing a placeholder must update this count.
    EXPECT_EQ(context.size(), 24);
    EXPECT_EQ(context[QStringLiteral("travel_total")].toString(), QStringLiteral("0,00"));
    gig.travel_rate = std::nullopt;
    context = contract_controller::build_context(gig, profile);
    EXPECT_EQ(context[QStringLiteral("travel_total")].toString(), QStringLiteral("900,00"));
    EXPECT_EQ(context[QStringLiteral("today")].toString(), QStringLiteral("01.02.2027"));
    // Without a profile the artist fields are present as empty strings.
    context = contract_controller::build_context(gig, std::nullopt);
    EXPECT_EQ(context[QStringLiteral("artist_name")].toString(), QString());
    // An unknown placeholder renders as nothing, and the template's trailing newline is not part
    // of the output.
    EXPECT_EQ(contract_controller::render_template(QStringLiteral("[{{ venue_phone }}]\n"), context), QStringLiteral("[]"));
}

TEST_F(ContractTest, TemplatesSeedDeleteAndKeepContracts)
{
    // Called twice to show that seeding adds the default template only once.
    contract_controller::ensure_default_template();
    contract_controller::ensure_default_template();
    auto templates = contract_controller::get_all_templates();
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0].name, QStringLiteral("Standard-Auftrittsvereinbarung"));
    EXPECT_EQ(templates[0].is_default, std::optional<bool>(true));

    // Creating a template with is_default true clears the flag on the earlier default.
    const auto own = contract_controller::create_template(QStringLiteral("Eigene"), QStringLiteral("{% if x %}kaputt"), true);
    EXPECT_EQ(contract_controller::get_template(templates[0].id)->is_default, std::optional<bool>(false));
    // A template that does not parse is stored as typed; rendering names the line.
    EXPECT_EQ(contract_controller::get_template(own.id)->content, QStringLiteral("{% if x %}kaputt"));
    // A try/catch is used instead of EXPECT_THROW so the line number can be read: the unclosed "{{
    // x " sits on the third line.
    try {
        contract_controller::render_template(QStringLiteral("a\nb\n{{ x "), {});
        FAIL() << "no error";
    } catch (const template_engine::TemplateError& e) {
        EXPECT_EQ(e.line(), 3);
    }

    const Gig gig = make_gig(false);
    // A new contract starts as DRAFT, and its gig comes back with the contact loaded.
    const auto contract = contract_controller::create_contract(gig.id, templates[0].id, QStringLiteral("Text"));
    EXPECT_EQ(contract.status, std::optional<ContractStatus>(ContractStatus::DRAFT));
    EXPECT_TRUE(contract.gig->contact->has_value());
    // Deleting templates, including the unknown id 999, does not throw; the contract keeps its
    // text, and both its template id and its template relation become empty.
    contract_controller::delete_template(templates[0].id);
    contract_controller::delete_template(own.id);
    contract_controller::delete_template(999);
    const auto kept = contract_controller::get_contract(contract.id);
    EXPECT_EQ(kept->content, std::optional<QString>(QStringLiteral("Text")));
    EXPECT_FALSE(kept->template_id);
    EXPECT_FALSE(kept->template_->has_value());
    // Once all templates are gone, seeding adds the default again.
    contract_controller::ensure_default_template();
    EXPECT_EQ(contract_controller::get_all_templates().size(), 1u);
    // The contract controller throws NotFoundError for an unknown id, whereas the offer
    // controller's update_template returns a false value.
    EXPECT_THROW(contract_controller::update_template(999, QStringLiteral("x"), QStringLiteral("y")), platform::NotFoundError);
}

// A contract's text is at most MAX_CONTRACT_CHARS long, whether a template renders it, it is
// stored new or edited by hand; what is refused says so in the user's language, and a rendering
// ends at the limit (it used to build 16 MB first).
TEST_F(ContractTest, AContractTextIsBoundedHoweverItIsMade)
{
    using contract_controller::MAX_CONTRACT_CHARS;
    // render(n) yields "Vertrag\n" (8 characters) followed by n copies of this 1000-character
    // string.
    const QVariantMap thousand{{QStringLiteral("s"), QString(1000, QLatin1Char('x'))}};
    const auto render = [&](int repeats) {
        QVariantMap context = thousand;
        context[QStringLiteral("l")] = QVariantList(repeats, 1);
        return contract_controller::render_template(QStringLiteral("Vertrag\n{% for i in l %}{{ s }}{% endfor %}"),
                                                    context);
    };
    // Returns the ValueError's message, or "(no error)" if the call succeeds; any other exception
    // type propagates.
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const platform::ValueError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };
    const Gig gig = make_gig(false);
    const qint64 stored = contract_controller::create_contract(gig.id, std::nullopt, QStringLiteral("Alt")).id;
    const QString longest(MAX_CONTRACT_CHARS, QLatin1Char('y'));
    const QString too_long = longest + QLatin1Char('y');

    // 999 repeats give 8 + 999000 characters, which equals MAX_CONTRACT_CHARS − 1000 + 8, so one
    // more repeat would pass the limit by 8.
    EXPECT_EQ(render(999).size(), MAX_CONTRACT_CHARS - 1000 + 8);
    // Text of exactly MAX_CONTRACT_CHARS is accepted both when a contract is created and when it
    // is updated.
    EXPECT_EQ(contract_controller::create_contract(gig.id, std::nullopt, longest).content->size(), MAX_CONTRACT_CHARS);
    contract_controller::update_contract_content(stored, longest);
    EXPECT_EQ(contract_controller::get_contract(stored)->content, longest);
    contract_controller::update_contract_content(stored, QStringLiteral("Alt"));

    for (const auto& [lang, rendered, refused] :
         {std::tuple{"de", "Zeile 2: Der Vertragstext würde länger als 1 Mio. Zeichen.",
                     "Der Vertragstext ist länger als 1 Mio. Zeichen und wird nicht gespeichert."},
          std::tuple{"en", "Line 2: the contract text would grow beyond 1 million characters.",
                     "The contract text is longer than 1 million characters and is not saved."}}) {
        SCOPED_TRACE(lang);
        // The language set here decides the message text; after the loop "en" remains set.
        i18n::save_lang(QString::fromLatin1(lang));
        // Just past the limit, and far past it (15.7 million characters, under the engine's own cap).
        for (const int repeats : {1000, 15700})
            EXPECT_EQ(message([&] { render(repeats); }), QString::fromUtf8(rendered)) << repeats;
        // One character over the limit is refused on create, with the same message as on update.
        EXPECT_EQ(message([&] { contract_controller::create_contract(gig.id, std::nullopt, too_long); }),
                  QString::fromUtf8(refused));
        EXPECT_EQ(message([&] { contract_controller::update_contract_content(stored, too_long); }),
                  QString::fromUtf8(refused));
    }
    // The refused creates stored nothing, so only the "Alt" contract and the one of maximum length
    // exist.
    EXPECT_EQ(contract_controller::get_all_contracts(profile->id).size(), 2u);
    // The refused updates left the stored text unchanged.
    EXPECT_EQ(contract_controller::get_contract(stored)->content, QStringLiteral("Alt"));
}

TEST_F(ContractTest, StatusDatesAreStampedOnce)
{
    const Gig gig = make_gig(false);
    const qint64 id = contract_controller::create_contract(gig.id, std::nullopt, QStringLiteral("Text")).id;
    // The first SENT stamps sent_date with 2027-02-01; a second SENT after the clock moves keeps
    // that date but stores the file path, and SIGNED stamps 2027-02-03.
    contract_controller::set_contract_status(id, ContractStatus::SENT);
    platform::clock::set_fixed_now(QDateTime(QDate(2027, 2, 3), QTime(12, 0), Qt::LocalTime));
    contract_controller::set_contract_status(id, ContractStatus::SENT, QStringLiteral("/tmp/vertrag.pdf"));
    contract_controller::set_contract_status(id, ContractStatus::SIGNED);
    const auto contract = contract_controller::get_contract(id);
    EXPECT_EQ(contract->sent_date, std::optional<QDate>(QDate(2027, 2, 1)));
    EXPECT_EQ(contract->signed_date, std::optional<QDate>(QDate(2027, 2, 3)));
    EXPECT_EQ(contract->filepath, std::optional<QString>(QStringLiteral("/tmp/vertrag.pdf")));
    // An unknown id is ignored without throwing.
    contract_controller::set_contract_status(999, ContractStatus::SENT);

    // Listed for the gig's profile, also when the gig is soft-deleted; not after its own delete.
    db_session([&](Session& s) { s.exec(QStringLiteral("UPDATE gigs SET deleted_at = created_at")); });
    // A soft-deleted gig does not hide its contract from the profile's list.
    EXPECT_EQ(contract_controller::get_all_contracts(gig.profile_id).size(), 1u);
    // A soft-deleted contract leaves the list, yet get_contract still returns it.
    contract_controller::soft_delete_contract(id);
    EXPECT_TRUE(contract_controller::get_all_contracts(gig.profile_id).empty());
    EXPECT_TRUE(contract_controller::get_contract(id));
}

TEST_F(ContractTest, OfferLetterValues)
{
    const Gig gig = make_gig(false);
    Offer offer;
    offer.offer_number = QStringLiteral("ANG-2027-001");
    offer.date = QDate(2027, 2, 1);
    // The offer has a contact but no gig; gig_title then falls back to the offer number.
    offer.contact = db_session([&](Session& s) { return *s.get<Contact>(*gig.contact_id); });
    offer.gig = std::optional<Gig>();
    auto item = [](const char* d, double q, double p) {
        OfferItem i;
        i.description = QString::fromUtf8(d);
        i.quantity = q;
        i.unit_price = p;
        return i;
    };
    offer.items = std::vector<OfferItem>{item("DJ-Set", 2, 150.0), item("Licht", 1.5, 99.9)};
    auto context = offer_template_controller::build_context(offer, profile);
    EXPECT_EQ(context[QStringLiteral("gig_title")].toString(), QStringLiteral("ANG-2027-001"));
    const QVariantList items = context[QStringLiteral("items")].toList();
    // A whole quantity prints without decimals, and a fractional one prints with two.
    EXPECT_EQ(items[0].toMap()[QStringLiteral("quantity")].toString(), QStringLiteral("2"));
    EXPECT_EQ(items[1].toMap()[QStringLiteral("quantity")].toString(), QStringLiteral("1.50"));

    offer.items = std::vector<OfferItem>{item("DJ-Set", 2, 150.0), item("Licht", 1, 99.9)};
    context = offer_template_controller::build_context(offer, profile);
    // 2 × 150 + 1 × 99.9 = 399.90; 19 % of that is 75.981, which rounds to 75,98; and 399.90 +
    // 75.98 = 475.88.
    EXPECT_EQ(context[QStringLiteral("amount_net")].toString(), QStringLiteral("399,90"));
    EXPECT_EQ(context[QStringLiteral("amount_tax")].toString(), QStringLiteral("75,98"));
    EXPECT_EQ(context[QStringLiteral("amount_gross")].toString(), QStringLiteral("475,88"));
    EXPECT_EQ(context[QStringLiteral("tax_rate")].toString(), QStringLiteral("19"));

    offer.items = std::vector<OfferItem>{};
    const QString letter = offer_template_controller::render_template(offer_template_controller::DEFAULT_OFFER_TEMPLATE(),
                                                                      offer_template_controller::build_context(offer, profile));
    // With no items, the item section between the heading and the net line is left as blank lines.
    EXPECT_TRUE(letter.contains(QStringLiteral("LEISTUNGEN UND PREISE\n\n\n\nNettobetrag:  0,00 €")));
    EXPECT_TRUE(letter.contains(QStringLiteral("MwSt. (0 %):  0,00 €")));

    offer_template_controller::ensure_default_template();
    const auto all = offer_template_controller::get_all_templates();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, QStringLiteral("Standard-Angebot"));
    // Offer templates report an unknown id through the return value rather than by throwing.
    EXPECT_FALSE(offer_template_controller::update_template(999, QStringLiteral("x"), QStringLiteral("y")));
    offer_template_controller::delete_template(all[0].id);
    // Deleting the only offer template leaves none, and seeding afterwards restores exactly one.
    EXPECT_TRUE(offer_template_controller::get_all_templates().empty());
    offer_template_controller::ensure_default_template();
    EXPECT_EQ(offer_template_controller::get_all_templates().size(), 1u);
}
