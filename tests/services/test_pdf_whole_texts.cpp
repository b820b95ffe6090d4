// What a document prints stands whole: every amount the rules accept in its cell and clear of its
// label and neighbours, every word on one line unless it alone is wider than its column, every
// number on one line, and every character, from a fallback face or as a visible mark; read back
// with pdftotext -bbox and pdffonts.

#include "services/pdf_service.h"

#include "controllers/finance_controller.h"
#include "controllers/record_rules.h"
#include "document_data.h"
#include "pdf_documents_fixture.h"
#include "support/python.h"

#include <gtest/gtest.h>

using namespace pdf_service;
using namespace pdf_tests;
using namespace document_data;

namespace {

class WholeTextsTest : public DocumentTest {
  protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        profile = add_profile(full_profile());
    }

    /// The words of `file` as pdftotext reads them.
    static QStringList words_of(const QString& file)
    {
        QStringList words;
        for (const auto& w : placed_words(file))
            words << w.text;
        return words;
    }

    qint64 profile = 0;
};

/// The number of an amount as printed ("9.999.999.999,99" of "9.999.999.999,99 EUR").
QString amount_word(double amount)
{
    return _format_currency(amount).section(u' ', 0, 0);
}

} // namespace

TEST_F(WholeTextsTest, EveryAmountStandsWholeClearOfItsLabelAndNeighbours)
{
    // Up to the most the rules accept: the last price's gross is 1.000.000.000.000,00.
    const double prices[] = {1234.56,      12345.67,      123456.78,     1234567.89,      12345678.9,
                             123456789.01, 1234567890.12, 9999999999.99, 420168067226.89, 840336134453.78};
    for (const char* lang : {"de", "en"}) {
        i18n::save_lang(QString::fromLatin1(lang));
        for (const double price : prices) {
            for (const bool mixed : {false, true}) {
                // Two items at the highest prices would pass the rules' limit of the net.
                if (mixed && 2 * price > record_rules::MAX_AMOUNT)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << lang << ", " << amount_word(price).toStdString() << (mixed ? ", two rates" : ""));
                // One item, or a second one at another rate, which shows the VAT per rate with its base.
                auto items = [&](auto item) {
                    std::vector<decltype(item)> list{item};
                    list.front().unit_price = price;
                    if (mixed) {
                        list.push_back(list.front());
                        list.back().tax_rate = 7;
                        list.back().position = 1;
                    }
                    return list;
                };
                const QString name =
                    QStringLiteral("%1_%2_%3").arg(QString::fromLatin1(lang)).arg(qint64(price)).arg(mixed);
                const QString invoice = out(QStringLiteral("invoice_") + name);
                models::Invoice inv = invoice_with(items(line_items_of<models::InvoiceItem>(1).front()));
                if (mixed)
                    inv.amount_tax = price * 0.19 + price * 0.07, inv.amount_gross = *inv.amount_net + *inv.amount_tax;
                generate_invoice_pdf(inv, profile, invoice);
                const QString offer = out(QStringLiteral("offer_") + name);
                const models::Offer off = offer_with(items(line_items_of<models::OfferItem>(1).front()));
                generate_offer_pdf(off, profile, offer);
                finance_controller::ItemMaps maps;
                for (const auto& item : off.items.get())
                    maps.append({{QStringLiteral("quantity"), *item.quantity},
                                 {QStringLiteral("unit_price"), item.unit_price},
                                 {QStringLiteral("tax_rate"), *item.tax_rate}});
                const double offer_gross = finance_controller::calc_totals(maps).gross;
                for (const QString& file : {invoice, offer}) {
                    const auto words = placed_words(file);
                    EXPECT_EQ(overlapping_words(words), QStringList()) << file.toStdString();
                    QStringList found;
                    for (const auto& w : words)
                        found << w.text;
                    // The price, the item's total and the gross each print as one word.
                    EXPECT_GE(found.count(amount_word(price)), mixed ? 4 : 2) << found.join(u' ').toStdString();
                    EXPECT_TRUE(found.contains(amount_word(file == invoice ? *inv.amount_gross : offer_gross)))
                        << found.join(u' ').toStdString();
                }
            }
        }
    }
}

