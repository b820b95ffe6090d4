// Where the documents break their pages: a page never holds only the closing footer (and its
// label) in any document at any length, in both languages; read back with pdftotext -layout.

#include "services/export_service.h"
#include "services/pdf_service.h"

#include "controllers/contract_controller.h"
#include "document_data.h"
#include "pdf_documents_fixture.h"

#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

using namespace pdf_service;
using namespace pdf_tests;
using namespace document_data;

namespace {

/// The longest document of each kind: past the second page of every table.
constexpr int kMostRows = 45;

/// The first year the mileage log's gigs are stored in: the log of `kFirstYear + n` has n rows.
constexpr int kFirstYear = 1950;

struct Kind {
    const char* name;
    /// Writes the document of `rows` rows to `path`.
    std::function<void(int rows, qint64 profile, const QString& path)> write;
    /// Header keys whose texts a repeated table header line holds; empty when none repeats.
    QStringList header_keys;
    /// Key of the label that opens the closing row of a table (the mileage log's totals), or empty.
    QString closing_row_key;
};

std::vector<Kind> kinds()
{
    const QString note = QStringLiteral("Zahlbar ohne Abzug.");
    const QString description = QStringLiteral("Leistung mit etwas längerer Beschreibung");
    return {
        {"invoice",
         [=](int rows, qint64 profile, const QString& path) {
             models::Invoice invoice = invoice_of(rows, description);
             invoice.notes = note;
             generate_invoice_pdf(invoice, profile, path);
         },
         {QStringLiteral("pdf_col_pos"), QStringLiteral("pdf_col_quantity")},
         {}},
        {"offer",
         [=](int rows, qint64 profile, const QString& path) {
             models::Offer offer = offer_of(rows, description);
             offer.notes = note;
             generate_offer_pdf(offer, profile, path);
         },
         {QStringLiteral("pdf_col_pos"), QStringLiteral("pdf_col_quantity")},
         {}},
        {"setlist",
         [](int rows, qint64 profile, const QString& path) { generate_setlist_pdf(setlist_of(rows), profile, path); },
         {QStringLiteral("pdf_col_track_title"), QStringLiteral("pdf_col_key")},
         {}},
        {"activity report",
         [](int rows, qint64 profile, const QString& path) { generate_activity_pdf(activity_of(rows), profile, path); },
         {QStringLiteral("pdf_col_timestamp"), QStringLiteral("pdf_col_type")},
         {}},
        {"mileage log",
         [](int rows, qint64 profile, const QString& path) {
             export_service::export_fahrtenbuch_pdf(profile, kFirstYear + rows, path);
         },
         {QStringLiteral("exp_pdf_event"), QStringLiteral("exp_pdf_costs")},
         QStringLiteral("exp_pdf_total")},
        {"tech rider",
         [](int rows, qint64, const QString& path) {
             models::Gig gig;
             gig.title = QStringLiteral("Clubnacht");
             gig.date = QDate(2026, 5, 2);
             generate_rider_pdf(gig, checklist_of(rows), path);
         },
         {},
         {}},
        {"contract",
         [](int rows, qint64 profile, const QString& path) {
             QString content = QStringLiteral("AUFTRITTSVEREINBARUNG\n\n");
             for (int i = 1; i <= rows; ++i)
                 content += QStringLiteral("Absatz %1 mit einer Zeile Vertragstext.\n").arg(i);
             const QString defaults = contract_controller::DEFAULT_TEMPLATE();
             content += QStringLiteral("\n\n") + defaults.mid(defaults.indexOf(QStringLiteral("Ort, Datum:")));
             models::Contract contract;
             contract.content = contract_controller::render_template(
                 content, {{QStringLiteral("artist_name"), QStringLiteral("Jonas Bauer")},
                           {QStringLiteral("contact_name"), QStringLiteral("Club Kompass")}});
             generate_contract_pdf(contract, profile, path);
         },
         {},
         {}},
    };
}

/// The lines of a page that are the document's own: neither blank, nor the closing footer, nor
/// the page label, nor the header of a table repeated there.
QStringList body_lines(const QString& page, const Kind& kind)
{
    static const QRegularExpression label(QStringLiteral("^(Seite \\d+ von \\d+|Page \\d+ of \\d+)$"));
    QStringList lines;
    for (const QString& line : page.split(u'\n')) {
        const QString text = line.simplified();
        if (text.isEmpty() || text.startsWith(QStringLiteral("DJ Mira Sandvik · ")) || label.match(text).hasMatch())
            continue;
        QStringList headers;
        for (const QString& key : kind.header_keys)
            headers << i18n::_(key);
        if (!headers.isEmpty() && in_order(text, headers))
            continue;
        lines << text;
    }
    return lines;
}

class PageBreaksTest : public DocumentTest, public testing::WithParamInterface<std::tuple<int, const char*>> {
  protected:
    static Kind kind() { return kinds()[std::size_t(std::get<0>(GetParam()))]; }
};

} // namespace

