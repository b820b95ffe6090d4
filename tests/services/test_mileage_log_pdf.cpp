// The mileage log as PDF, read back with pdftotext and pdfinfo.

#include "services/export_service.h"

#include "controllers/settings_controller.h"
#include "export_test_data.h"
#include "i18n.h"
#include "pdf_test_helpers.h"

#include <algorithm>
#include <map>

using namespace export_test_data;
using namespace models;
namespace ex = export_service;

namespace {

/// The text of each page in reading order (pdftotext -raw), white space made single blanks.
QStringList raw_pages(const QString& path)
{
    // Writes the text to standard output ("-") so nothing is left on disk; -raw keeps the
    // content-stream order, which here is row by row.
    const auto result =
        testing_support::run_program(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // on a failed run the pages come from whatever was printed.
    EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
    // pdftotext ends every page with a form feed, so a two-page file splits into three pieces, the
    // last one empty.
    QStringList pages = result.out.split(QChar(u'\f'));
    // Only a trailing blank piece is dropped, and never the only one, so an empty output still
    // yields one (empty) page.
    if (pages.size() > 1 && pages.back().trimmed().isEmpty())
        pages.removeLast();
    // Line breaks and runs of blanks become single blanks, so each page compares as one line of
    // words.
    for (QString& page : pages)
        page = page.simplified();
    return pages;
}

class MileageLogPdfTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // German texts and euros are the defaults of every case; single cases switch language or
        // currency before they export.
        i18n::save_lang(QStringLiteral("de"));
        settings_controller::set_currency(QStringLiteral("EUR"));
        // Gigs are filed under the profile that DatabaseTest creates, and the export is asked for
        // that same id.
        owner = profile().id;
    }

    // Inserts one gig for the owner. The venue and city have defaults so a case names only what it
    // tests; an empty venue leaves just the city in the place column.
    void gig(const QString& title, QDate date, double km, std::optional<double> rate,
             const QString& venue = QStringLiteral("Halle 7"), const QString& city = QStringLiteral("Kiel"))
    {
        Gig g;
        g.profile_id = owner;
        g.title = title;
        g.date = date;
        g.travel_km = km;
        g.travel_rate = rate;
        g.location_name = venue;
        g.location_city = city;
        insert(g);
    }

    qint64 owner = 0;
};

} // namespace

