// The work of laying a long table out over pages grows with its rows, not with their square, in
// every document that has one, and what the layout holds does not grow with them at all. Counted
// as the table rows the page breaks go through and as the bytes the allocations hold at the end
// of each page, figures that no load of the machine changes.

#include "services/export_service.h"
#include "services/mileage_log.h"
#include "services/pdf_frame.h"
#include "services/pdf_service.h"

#include "document_data.h"
#include "pdf_documents_fixture.h"
#include "support/live_heap.h"

#include <cstdio>
#include <functional>
#include <optional>

using namespace pdf_service;
using namespace pdf_tests;
using namespace document_data;

namespace {

/// Rows in each table: some twenty pages of each document.
constexpr int kRows = 800;

class PdfGrowthTest : public pdf_tests::DocumentTest {};

/// The most the allocations held beyond what they held before, at the end of any page while
/// `write` made its document.
qint64 peak_growth(const std::function<void()>& write)
{
    const qint64 before = testing_support::live_heap_bytes();
    qint64 peak = 0;
    pdf_frame::set_page_observer([&] { peak = std::max(peak, testing_support::live_heap_bytes() - before); });
    write();
    pdf_frame::set_page_observer({});
    return peak;
}

} // namespace

TEST_F(PdfGrowthTest, SplittingATableOverPagesHandlesEachRowAboutOnce)
{
    const qint64 profile = add_profile(full_profile());
    add_travelled_gigs(profile, kRows);
    const auto invoice = invoice_of(kRows);
    // Glyphs wider than an em (‱ is 1.7 em wide) take a second line where as many letters fit
    // on one.
    const auto wide_invoice = invoice_of(kRows / 2, QStringLiteral("‱‱‱ ‱‱‱ ‱‱‱ ‱‱‱"));
    const auto setlist = setlist_of(kRows);
    const auto activity = activity_of(kRows);
    const struct {
        const char* document;
        int rows;
        std::function<void(const QString&)> write;
    } cases[] = {
        {"invoice items", kRows, [&](const QString& path) { generate_invoice_pdf(invoice, profile, path); }},
        {"invoice items of wide glyphs", kRows / 2,
         [&](const QString& path) { generate_invoice_pdf(wide_invoice, profile, path); }},
        {"setlist", kRows, [&](const QString& path) { generate_setlist_pdf(setlist, profile, path); }},
        {"activity report", kRows, [&](const QString& path) { generate_activity_pdf(activity, profile, path); }},
        {"mileage log", kRows,
         [&](const QString& path) { export_service::export_fahrtenbuch_pdf(profile, 2025, path); }},
    };
    for (const auto& c : cases) {
        const QString path = out(QString::fromLatin1(c.document).replace(u' ', u'_'));
        const std::uint64_t before = pdf_frame::table_rows_handled_by_breaks();
        c.write(path);
        const std::uint64_t handled = pdf_frame::table_rows_handled_by_breaks() - before;
        const int pages = pdf_tests::page_count(path);
        // Each page break goes through the rows of its page and the one that no longer fits, in
        // each of the two layouts of a long document (one counts its pages, one writes them).
        // Copying the rest of the table at every break went through about rows * pages rows.
        EXPECT_GE(pages, 15) << c.document;
        EXPECT_LE(handled, std::uint64_t(2 * (c.rows + 2 * pages))) << c.document << ": " << handled << " rows handled";
        EXPECT_GE(handled, std::uint64_t(c.rows / 2)) << c.document << ": the breaks are counted";
        // The count that the labels were made from (measured where text surely fits its line) is
        // the count written.
        if (QString::fromLatin1(c.document) != u"mileage log") {
            EXPECT_TRUE(pdf_tests::page_texts(path).back().contains(QStringLiteral("Seite %1 von %1").arg(pages)))
                << c.document;
        }
    }
}

TEST_F(PdfGrowthTest, ADocumentHoldsAFewPagesAtATimeHoweverLongItsTable)
{
    const qint64 profile = add_profile(full_profile());
    const int rows[] = {kRows, 10 * kRows};
    add_travelled_gigs(profile, rows[0], 2024);
    add_travelled_gigs(profile, rows[1], 2023);
    const models::Invoice invoices[] = {
        invoice_of(rows[0], QStringLiteral("Leistung %1 mit etwas längerer Beschreibung")),
        invoice_of(rows[1], QStringLiteral("Leistung %1 mit etwas längerer Beschreibung"))};
    const struct {
        const char* document;
        std::function<void(int size, const QString& path)> write;
    } cases[] = {
        {"invoice", [&](int size, const QString& path) { generate_invoice_pdf(invoices[size], profile, path); }},
        {"mileage log",
         [&](int size, const QString& path) { export_service::export_fahrtenbuch_pdf(profile, 2024 - size, path); }},
    };
    // The fonts and the writer's own tables are set up by a first document.
    generate_invoice_pdf(invoice_of(50), profile, out(QStringLiteral("warm_up")));
    for (const auto& c : cases) {
        qint64 peak[2] = {};
        for (int size = 0; size < 2; ++size) {
            const QString path = out(QString::fromLatin1(c.document).replace(u' ', u'_') + QString::number(size));
            peak[size] = peak_growth([&] { c.write(size, path); });
            EXPECT_GT(pdf_tests::page_count(path), size == 0 ? 15 : 150) << c.document;
            std::printf("%s of %d rows: %lld KB held at most\n", c.document, rows[size],
                        static_cast<long long>(peak[size] / 1024));
        }
        // Ten times the rows hold a few pages as before, not ten times the pages (all pages
        // laid out before the first was written held about 30 KB per row).
        EXPECT_GT(peak[0], 0) << c.document;
        EXPECT_LT(peak[1], 3 * peak[0]) << c.document << ": " << peak[0] / 1024 << " KB, then " << peak[1] / 1024
                                        << " KB";
    }
}

TEST_F(PdfGrowthTest, TheMileageLogReadsOnlyWhatItPrints)
{
    // The log of every year runs to tens of thousands of rows: it reads the columns it prints,
    // so reading them holds little more than the rows it hands on (whole gig records, read and
    // then let go of, held several times as much).
    const qint64 profile = add_profile(full_profile());
    constexpr int kGigs = 8000;
    add_travelled_gigs(profile, kGigs / 2, 2023);
    add_travelled_gigs(profile, kGigs / 2, 2024);
    std::vector<mileage_log::Row> rows;
    const qint64 before = testing_support::live_heap_bytes();
    const std::optional<qint64> peak =
        testing_support::peak_heap_growth([&] { rows = mileage_log::rows(profile, std::nullopt); });
    if (!peak)
        GTEST_SKIP() << "the allocations can be followed one by one only in the sanitizer's build";
    const qint64 held = testing_support::live_heap_bytes() - before;
    ASSERT_EQ(rows.size(), std::size_t(kGigs));
    std::printf("%d rows of the mileage log: %lld KB held, %lld KB at most while read\n", kGigs,
                static_cast<long long>(held / 1024), static_cast<long long>(*peak / 1024));
    EXPECT_LT(*peak, 2 * held) << held / 1024 << " KB held, " << *peak / 1024 << " KB while read";
}
