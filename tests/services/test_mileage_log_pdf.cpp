// The mileage log as PDF, read back with pdftotext and pdfinfo.

#include "services/export_service.h"

#include "controllers/settings_controller.h"
#include "export_test_data.h"
#include "i18n.h"
#include "pdf_test_helpers.h"

using namespace export_test_data;
using namespace models;
namespace ex = export_service;

namespace {

/// The text of each page in reading order (pdftotext -raw), white space made single blanks.
QStringList raw_pages(const QString& path)
{
    const auto result =
        testing_support::run_program(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
    QStringList pages = result.out.split(QChar(u'\f'));
    if (pages.size() > 1 && pages.back().trimmed().isEmpty())
        pages.removeLast();
    for (QString& page : pages)
        page = page.simplified();
    return pages;
}

class MileageLogPdfTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        i18n::save_lang(QStringLiteral("de"));
        settings_controller::set_currency(QStringLiteral("EUR"));
        owner = profile().id;
    }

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
    settings_controller::set_currency(QStringLiteral("CHF"));
    gig(QStringLiteral("Hochzeit <b>&amp;</b> Feier"), QDate(2025, 6, 14), 125, 0.0);
    gig(QStringLiteral("Stadtfest"), QDate(2025, 9, 1), 1080.5, 0.42, QString(), QStringLiteral("Lübeck"));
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
    EXPECT_FALSE(text.contains(QStringLiteral("Vorjahr")));
    EXPECT_FALSE(text.contains(QStringLiteral("Seite")));
}

TEST_F(MileageLogPdfTest, LongLogsRepeatTheHeaderAndEmptyYearsKeepTheTotals)
{
    i18n::save_lang(QStringLiteral("en"));
    for (int i = 0; i < 80; ++i)
        gig(QStringLiteral("Gig %1").arg(i + 1, 2, 10, QLatin1Char('0')), QDate(2025, 1, 1).addDays(i), 10, 0.5);
    const QString path = out_path(QStringLiteral("log.pdf"));
    ex::export_fahrtenbuch_pdf(owner, 2025, path);
    const QStringList pages = raw_pages(path);
    ASSERT_GE(pages.size(), 2);
    EXPECT_EQ(pdf_tests::page_count(path), pages.size());
    for (const QString& page : pages)
        EXPECT_TRUE(page.contains(QStringLiteral("Date Event Location km EUR/km Cost"))) << page.toStdString();
    EXPECT_TRUE(pages.first().startsWith(QStringLiteral("Travel log 2025 Date")));
    EXPECT_FALSE(pages.last().contains(QStringLiteral("Travel log")));
    EXPECT_TRUE(pages.last().endsWith(QStringLiteral("21.03.2025 Gig 80 Halle 7 Kiel 10,0 0,50 5,00 EUR "
                                                     "Total 800,0 400,00 EUR")))
        << pages.last().toStdString();
    EXPECT_EQ(pages.join(u' ').count(QStringLiteral(" 10,0 0,50 5,00 EUR")), 80);

    ex::export_fahrtenbuch_pdf(owner, 2019, path);
    EXPECT_EQ(raw_pages(path),
              QStringList{QStringLiteral("Travel log 2019 Date Event Location km EUR/km Cost Total 0,0 0,00 EUR")});
}

TEST_F(MileageLogPdfTest, AmountsAndHeadingsStandOnOneLine)
{
    gig(QStringLiteral("Tour"), QDate(2025, 3, 1), 1000, 99.99999);
    gig(QStringLiteral("Rückfahrt"), QDate(2025, 3, 2), 50000, 1.2);
    gig(QStringLiteral("Kurz"), QDate(2025, 3, 3), 12.5, 0.3);
    const QString path = out_path(QStringLiteral("Fahrtenbuch_2025.pdf"));
    ex::export_fahrtenbuch_pdf(owner, 2025, path);

    const QStringList pages = pdf_tests::page_texts(path);
    ASSERT_EQ(pages.size(), 1);
    QStringList lines;
    for (const QString& line : pages.first().split(u'\n'))
        lines << line.simplified();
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