TEST_F(MileageLogPdfTest, RowsTotalsAndEscapedTexts)
{
    // This replaces the EUR from SetUp, so the rate heading reads "CHF/km" and every amount ends
    // in "CHF".
    settings_controller::set_currency(QStringLiteral("CHF"));
    // The stored rate is 0.0, yet the expected row prints 0,30 and 125 × 0.30 = 37,50. The title's
    // markup must come out as literal text.
    gig(QStringLiteral("Hochzeit <b>&amp;</b> Feier"), QDate(2025, 6, 14), 125, 0.0);
    // 1080.5 × 0.42 = 453.81. Totals: 125 + 1080.5 = 1205,5 km and 37.50 + 453.81 = 491,31.
    gig(QStringLiteral("Stadtfest"), QDate(2025, 9, 1), 1080.5, 0.42, QString(), QStringLiteral("Lübeck"));
    // This gig is dated in 2024, so the 2025 log must leave it out.
    gig(QStringLiteral("Vorjahr"), QDate(2024, 9, 1), 99, 0.3);

    const QString path = out_path(QStringLiteral("Fahrtenbuch_2025.pdf"));
    EXPECT_EQ(ex::export_fahrtenbuch_pdf(owner, 2025, path), path);
    EXPECT_EQ(pdf_tests::page_count(path), 1);
    EXPECT_EQ(pdf_tests::info_field(path, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
    const QStringList pages = raw_pages(path);
    ASSERT_EQ(pages.size(), 1);
    const QString& text = pages.first();
    EXPECT_EQ(text, QStringLiteral("Fahrtenbuch 2025 Datum Veranstaltung Ort km CHF/km Kosten "
                                   "14.06.2025 Hochzeit <b>&amp;</b> Feier Halle 7 Kiel 125,0 0,30 37,50 CHF "
                                   "01.09.2025 Stadtfest Lübeck 1080,5 0,42 453,81 CHF "
                                   "Gesamt 1205,5 491,31 CHF"));
    // A one-page log carries no page footer.
    EXPECT_FALSE(text.contains(QStringLiteral("Vorjahr")));
    EXPECT_FALSE(text.contains(QStringLiteral("Seite")));
}

TEST_F(MileageLogPdfTest, LongLogsRepeatTheHeaderAndEmptyYearsKeepTheTotals)
{
    i18n::save_lang(QStringLiteral("en"));
    // Titles are zero-padded ("Gig 01" … "Gig 80") and dated one day apart. Day 79 after 1 January
    // 2025 is 21 March.
    for (int i = 0; i < 80; ++i)
        gig(QStringLiteral("Gig %1").arg(i + 1, 2, 10, QLatin1Char('0')), QDate(2025, 1, 1).addDays(i), 10, 0.5);
    const QString path = out_path(QStringLiteral("log.pdf"));
    ex::export_fahrtenbuch_pdf(owner, 2025, path);
    const QStringList pages = raw_pages(path);
    ASSERT_GE(pages.size(), 2);
    // pdfinfo and pdftotext must agree on the page count, so no empty page is written at the end.
    EXPECT_EQ(pdf_tests::page_count(path), pages.size());
    for (const QString& page : pages)
        EXPECT_TRUE(page.contains(QStringLiteral("Date Event Location km EUR/km Cost"))) << page.toStdString();
    // The title stands only at the top of the first page. The repeated heading row follows it on
    // each page.
    EXPECT_TRUE(pages.first().startsWith(QStringLiteral("Travel log 2025 Date")));
    EXPECT_FALSE(pages.last().contains(QStringLiteral("Travel log")));
    // In English the numbers keep the comma decimals. The totals are 80 × 10 = 800,0 km and 80 ×
    // 5.00 = 400,00.
    EXPECT_TRUE(pages.last().endsWith(QStringLiteral("21.03.2025 Gig 80 Halle 7 Kiel 10,0 0,50 5,00 EUR "
                                                     "Total 800,0 400,00 EUR")))
        << pages.last().toStdString();
    // Every row appears exactly once across all pages, so no row is lost or doubled at a page
    // break.
    EXPECT_EQ(pages.join(u' ').count(QStringLiteral(" 10,0 0,50 5,00 EUR")), 80);

    // The export writes over the same file. 2019 has no gigs, so only the title, the headings and
    // a zero total remain.
    ex::export_fahrtenbuch_pdf(owner, 2019, path);
    EXPECT_EQ(raw_pages(path),
              QStringList{QStringLiteral("Travel log 2019 Date Event Location km EUR/km Cost Total 0,0 0,00 EUR")});
}

TEST_F(MileageLogPdfTest, AmountsAndHeadingsStandOnOneLine)
{
    // The rate prints rounded as 100,00, but the cost uses the stored rate: 1000 × 99.99999 =
    // 99.999,99. Amounts get a thousands point; kilometres do not.
    gig(QStringLiteral("Tour"), QDate(2025, 3, 1), 1000, 99.99999);
    gig(QStringLiteral("Rückfahrt"), QDate(2025, 3, 2), 50000, 1.2);
    // 12.5 × 0.3 = 3.75. Totals: 51012,5 km and 99999.99 + 60000 + 3.75 = 160.003,74.
    gig(QStringLiteral("Kurz"), QDate(2025, 3, 3), 12.5, 0.3);
    const QString path = out_path(QStringLiteral("Fahrtenbuch_2025.pdf"));
    ex::export_fahrtenbuch_pdf(owner, 2025, path);

    // Unlike raw_pages, these page texts keep their line breaks, so each row can be checked to
    // stay on one printed line.
    const QStringList pages = pdf_tests::page_texts(path);
    ASSERT_EQ(pages.size(), 1);
    QStringList lines;
    for (const QString& line : pages.first().split(u'\n'))
        lines << line.simplified();
    // Returns the first line that contains `part`, or an empty string, which no expected line
    // equals.
    const auto line_with = [&](const QString& part) {
        for (const QString& line : lines)
            if (line.contains(part))
                return line;
        return QString();
    };
    EXPECT_EQ(line_with(QStringLiteral("Datum")), QStringLiteral("Datum Veranstaltung Ort km EUR/km Kosten"));
    EXPECT_EQ(line_with(QStringLiteral("Tour")), QStringLiteral("01.03.2025 Tour Halle 7 Kiel 1000,0 100,00 99.999,99 EUR"));
    EXPECT_EQ(line_with(QStringLiteral("Rückfahrt")),
              QStringLiteral("02.03.2025 Rückfahrt Halle 7 Kiel 50000,0 1,20 60.000,00 EUR"));
    EXPECT_EQ(line_with(QStringLiteral("Gesamt")), QStringLiteral("Gesamt 51012,5 160.003,74 EUR"));
}

TEST_F(MileageLogPdfTest, LargeKilometresAndAmountsNeverBreakInsideANumber)
{
    // Twenty long tours at the dialog's highest values, and one distance read in from older
    // records that no dialog would take: six- and seven-digit totals.
    for (int i = 0; i < 20; ++i)
        gig(QStringLiteral("Tour %1").arg(i + 1), QDate(2025, 1, 1).addDays(i), 9999.9, 10.0);
    // 1234567.8 × 9.99 = 12.333.332,32. With the twenty tours at 99.999,00 each, the totals come
    // to 1434565,8 km and 14.333.312,32.
    gig(QStringLiteral("Weltreise"), QDate(2025, 6, 1), 1234567.8, 9.99);
    const QString path = out_path(QStringLiteral("Fahrtenbuch_2025.pdf"));
    ex::export_fahrtenbuch_pdf(owner, 2025, path);

    const auto words = pdf_tests::placed_words(path);
    // Each number is one word, and an amount stands on one line with its currency.
    auto on_one_line = [&](const QString& number, const QString& then = QString()) {
        // Only the first word equal to `number` is checked. Without `then`, being one whole word
        // is enough.
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i].text != number)
                continue;
            if (then.isEmpty())
                return true;
            // The currency must be the very next word and have the same top edge, i.e. stand on
            // the same line.
            return i + 1 < words.size() && words[i + 1].text == then && words[i + 1].y_min == words[i].y_min;
        }
        return false;
    };
    for (const auto& [number, then] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("9999,9"), QString()},
             {QStringLiteral("10,00"), QString()},
             {QStringLiteral("99.999,00"), QStringLiteral("EUR")},
             {QStringLiteral("1234567,8"), QString()},
             {QStringLiteral("12.333.332,32"), QStringLiteral("EUR")},
             {QStringLiteral("1434565,8"), QString()},                  // the kilometres in all
             {QStringLiteral("14.333.312,32"), QStringLiteral("EUR")}}) // the costs in all
        EXPECT_TRUE(on_one_line(number, then)) << number.toStdString();

    // The columns do not run into each other: on every line the words stand apart, left to right.
    std::map<double, std::vector<pdf_tests::PlacedWord>> lines;
    // Words are grouped by their exact top edge, so words on one printed line share a key.
    for (const auto& word : words)
        lines[word.y_min].push_back(word);
    // This relies on placed_words listing each line's words from left to right; a gap must
    // separate each word from the next.
    for (const auto& [y, line] : lines)
        for (std::size_t i = 1; i < line.size(); ++i)
            EXPECT_LT(line[i - 1].x_max, line[i].x_min)
                << line[i - 1].text.toStdString() << " | " << line[i].text.toStdString();
    // The totals row holds "Gesamt", the kilometres and the costs on one line.
    const auto total = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == u"Gesamt"; });
    // ASSERT, because `total` is dereferenced next.
    ASSERT_NE(total, words.end());
    // The four words are "Gesamt", the kilometre total, the cost total and "EUR".
    EXPECT_EQ(lines[total->y_min].size(), 4u);
}