TEST_P(PageBreaksTest, NoPageHoldsOnlyTheFooterAndItsLabel)
{
    i18n::save_lang(QString::fromLatin1(std::get<1>(GetParam())));
    const Kind k = kind();
    const qint64 profile = add_profile(full_profile());
    for (int rows = 1; rows <= kMostRows; ++rows)
        add_travelled_gigs(profile, rows, kFirstYear + rows);
    int longest = 0;
    for (int rows = 1; rows <= kMostRows; ++rows) {
        SCOPED_TRACE(testing::Message() << k.name << " with " << rows << " rows");
        const QString file = out(QStringLiteral("rows_%1").arg(rows));
        k.write(rows, profile, file);
        const QStringList pages = page_texts(file);
        longest = std::max(longest, int(pages.size()));
        for (qsizetype p = 0; p < pages.size(); ++p) {
            const QStringList body = body_lines(pages[p], k);
            const bool only_closing_row =
                !k.closing_row_key.isEmpty() && body.size() == 1 && body.front().startsWith(i18n::_(k.closing_row_key));
            EXPECT_TRUE(!body.isEmpty() && !only_closing_row) << "page " << p + 1 << " of " << pages.size() << ":\n"
                                                              << pages[p].toStdString();
        }
    }
    EXPECT_GE(longest, 2) << "the longest documents continue on a second page";
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindInBothLanguages, PageBreaksTest,
    testing::Combine(testing::Range(0, int(kinds().size())), testing::Values("de", "en")), [](const auto& info) {
        QString name = QString::fromLatin1(kinds()[std::size_t(std::get<0>(info.param))].name);
        return (name.replace(u' ', u'_') + u'_' + QString::fromLatin1(std::get<1>(info.param))).toStdString();
    });

TEST_F(DocumentTest, ARowTallerThanAPageRunsOnOverThePagesWithNoLineLost)
{
    // An item described at the length of a few pages: its row splits between its lines where the
    // pages end, the header repeated above the rest, and no word printed past the foot.
    QStringList words;
    for (int i = 1; i <= 600; ++i)
        words << QStringLiteral("Wort%1").arg(i);
    models::Invoice invoice = invoice_of(3);
    auto items = invoice.items.get();
    items[1].description = words.join(u' ');
    invoice.items = items;
    const QString file = out(QStringLiteral("long_item"));
    generate_invoice_pdf(invoice, add_profile(full_profile()), file);
    const auto placed = placed_words(file);
    const double foot = pdf_frame::PAGE_HEIGHT - pdf_frame::cm(2.5);
    QStringList found;
    int headers = 0;
    for (const auto& w : placed) {
        if (w.text.startsWith(QStringLiteral("Wort"))) {
            EXPECT_LE(w.y_max, foot) << w.text.toStdString() << " on page " << w.page + 1;
            found << w.text;
        }
        headers += w.text == i18n::_("pdf_col_description") ? 1 : 0;
    }
    EXPECT_EQ(found, words);
    EXPECT_GE(page_count(file), 3);
    EXPECT_GE(headers, 3) << "the header stands on every page the table continues on";
    EXPECT_TRUE(flat_text(file).contains(QStringLiteral("Leistung 3"))) << "the items after it follow";
}
