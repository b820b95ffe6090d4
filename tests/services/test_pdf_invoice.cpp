// Invoice and offer PDFs and the letterhead pieces they share (logo settings, sender and
// recipient blocks), read back with pdftotext, pdfinfo, pdfimages and pdftohtml.

#include "services/pdf_service.h"

#include "config.h"
#include "controllers/finance_controller.h"
#include "pdf_documents_fixture.h"
#include "support/python.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace pdf_service;
using namespace pdf_tests;

namespace {

// The company contains &, < and >, so every block that prints it shows whether these characters
// print literally.
models::Contact club()
{
    models::Contact c;
    c.name = QStringLiteral("Anna Berger");
    c.company = QStringLiteral("Kellerwerk & Co <Events>");
    c.address = QStringLiteral("Hafenstraße 7");
    c.postal_code = QStringLiteral("20457");
    c.city = QStringLiteral("Hamburg");
    return c;
}

// Builds either InvoiceItem or OfferItem, since both are filled through the same five fields.
// Quantity and rate are always set here.
template <class Item> Item item(const QString& description, double quantity, double price, double rate, qint64 position)
{
    Item i;
    i.description = description;
    i.quantity = quantity;
    i.unit_price = price;
    i.tax_rate = rate;
    i.position = position;
    return i;
}

/// An invoice with its stored totals computed from the items as the finance rules store them.
models::Invoice invoice_of(const std::vector<models::InvoiceItem>& items)
{
    models::Invoice inv;
    // The number holds a slash and an ampersand, which the header, the payment note and the
    // escaping all have to carry through.
    inv.invoice_number = QStringLiteral("RE-2026/7&B");
    inv.date = QDate(2026, 3, 2);
    inv.due_date = QDate(2026, 3, 16);
    finance_controller::ItemMaps maps;
    // calc_totals reads item maps keyed by field name. Quantity and rate are dereferenced because
    // item() always sets them.
    for (const auto& i : items)
        maps.append({{QStringLiteral("description"), i.description},
                     {QStringLiteral("quantity"), *i.quantity},
                     {QStringLiteral("unit_price"), i.unit_price},
                     {QStringLiteral("tax_rate"), *i.tax_rate}});
    // The stored totals come from the same calculation the finance rules use, so the printed sums
    // can be compared with them.
    const auto totals = finance_controller::calc_totals(maps);
    inv.amount_net = totals.net;
    inv.amount_tax = totals.tax;
    inv.amount_gross = totals.gross;
    inv.tax_rate = totals.tax_rate;
    inv.contact = club();
    inv.items = items;
    // No gig is set, so no service-date line is printed unless a test sets one.
    inv.gig = std::optional<models::Gig>();
    return inv;
}

// No totals are stored on an offer, so any sums its PDF prints can only come from its items.
models::Offer offer_of(const std::vector<models::OfferItem>& items)
{
    models::Offer o;
    o.offer_number = QStringLiteral("ANG-2026-003");
    o.date = QDate(2026, 2, 1);
    o.valid_until = QDate(2026, 2, 28);
    o.contact = club();
    o.items = items;
    o.gig = std::optional<models::Gig>();
    return o;
}

/// Each chunk of text with its font ("LiberationSans-Bold") and size in points, from pdftohtml.
struct Chunk {
    QString text;
    // Set when the chunk's inner markup holds a <b> tag, which pdftohtml emits for bold runs.
    bool bold = false;
    QString font;
    double size = 0;
    // top and left are in points from the top-left corner of the page, since the zoom is 1.
    double top = 0;
    double left = 0;
};

// Runs pdftohtml in XML mode and maps each fontspec id to its family and size. It then turns every
// text element into a chunk, stripping tags and decoding entities.
std::vector<Chunk> chunks(const QString& pdf)
{
    const auto xml = testing_support::run_program(
        QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-zoom"),
                                      QStringLiteral("1"), QStringLiteral("-stdout"), QStringLiteral("-q"), pdf});
    std::map<QString, std::pair<QString, double>> fonts;
    // fontspec lines declare the numbered font ids that the text elements refer to.
    const QRegularExpression spec(QStringLiteral(R"re(<fontspec id="(\d+)" size="([\d.]+)" family="([^"]+)")re"));
    for (const auto& m : spec.globalMatch(xml.out))
        fonts[m.captured(1)] = {m.captured(3), m.captured(2).toDouble()};
    std::vector<Chunk> out;
    const QRegularExpression text(QStringLiteral(
        R"re(<text top="([\d.]+)" left="([\d.]+)" width="[\d.]+" height="[\d.]+" font="(\d+)">(.*?)</text>)re"));
    for (const auto& m : text.globalMatch(xml.out)) {
        QString t = m.captured(4);
        // Bold is read before the tags are stripped, because the <b> markup is gone afterwards.
        const bool bold = t.contains(QStringLiteral("<b>"));
        t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        t.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        // &amp; is decoded last, so an escaped "&amp;lt;" becomes "&lt;" as printed, not "<".
        t.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // operator[] inserts an empty entry for an unknown font id, giving an empty family and
        // size 0 instead of failing.
        const auto& f = fonts[m.captured(3)];
        out.push_back({t, bold, f.first, f.second, m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return out;
}

// Returns the first chunk, in document order, whose text contains the search string, or nullptr
// when none does.
const Chunk* find_chunk(const std::vector<Chunk>& all, const QString& text)
{
    for (const Chunk& c : all)
        if (c.text.contains(text))
            return &c;
    return nullptr;
}

/// Embedded images as (width px, height px, printed width cm, printed height cm).
std::vector<std::array<double, 4>> images(const QString& pdf)
{
    // pdfimages -list prints two header lines, then one row per image. Fields 3 and 4 hold the
    // pixel width and height, and fields 12 and 13 the x and y ppi.
    const auto list = testing_support::run_program(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    std::vector<std::array<double, 4>> out;
    for (const QString& line : list.out.split(u'\n').mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        // Skips short lines and any entry whose type is not image, such as masks.
        if (f.size() < 14 || f[2] != u"image")
            continue;
        const double w = f[3].toDouble(), h = f[4].toDouble();
        // Pixels over ppi gives inches, and times 2.54 gives cm: 120 pixels at about 217.7 ppi
        // print 1.4 cm wide.
        out.push_back({w, h, w / f[12].toDouble() * 2.54, h / f[13].toDouble() * 2.54});
    }
    return out;
}

double amount_of(const QString& text) // "1.234,56 EUR" -> 1234.56
{
    QString digits = text;
    // The dots are removed before the comma becomes the decimal point; the reverse order would
    // delete the decimal point as well.
    digits.remove(u'.').replace(u',', u'.').remove(QStringLiteral(" EUR"));
    return digits.toDouble();
}

} // namespace

class InvoicePdfTest : public DocumentTest {};

TEST_F(InvoicePdfTest, TheInvoiceShowsItsPartsInOrder)
{
    const qint64 profile = add_profile(full_profile());
    // 2.5 × 400 = 1000 plus 1 × 84.50 makes a net of 1084.50. 19 % of it is 206.055, printed
    // 206,06, for a gross of 1290.56.
    models::Invoice inv =
        invoice_of({item<models::InvoiceItem>(QStringLiteral("DJ-Set <4 h> & Technik"), 2.5, 400, 19, 0),
                    item<models::InvoiceItem>(QStringLiteral("Anfahrt"), 1.0, 84.5, 19, 1)});
    models::Gig gig;
    gig.title = QStringLiteral("Sommerfest");
    gig.date = QDate(2026, 2, 27);
    // Setting a gig adds the service line with its date and title.
    inv.gig = std::optional<models::Gig>(gig);
    inv.notes = QStringLiteral("Danke für die <tolle> Zusammenarbeit!");
    const QString file = out(QStringLiteral("invoice"));
    // The generator returns the path it wrote to.
    EXPECT_EQ(generate_invoice_pdf(inv, profile, file), file);

    const QString text = flat_text(file);
    QString missing;
    // Each string must appear after the previous one. The recipient lines alternate with the
    // header fields, as the extracted text reads the side-by-side blocks line by line.
    EXPECT_TRUE(
        in_order(text,
                 {QStringLiteral("DJ Mira Sandvik"),
                  QStringLiteral("Sandvik Sound & Light"),
                  QStringLiteral("Lindenallee 12"),
                  QStringLiteral("50667 Köln"),
                  QStringLiteral("mira@sandvik-sound.de"),
                  QStringLiteral("RECHNUNG"),
                  QStringLiteral("+49 221 555 0101"),
                  QStringLiteral("USt-IdNr.: DE123456789"),
                  QStringLiteral("Kellerwerk & Co <Events>"),
                  QStringLiteral("Rechnungsnummer:"),
                  QStringLiteral("RE-2026/7&B"),
                  QStringLiteral("Anna Berger"),
                  QStringLiteral("Rechnungsdatum:"),
                  QStringLiteral("02.03.2026"),
                  QStringLiteral("Hafenstraße 7"),
                  QStringLiteral("20457 Hamburg"),
                  QStringLiteral("Zahlungsziel:"),
                  QStringLiteral("16.03.2026"),
                  QStringLiteral("Leistungsdatum: 27.02.2026 | Sommerfest"),
                  QStringLiteral("Pos Beschreibung Menge Einzelpreis MwSt. Gesamt"),
                  QStringLiteral("1 DJ-Set <4 h> & Technik 2.5 400,00 EUR 19 % 1.000,00 EUR"),
                  QStringLiteral("2 Anfahrt 1 84,50 EUR 19 % 84,50 EUR"),
                  QStringLiteral("Nettobetrag: 1.084,50 EUR"),
                  QStringLiteral("zzgl. 19 % MwSt.: 206,06 EUR"),
                  QStringLiteral("Gesamtbetrag: 1.290,56 EUR"),
                  QStringLiteral("Bankverbindung:"),
                  QStringLiteral("Sparkasse KölnBonn"),
                  QStringLiteral("IBAN: DE02 3705 0198 0000 1234 56"),
                  QStringLiteral("BIC: COLSDE33XXX"),
                  QStringLiteral("Bitte überweisen Sie den Betrag von 1.290,56 EUR bis zum 16.03.2026 unter "
                                 "Angabe der Rechnungsnummer RE-2026/7&B."),
                  QStringLiteral("Danke für die <tolle> Zusammenarbeit!"),
                  QStringLiteral("DJ Mira Sandvik · mira@sandvik-sound.de · +49 221 555 0101 · USt-IdNr.: DE123456789"),
                  QStringLiteral("Seite 1 von 1")},
                 &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Steuer-Nr."))) << "the VAT id wins over the tax number";
    EXPECT_EQ(page_count(file), 1);

    // The title is the large regular face, the amount due bold in the payment note.
    const auto all = chunks(file);
    // The title must use the regular Liberation face at about 22 pt; a bold run would carry a <b>
    // tag in pdftohtml's output.
    const Chunk* title = find_chunk(all, QStringLiteral("RECHNUNG"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->font.startsWith(QStringLiteral("LiberationSans"))) << title->font.toStdString();
    EXPECT_FALSE(title->bold);
    EXPECT_NEAR(title->size, 22, 1);
    const Chunk* total = find_chunk(all, QStringLiteral("Gesamtbetrag:"));
    ASSERT_TRUE(total);
    EXPECT_TRUE(total->bold);
    EXPECT_NEAR(total->size, 11, 0.6);
}

TEST_F(InvoicePdfTest, FortyItemsContinueOnASecondPageUnderARepeatedHeader)
{
    const qint64 profile = add_profile(full_profile());
    // Forty items at 10 EUR and 19 % give a net of 400, tax of 76 and a gross of 476, more than
    // fit on the first page.
    std::vector<models::InvoiceItem> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(item<models::InvoiceItem>(QStringLiteral("Leistung %1").arg(i + 1), 1, 10, 19, i));
    const QString file = out(QStringLiteral("forty"));
    generate_invoice_pdf(invoice_of(items), profile, file);

    ASSERT_EQ(page_count(file), 2);
    const QStringList pages = page_texts(file);
    ASSERT_EQ(pages.size(), 2);
    // The gaps between header cells vary with the column widths, so each gap matches any run of
    // whitespace.
    const QRegularExpression header(QStringLiteral(R"(Pos\s+Beschreibung\s+Menge\s+Einzelpreis\s+MwSt\.\s+Gesamt)"));
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(pages[p].count(header), 1) << pages[p].toStdString();
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Seite %1 von 2").arg(p + 1)));
    }
    QStringList order;
    for (int i = 1; i <= 40; ++i)
        order << QStringLiteral("Leistung %1 ").arg(i);
    order << QStringLiteral("Gesamtbetrag: 476,00 EUR") << QStringLiteral("Bitte überweisen")
          << QStringLiteral("DJ Mira Sandvik · mira@sandvik-sound.de");
    QString missing;
    // The pages are joined and simplified so that line breaks and column spacing do not split the
    // expected strings.
    EXPECT_TRUE(in_order(pages.join(u' ').simplified(), order, &missing)) << missing.toStdString();
    // The totals follow the last item, so none of them may stand on the first page.
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Gesamtbetrag")));
}

TEST_F(InvoicePdfTest, MixedRatesShowOneVatRowPerRateAddingUpToTheStoredTax)
{
    const qint64 profile = add_profile(full_profile());
    // The 19 % base is 833.33 + 0.15 = 833.48 and the 7 % base is 3 × 33.33 = 99.99. The net is
    // 933.47, the taxes 158.36 and 7.00, the gross 1098.83.
    const models::Invoice inv =
        invoice_of({item<models::InvoiceItem>(QStringLiteral("DJ-Set"), 1, 833.33, 19, 0),
                    item<models::InvoiceItem>(QStringLiteral("Getränkepauschale"), 3, 33.33, 7, 1),
                    item<models::InvoiceItem>(QStringLiteral("Licht"), 1, 0.15, 19, 2)});
    const QString file = out(QStringLiteral("mixed"));
    generate_invoice_pdf(inv, profile, file);
    const QString text = flat_text(file);

    // Captures the rate, the base in parentheses and the tax of each per-rate row. The single-rate
    // invoices elsewhere print no base in this row.
    const QRegularExpression row(QStringLiteral(R"(zzgl\. (\d+) % MwSt\. \(([\d.,]+ EUR)\): ([\d.,]+ EUR))"));
    std::vector<QRegularExpressionMatch> rows;
    for (const auto& m : row.globalMatch(text))
        rows.push_back(m);
    ASSERT_EQ(rows.size(), 2u) << text.toStdString();
    EXPECT_EQ(rows[0].captured(1), QStringLiteral("19"));
    EXPECT_EQ(rows[0].captured(2), QStringLiteral("833,48 EUR"));
    EXPECT_EQ(rows[1].captured(1), QStringLiteral("7"));
    EXPECT_EQ(rows[1].captured(2), QStringLiteral("99,99 EUR"));
    const double sum = amount_of(rows[0].captured(3)) + amount_of(rows[1].captured(3));
    // The printed per-rate taxes must add up to the stored tax.
    EXPECT_NEAR(sum, *inv.amount_tax, 0.001);
    QString missing;
    EXPECT_TRUE(in_order(text,
                         {QStringLiteral("Nettobetrag: 933,47 EUR"), QStringLiteral("zzgl. 19 %"),
                          QStringLiteral("zzgl. 7 %"), QStringLiteral("Gesamtbetrag: 1.098,83 EUR")},
                         &missing))
        << missing.toStdString() << text.toStdString();
}

TEST_F(InvoicePdfTest, StoredTotalsRatesAndMissingParts)
{
    // No profile: empty sender, no bank block, no footer line; stored totals that differ from the
    // items are printed as stored; a stored rate of 0 prints as 0 %; 7.5 rounds to 8.
    models::Invoice inv = invoice_of({item<models::InvoiceItem>(QStringLiteral("Set"), 1, 100, 7.5, 0)});
    inv.amount_net = 500;
    inv.amount_tax = 0;
    inv.amount_gross = 500;
    inv.tax_rate = 0;
    inv.due_date = std::nullopt;
    const QString file = out(QStringLiteral("stored"));
    // 999 names a profile this test never added, so the letterhead carries no sender data.
    generate_invoice_pdf(inv, 999, file);
    const QString text = flat_text(file);
    QString missing;
    // With no due date, both the header field and the payment note show the dash.
    EXPECT_TRUE(in_order(text,
                         {QStringLiteral("Zahlungsziel: –"), QStringLiteral("1 Set 1 100,00 EUR 8 % 100,00 EUR"),
                          QStringLiteral("Nettobetrag: 500,00 EUR"), QStringLiteral("zzgl. 0 % MwSt.: 0,00 EUR"),
                          QStringLiteral("Gesamtbetrag: 500,00 EUR"), QStringLiteral("bis zum – unter"),
                          QStringLiteral("Seite 1 von 1")},
                         &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Bankverbindung")));
    EXPECT_FALSE(text.contains(QStringLiteral("Leistungsdatum")));

    // No stored rate prints 19 %; a BIC alone brings no bank block.
    models::Profile bic_only;
    bic_only.name = QStringLiteral("Solo");
    bic_only.bank_bic = QStringLiteral("COLSDE33");
    // Clearing the stored rate makes the tax row fall back to 19 %, while the stored tax of 0 is
    // still printed.
    inv.tax_rate = std::nullopt;
    const QString second = out(QStringLiteral("norate"));
    generate_invoice_pdf(inv, add_profile(bic_only), second);
    const QString text2 = flat_text(second);
    EXPECT_TRUE(text2.contains(QStringLiteral("zzgl. 19 % MwSt.: 0,00 EUR"))) << text2.toStdString();
    EXPECT_FALSE(text2.contains(QStringLiteral("BIC")));
    EXPECT_TRUE(text2.contains(QStringLiteral("Solo Seite 1 von 1")) || text2.contains(QStringLiteral("Solo")));
}

TEST_F(InvoicePdfTest, EnglishLabelsKeepTheGermanDigitGrouping)
{
    i18n::save_lang(QStringLiteral("en"));
    const qint64 profile = add_profile(full_profile());
    const QString file = out(QStringLiteral("english"));
    // A net of 1234.56 at 19 % gives 234.5664, printed 234,57, for a total of 1469.13. The amounts
    // keep dot grouping and comma decimals under English labels.
    generate_invoice_pdf(invoice_of({item<models::InvoiceItem>(QStringLiteral("Set"), 1, 1234.56, 19, 0)}), profile,
                         file);
    const QString text = flat_text(file);
    QString missing;
    EXPECT_TRUE(
        in_order(text,
                 {QStringLiteral("INVOICE"), QStringLiteral("VAT ID: DE123456789"), QStringLiteral("Invoice no.:"),
                  QStringLiteral("Invoice date:"), QStringLiteral("Due date:"),
                  QStringLiteral("Item Description Quantity Unit price VAT Total"),
                  QStringLiteral("Net amount: 1.234,56 EUR"), QStringLiteral("plus 19 % VAT: 234,57 EUR"),
                  QStringLiteral("Total amount: 1.469,13 EUR"), QStringLiteral("Bank details:"),
                  QStringLiteral("Please transfer the amount of 1.469,13 EUR by 16.03.2026, quoting invoice number"),
                  QStringLiteral("Page 1 of 1")},
                 &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();

    const QString quote = out(QStringLiteral("quote"));
    // The English offer has labels of its own, with "Service" where the invoice says
    // "Description".
    generate_offer_pdf(offer_of({item<models::OfferItem>(QStringLiteral("Set"), 1, 100, 19, 0)}), profile, quote);
    EXPECT_TRUE(in_order(flat_text(quote),
                         {QStringLiteral("QUOTE"), QStringLiteral("Quote no.:"), QStringLiteral("Date:"),
                          QStringLiteral("Valid until:"), QStringLiteral("Item Service"),
                          QStringLiteral("This quote is subject to change"), QStringLiteral("Page 1 of 1")},
                         &missing))
        << missing.toStdString();
}

TEST_F(InvoicePdfTest, TheOfferSumsItsItemsEachAtItsOwnRate)
{
    const qint64 profile = add_profile(full_profile());
    // 1000 at 19 % and 2 × 50 at 7 % give a net of 1100, taxes of 190 and 7, and a gross of 1297.
    // With two rates, each tax row shows its base.
    models::Offer offer = offer_of({item<models::OfferItem>(QStringLiteral("Hochzeit DJ"), 1, 1000, 19, 0),
                                    item<models::OfferItem>(QStringLiteral("Catering-Anteil"), 2, 50, 7, 1)});
    offer.notes = QStringLiteral("Inklusive Auf- & Abbau");
    const QString file = out(QStringLiteral("offer"));
    generate_offer_pdf(offer, profile, file);
    const QString text = flat_text(file);
    QString missing;
    EXPECT_TRUE(in_order(
        text,
        {QStringLiteral("ANGEBOT"), QStringLiteral("Kellerwerk & Co <Events>"), QStringLiteral("Angebotsnummer:"),
         QStringLiteral("ANG-2026-003"), QStringLiteral("Datum:"), QStringLiteral("01.02.2026"),
         QStringLiteral("Gültig bis:"), QStringLiteral("28.02.2026"), QStringLiteral("Pos Leistung Menge"),
         QStringLiteral("1 Hochzeit DJ 1 1.000,00 EUR 19 % 1.000,00 EUR"),
         QStringLiteral("2 Catering-Anteil 2 50,00 EUR 7 % 100,00 EUR"), QStringLiteral("Nettobetrag: 1.100,00 EUR"),
         QStringLiteral("zzgl. 19 % MwSt. (1.000,00 EUR): 190,00 EUR"),
         QStringLiteral("zzgl. 7 % MwSt. (100,00 EUR): 7,00 EUR"), QStringLiteral("Gesamtbetrag: 1.297,00 EUR"),
         QStringLiteral("Dieses Angebot ist freibleibend und gilt bis zum angegebenen Datum."),
         QStringLiteral("Inklusive Auf- & Abbau"),
         QStringLiteral("DJ Mira Sandvik · mira@sandvik-sound.de · +49 221 555 0101 Seite 1 von 1")},
        &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();
    // Offers print neither a bank block nor a payment request.
    EXPECT_FALSE(text.contains(QStringLiteral("Bankverbindung")));
    EXPECT_FALSE(text.contains(QStringLiteral("Bitte überweisen")));
    // The offer footer runs from the phone straight to the page label, with no VAT id between
    // them.
    EXPECT_FALSE(text.contains(QStringLiteral("USt-IdNr.: DE123456789 Seite")));

    // Without items: the header row alone and totals of 0 at 19 %.
    const QString empty = out(QStringLiteral("empty"));
    // With no items, the totals still print, all of them zero at the default 19 %.
    generate_offer_pdf(offer_of({}), profile, empty);
    const QString text2 = flat_text(empty);
    EXPECT_TRUE(in_order(text2,
                         {QStringLiteral("Pos Leistung Menge Einzelpreis MwSt. Gesamt Nettobetrag: 0,00 EUR"),
                          QStringLiteral("zzgl. 19 % MwSt.: 0,00 EUR"), QStringLiteral("Gesamtbetrag: 0,00 EUR")},
                         &missing))
        << missing.toStdString() << text2.toStdString();
}

TEST_F(InvoicePdfTest, LogoSettingsChooseFileSizeAndSide)
{
    const qint64 profile = add_profile(full_profile());
    const models::Invoice inv = invoice_of({item<models::InvoiceItem>(QStringLiteral("Set"), 1, 100, 19, 0)});
    // Writes the invoice under the given name and returns the printed width in cm of each embedded
    // image.
    auto logo_edges = [&](const QString& name) {
        const QString file = out(name);
        generate_invoice_pdf(inv, profile, file);
        std::vector<double> edges;
        for (const auto& image : images(file))
            edges.push_back(image[2]);
        return edges;
    };

    // The default logo at the invoice's 1.4 cm; the size setting in whole millimetres, at least 8.
    struct Case {
        const char* size_mm;
        double edge_cm;
    };
    // The size counts in whole millimetres with a floor of 8. "7" gives 0.8 cm, while "abc" and
    // "12.5" fall back to the 1.4 cm default.
    for (const Case& c :
         {Case{"", 1.4}, Case{"40", 4.0}, Case{"7", 0.8}, Case{"13", 1.3}, Case{"abc", 1.4}, Case{"12.5", 1.4}}) {
        set("pdf_logo_size_mm", QString::fromUtf8(c.size_mm));
        const auto edges = logo_edges(QStringLiteral("size_") + QString::fromUtf8(c.size_mm));
        ASSERT_EQ(edges.size(), 1u) << c.size_mm;
        EXPECT_NEAR(edges[0], c.edge_cm, 0.02) << c.size_mm;
    }
    set("pdf_logo_size_mm", {});

    // A custom logo (not square: stretched to the square) replaces the default; once it is gone
    // the default comes back.
    const QString custom = QDir(config::DATA_DIR()).filePath(QStringLiteral("custom_logo.png"));
    // A 2:1 image of 120 × 60 pixels must still print as a 1.4 × 1.4 cm square.
    QImage wide(120, 60, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(custom));
    set("pdf_logo_path", custom);
    {
        const QString file = out(QStringLiteral("custom"));
        generate_invoice_pdf(inv, profile, file);
        const auto list = images(file);
        ASSERT_EQ(list.size(), 1u);
        // The pixels are embedded at their own 120 × 60; only the printed size changes.
        EXPECT_EQ(list[0][0], 120);
        EXPECT_EQ(list[0][1], 60);
        EXPECT_NEAR(list[0][2], 1.4, 0.02);
        EXPECT_NEAR(list[0][3], 1.4, 0.02);
    }
    // With the file removed while the setting still names it, the default logo is used again.
    QFile::remove(custom);
    EXPECT_EQ(logo_edges(QStringLiteral("deleted")).size(), 1u);

    // Hidden: no image, whatever the path says.
    ASSERT_TRUE(wide.save(custom));
    set("pdf_logo_show", QStringLiteral("0"));
    EXPECT_TRUE(logo_edges(QStringLiteral("hidden")).empty());
    set("pdf_logo_show", QStringLiteral("1"));

    // "left" puts the logo above the sender, which moves down by the logo and its gap; "auto"
    // keeps the invoice's right side.
    auto sender_top = [&](const char* align) {
        set("pdf_logo_align", QString::fromUtf8(align));
        const QString file = out(QStringLiteral("align_") + QString::fromUtf8(align));
        generate_invoice_pdf(inv, profile, file);
        const auto all = chunks(file);
        const Chunk* c = find_chunk(all, QStringLiteral("DJ Mira Sandvik"));
        return c ? c->top : -1.0;
    };
    const double right = sender_top("auto");
    const double left = sender_top("left");
    // With the logo on the left above it, the sender block moves down by about 1.5 cm, within 4
    // pt.
    EXPECT_NEAR(left - right, pdf_frame::cm(1.5), 4.0);
}

TEST_F(InvoicePdfTest, AnUnreadableLogoOrTargetRaisesNamingTheFile)
{
    const qint64 profile = add_profile(full_profile());
    const models::Invoice inv = invoice_of({item<models::InvoiceItem>(QStringLiteral("Set"), 1, 100, 19, 0)});
    // A file that exists where a custom logo would be but holds no image data.
    const QString broken = QDir(config::DATA_DIR()).filePath(QStringLiteral("custom_logo.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image at all");
    f.close();
    set("pdf_logo_path", broken);
    const QString target = out(QStringLiteral("broken_logo"));
    // Removing the target first lets the check below show that the failed run created nothing
    // there.
    QFile::remove(target);
    try {
        generate_invoice_pdf(inv, profile, target);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // The error must name the broken logo file, not the PDF being written.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(broken)) << e.what();
    }
    EXPECT_FALSE(QFile::exists(target));

    set("pdf_logo_path", {});
    const QString folder_target = QDir(config::DATA_DIR()).filePath(QStringLiteral("pdfs/taken.pdf"));
    // mkpath makes a folder at the very path the offer should be written to.
    ASSERT_TRUE(QDir().mkpath(folder_target));
    try {
        generate_offer_pdf(offer_of({}), profile, folder_target);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(folder_target)) << e.what();
    }
}

TEST_F(InvoicePdfTest, SenderAndRecipientBlocks)
{
    models::Profile p;
    p.name = QStringLiteral("Mira & Band");
    p.company = QStringLiteral("Mira & Band");
    p.address = QStringLiteral("Hof 3\nHinterhaus");
    p.city = QStringLiteral("Bonn");
    p.tax_number = QStringLiteral("205/1234");
    // A company equal to the name prints once, bold and with & escaped. The address's newline
    // stays inside its single block line.
    EXPECT_EQ(_sender_block(p).toStdString(),
              std::string("<b>Mira &amp; Band</b><br/>Hof 3\nHinterhaus<br/>Bonn<br/>Steuer-Nr.: 205/1234"));
    // Once a VAT id is set, it takes the last line in place of the tax number.
    p.tax_id = QStringLiteral("DE1");
    EXPECT_TRUE(_sender_block(p).endsWith(QStringLiteral("<br/>USt-IdNr.: DE1")));

    models::Contact c;
    // With only a name and a city, the name is escaped and no empty lines are left for the missing
    // fields.
    c.name = QStringLiteral("<Ben>");
    c.city = QStringLiteral("Bonn");
    EXPECT_EQ(_recipient_block(c), QStringLiteral("&lt;Ben&gt;<br/>Bonn"));
    c.postal_code = QStringLiteral("53111");
    // An empty company counts as missing, and the postal code goes in front of the city.
    c.company = QStringLiteral("");
    EXPECT_EQ(_recipient_block(c), QStringLiteral("&lt;Ben&gt;<br/>53111 Bonn"));
}

TEST_F(InvoicePdfTest, ADocumentNumberNeverWrapsInTheHeader)
{
    const qint64 profile = add_profile(full_profile());
    // Both numbers hold a slash and a hyphen, and the second is long. Each must stay on the same
    // line as its label.
    for (const char* number : {"LN-/RE-2026-001", "SANDVIK/RE-2026-10042"}) {
        models::Invoice inv = invoice_of({item<models::InvoiceItem>(QStringLiteral("Set"), 1, 100, 19, 0)});
        inv.invoice_number = QString::fromUtf8(number);
        const QString file = out(QStringLiteral("number"));
        generate_invoice_pdf(inv, profile, file);
        const QStringList pages = page_texts(file);
        ASSERT_FALSE(pages.isEmpty());
        const QStringList lines = pages[0].split(u'\n');
        // Finds the first line holding the label; the whole number must be on that same line.
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [](const QString& l) { return l.contains(QStringLiteral("Rechnungsnummer:")); });
        ASSERT_NE(line, lines.end()) << pages[0].toStdString();
        EXPECT_TRUE(line->contains(inv.invoice_number)) << number << "\n" << pages[0].toStdString();
    }
}

TEST_F(InvoicePdfTest, NumberAndDateForms)
{
    struct Q {
        double value;
        const char* text;
    };
    // Quantities print with up to six significant digits and switch to exponent form at a million:
    // 123456.7 gives 123457, and 1e6 gives 1e+06.
    for (const Q& q :
         {Q{1.0, "1"}, Q{2.5, "2.5"}, Q{0.25, "0.25"}, Q{1e6, "1e+06"}, Q{123456.7, "123457"}, Q{1.0 / 3, "0.333333"}})
        EXPECT_EQ(_format_quantity(q.value), QString::fromUtf8(q.text)) << q.value;
    // Rates round to whole numbers with halves going to the even neighbour, 7.5 to 8 and 6.5 to 6.
    // -0.4 prints as 0, without a sign.
    for (const Q& q : {Q{7.5, "8"}, Q{6.5, "6"}, Q{19.0, "19"}, Q{0.0, "0"}, Q{-0.4, "0"}})
        EXPECT_EQ(_format_rate(q.value), QString::fromUtf8(q.text)) << q.value;
    EXPECT_EQ(_format_date(std::nullopt), QStringLiteral("–"));
    EXPECT_EQ(_format_date(QDate(2026, 1, 5)), QStringLiteral("05.01.2026"));
    // A missing amount prints as zero, and 1234.125 prints as 1.234,12 EUR, the half cent going
    // down.
    EXPECT_EQ(_format_currency(std::nullopt), QStringLiteral("0,00 EUR"));
    EXPECT_EQ(_format_currency(1234.125), QStringLiteral("1.234,12 EUR"));
    EXPECT_EQ(_esc(QStringLiteral("a&b<c>d")), QStringLiteral("a&amp;b&lt;c&gt;d"));
}
