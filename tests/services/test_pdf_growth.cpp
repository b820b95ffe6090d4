// The work of laying a long table out over pages grows with its rows, not with their square, in
// every document that has one. Counted as the table rows the page breaks go through, a figure
// that no load of the machine changes.

#include "services/export_service.h"
#include "services/pdf_frame.h"
#include "services/pdf_service.h"

#include "pdf_document_data.h"
#include "pdf_documents_fixture.h"

#include <functional>

using namespace pdf_service;
using namespace pdf_tests;

namespace {

/// Rows in each table: some twenty pages of each document.
constexpr int kRows = 800;

class PdfGrowthTest : public pdf_tests::DocumentTest {};

} // namespace

TEST_F(PdfGrowthTest, SplittingATableOverPagesHandlesEachRowAboutOnce)
{
    const qint64 profile = add_profile(full_profile());
    add_travelled_gigs(profile, kRows);
    const auto invoice = invoice_of(kRows);
    const auto setlist = setlist_of(kRows);
    const auto activity = activity_of(kRows);
    const struct {
        const char* document;
        std::function<void(const QString&)> write;
    } cases[] = {
        {"invoice items", [&](const QString& path) { generate_invoice_pdf(invoice, profile, path); }},
        {"setlist", [&](const QString& path) { generate_setlist_pdf(setlist, profile, path); }},
        {"activity report", [&](const QString& path) { generate_activity_pdf(activity, profile, path); }},
        {"mileage log", [&](const QString& path) { export_service::export_fahrtenbuch_pdf(profile, 2025, path); }},
    };
    for (const auto& c : cases) {
        const QString path = out(QString::fromLatin1(c.document).replace(u' ', u'_'));
        const std::uint64_t before = pdf_frame::table_rows_handled_by_breaks();
        c.write(path);
        const std::uint64_t handled = pdf_frame::table_rows_handled_by_breaks() - before;
        const int pages = pdf_tests::page_count(path);
        // Each page break goes through the rows of its page and the one that no longer fits, in
        // each of the two layouts of a long document (one counts its pages, one writes them).
        // Copying the rest of the table at every break went through about kRows * pages rows.
        EXPECT_GE(pages, 15) << c.document;
        EXPECT_LE(handled, std::uint64_t(2 * (kRows + 2 * pages))) << c.document << ": " << handled << " rows handled";
        EXPECT_GE(handled, std::uint64_t(kRows / 2)) << c.document << ": the breaks are counted";
    }
}