TEST_F(WholeTextsTest, AWordOrNumberBreaksOnlyWhereItAloneIsWiderThanItsColumn)
{
    std::vector<models::Track> tracks;
    for (const char* genre : {"Eurodance", "Hardstyle", "Psytrance", "Drum and Bass"}) {
        models::Track t = track_of(int(tracks.size()) + 1);
        t.genre = QString::fromLatin1(genre);
        t.artist = QStringLiteral("Blümchen");
        tracks.push_back(t);
    }
    models::Setlist setlist = setlist_with(tracks);
    // A setlist entry far down a long list.
    auto entries = setlist.tracks.get();
    entries.back().position = 99998;
    setlist.tracks = entries;
    for (const char* lang : {"de", "en"}) {
        SCOPED_TRACE(lang);
        i18n::save_lang(QString::fromLatin1(lang));
        const QString file = out(QStringLiteral("setlist_") + QString::fromLatin1(lang));
        generate_setlist_pdf(setlist, profile, file);
        const QStringList words = words_of(file);
        for (const char* word : {"Eurodance", "Hardstyle", "Psytrance", "Blümchen", "99999"})
            EXPECT_TRUE(words.contains(QString::fromUtf8(word))) << word << " in " << words.join(u' ').toStdString();
    }

    // The ten thousandth item of an invoice, and quantities of every form.
    i18n::save_lang(QStringLiteral("de"));
    auto items = line_items_of<models::InvoiceItem>(10000, QStringLiteral("Leistung"));
    items[0].quantity = 123456789012.0;
    items[1].quantity = 2.5;
    items[2].quantity = 0.000123;
    const QString file = out(QStringLiteral("invoice"));
    generate_invoice_pdf(invoice_with(items), profile, file);
    const QStringList words = words_of(file);
    for (const char* word : {"10000", "9999", "1.23457e+11", "2.5", "0.000123"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(word))) << word;
    EXPECT_EQ(overlapping_words(placed_words(file)), QStringList());
}

TEST_F(WholeTextsTest, EveryCharacterPrintsFromAFaceThatHasItOrAsAVisibleMark)
{
    // 🎧 from a face of symbols; U+17000 (a Tangut sign) from none: the replacement mark.
    const QString headphones = QStringLiteral("DJ \U0001F3A7 Mira");
    const QString unknown = QStringLiteral("Zeichen \U00017000 hier");
    models::Profile p = full_profile();
    p.name = headphones;
    const qint64 with_emoji = add_profile(p);
    models::Track track = track_of(1);
    track.title = QStringLiteral("Night \U0001F3A7 Drive ✓");
    track.artist = unknown;
    models::Setlist setlist = setlist_with({track});
    setlist.name = QStringLiteral("Set \U0001F3A7");
    const QString file = out(QStringLiteral("setlist"));
    generate_setlist_pdf(setlist, with_emoji, file);
    const auto fonts = testing_support::run_program(QStringLiteral("pdffonts"), {file});
    EXPECT_TRUE(fonts.out.contains(QStringLiteral("Symbola"))) << fonts.out.toStdString();
    EXPECT_TRUE(fonts.out.contains(QStringLiteral("LiberationSans"))) << fonts.out.toStdString();
    // The mark stands in the text; the emoji, which the writer gives no text, is seen as ink
    // between its neighbours: in the title, in the track's title and in the footer's name.
    const QString text = flat_text(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Zeichen \uFFFD hier"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Night Drive ✓"))) << text.toStdString();
    const auto words = placed_words(file);
    auto last = [&](const QString& word) {
        const PlacedWord* found = nullptr;
        for (const auto& w : words)
            if (w.text == word)
                found = &w;
        return found;
    };
    const PlacedWord* night = last(QStringLiteral("Night"));
    const PlacedWord* drive = last(QStringLiteral("Drive"));
    const PlacedWord* dj = last(QStringLiteral("DJ"));
    const PlacedWord* mira = last(QStringLiteral("Mira"));
    const PlacedWord* tick = last(QStringLiteral("✓"));
    ASSERT_TRUE(night && drive && dj && mira && tick);
    EXPECT_GT(ink_between(file, *night, *drive), 20);
    EXPECT_GT(ink_between(file, *dj, *mira), 20);
    // Between two words with only blanks between them there is none.
    EXPECT_EQ(ink_between(file, *drive, *tick), 0);

    const QString invoice = out(QStringLiteral("invoice"));
    generate_invoice_pdf(invoice_of(1, QStringLiteral("Mix \U0001F3A7 und \U00017000")), with_emoji, invoice);
    EXPECT_TRUE(flat_text(invoice).contains(QStringLiteral("Mix und \uFFFD"))) << flat_text(invoice).toStdString();
    const auto invoice_words = placed_words(invoice);
    const PlacedWord *mix = nullptr, *und = nullptr;
    for (const auto& w : invoice_words) {
        mix = w.text == u"Mix" ? &w : mix;
        und = w.text == u"und" ? &w : und;
    }
    ASSERT_TRUE(mix && und);
    EXPECT_GT(ink_between(invoice, *mix, *und), 20);
}
