// The work of laying a long table out over pages grows with its rows, not with their square, in
// every document that has one. Counted as the table rows the page breaks go through, a figure
// that no load of the machine changes.

#include "services/export_service.h"
#include "services/pdf_frame.h"
#include "services/pdf_service.h"

#include "export_test_data.h"
#include "pdf_documents_fixture.h"

#include <functional>

using namespace pdf_service;

namespace {

/// Rows in each table: some twenty pages of each document.
constexpr int kRows = 800;

class PdfGrowthTest : public pdf_tests::DocumentTest {};

models::Invoice invoice_of(int items)
{
    models::Invoice invoice;
    invoice.invoice_number = QStringLiteral("RE-2026-001");
    invoice.date = QDate(2026, 3, 2);
    invoice.due_date = QDate(2026, 3, 16);
    models::Contact contact;
    contact.name = QStringLiteral("Anna Berger");
    invoice.contact = contact;
    invoice.gig = std::optional<models::Gig>();
    std::vector<models::InvoiceItem> rows;
    for (int i = 0; i < items; ++i) {
        models::InvoiceItem item;
        item.description = QStringLiteral("Leistung %1").arg(i + 1);
        item.unit_price = 100;
        item.position = i;
        rows.push_back(item);
    }
    invoice.items = rows;
    invoice.amount_net = 100.0 * items;
    return invoice;
}

models::Setlist setlist_of(int tracks)
{
    models::Setlist setlist;
    setlist.name = QStringLiteral("Marathon");
    setlist.gig = std::optional<models::Gig>();
    std::vector<models::SetlistTrack> entries;
    for (int i = 0; i < tracks; ++i) {
        models::Track track;
        track.title = QStringLiteral("Titel %1").arg(i + 1);
        track.bpm = 124;
        models::SetlistTrack entry;
        entry.position = i;
        entry.track = track;
        entries.push_back(entry);
    }
    setlist.tracks = entries;
    return setlist;
}

std::vector<next_action_controller::ActivityRow> activity_of(int count)
{
    std::vector<next_action_controller::ActivityRow> rows;
    const QDateTime done(QDate(2026, 3, 5), QTime(9, 30), Qt::UTC);
    for (int i = 0; i < count; ++i)
        rows.push_back({done.addSecs(i * 60), QStringLiteral("gig"), i + 1, QStringLiteral("Gig %1").arg(i + 1),
                        QStringLiteral("Technik klären"), QDate(2026, 3, 4)});
    return rows;
}

void add_travelled_gigs(qint64 profile_id, int count)
{
    database::db_session([&](database::Session& s) {
        for (int i = 0; i < count; ++i) {
            models::Gig gig;
            gig.profile_id = profile_id;
            gig.title = QStringLiteral("Gig %1").arg(i + 1);
            gig.date = QDate(2025, 1, 1).addDays(i % 365);
            gig.travel_km = 10 + i % 90;
            gig.location_name = QStringLiteral("Halle 7");
            gig.location_city = QStringLiteral("Kiel");
            s.insert(gig);
        }
    });
}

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
        // Each page break goes through the rows of its page and the one that no longer fits.
        // Copying the rest of the table at every break went through about kRows * pages rows.
        EXPECT_GE(pages, 15) << c.document;
        EXPECT_LE(handled, std::uint64_t(kRows + 2 * pages)) << c.document << ": " << handled << " rows handled";
        EXPECT_GE(handled, std::uint64_t(kRows / 2)) << c.document << ": the breaks are counted";
    }
}
