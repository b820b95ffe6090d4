// The heading row of every table of the PDF documents, in both languages: each heading fits its
// column, wrapping at most between its words, never inside one; read back with pdftotext -bbox.

#include "services/export_service.h"
#include "services/pdf_service.h"

#include "controllers/settings_controller.h"
#include "pdf_documents_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace pdf_tests;

namespace {

// Only the name is set; the heading rows do not depend on the contact.
models::Contact club()
{
    models::Contact c;
    c.name = QStringLiteral("Anna Berger");
    return c;
}

// One line of 800 at 19 % gives the invoice and offer tables a body below their headings.
template <class Item> std::vector<Item> one_item()
{
    Item i;
    i.description = QStringLiteral("DJ-Set");
    i.quantity = 1;
    i.unit_price = 800;
    i.tax_rate = 19;
    i.position = 0;
    return {i};
}

/// The words of the heading row that begins with the word `first` on the first page: the words
/// on its line and on the lines a heading wrapped to (above and below it where the row centres
/// its cells).
QStringList heading_words(const QString& pdf, const QString& first)
{
    // The words of the heading row are taken as every word whose top edge lies within 15 points of
    // the word `first`. That band catches the lines a heading wraps to, but a stray word at that
    // height would be caught too.
    const auto words = placed_words(pdf);
    const auto start = std::find_if(words.begin(), words.end(), [&](const PlacedWord& w) { return w.text == first; });
    if (start == words.end())
        return {};
    QStringList found;
    for (const PlacedWord& w : words)
        if (std::abs(w.y_min - start->y_min) < 15)
            found << w.text;
    // Sorted, so the order in which wrapped lines are read does not matter.
    found.sort();
    return found;
}

class ColumnHeadersTest : public DocumentTest {};

} // namespace

TEST_F(ColumnHeadersTest, EveryHeadingFitsItsColumnInBothLanguages)
{
    // A gig with 120 km in 2026 gives the mileage log a row under its headings.
    const qint64 profile = add_profile(full_profile());
    models::Gig gig;
    gig.profile_id = profile;
    gig.title = QStringLiteral("Clubnacht");
    gig.date = QDate(2026, 5, 2);
    gig.travel_km = 120;
    database::db_session([&](database::Session& s) { s.insert(gig); });
    // EUR matches the literal "EUR/km" heading expected for the mileage log.
    settings_controller::set_currency(QStringLiteral("EUR"));

    // Each document with the texts of its headings.
    struct Document {
        const char* name;
        std::function<void(const QString& file)> write;
        std::vector<QString> headings;
    };
    // A lambda, so the `_()` texts are looked up anew after each save_lang.
    auto documents = [&] {
        using i18n::_;
        models::Invoice invoice;
        invoice.invoice_number = QStringLiteral("RE-2026-001");
        invoice.contact = club();
        invoice.items = one_item<models::InvoiceItem>();
        invoice.gig = std::optional<models::Gig>();
        models::Offer offer;
        offer.offer_number = QStringLiteral("ANG-2026-001");
        offer.contact = club();
        offer.items = one_item<models::OfferItem>();
        offer.gig = std::optional<models::Gig>();
        models::Track track;
        track.title = QStringLiteral("Bad Kingdom");
        track.bpm = 126;
        track.duration_sec = 245;
        models::SetlistTrack entry;
        entry.track = track;
        models::Setlist setlist;
        setlist.name = QStringLiteral("Warm-up");
        setlist.gig = std::optional<models::Gig>();
        setlist.tracks = std::vector<models::SetlistTrack>{entry};
        const QVariantList checklist{QVariantMap{{QStringLiteral("text"), QStringLiteral("CDJ")}}};
        const std::vector<next_action_controller::ActivityRow> rows{
            {QDateTime(QDate(2026, 3, 5), QTime(9, 30), Qt::UTC), QStringLiteral("gig"), 1, QStringLiteral("Gig 1"),
             QStringLiteral("Anrufen"), std::nullopt}};
        return std::vector<Document>{
            {"invoice", [=](const QString& f) { pdf_service::generate_invoice_pdf(invoice, profile, f); },
             {_("pdf_col_pos"), _("pdf_col_description"), _("pdf_col_quantity"), _("pdf_col_unit_price"),
              _("pdf_col_vat"), _("pdf_col_total")}},
            {"offer", [=](const QString& f) { pdf_service::generate_offer_pdf(offer, profile, f); },
             {_("pdf_col_pos"), _("pdf_col_service"), _("pdf_col_quantity"), _("pdf_col_unit_price"),
              _("pdf_col_vat"), _("pdf_col_total")}},
            {"setlist", [=](const QString& f) { pdf_service::generate_setlist_pdf(setlist, profile, f); },
             {QStringLiteral("#"), _("pdf_col_track_title"), _("pdf_col_artist"), _("pdf_col_genre"),
              QStringLiteral("BPM"), _("pdf_col_key"), _("pdf_col_duration")}},
            {"rider", [=](const QString& f) { pdf_service::generate_rider_pdf(gig, checklist, f); },
             {QStringLiteral("✓"), _("pdf_col_requirement")}},
            {"activity", [=](const QString& f) { pdf_service::generate_activity_pdf(rows, profile, f); },
             {_("pdf_col_timestamp"), _("pdf_col_type"), _("pdf_col_reference"), _("pdf_col_done_step"),
              _("pdf_col_was_due")}},
            {"mileage_log", [=](const QString& f) { export_service::export_fahrtenbuch_pdf(profile, 2026, f); },
             {_("exp_hdr_date"), _("exp_pdf_event"), _("exp_pdf_place"), QStringLiteral("km"),
              QStringLiteral("EUR/km"), _("exp_pdf_costs")}},
        };
    };

    // Both languages are checked, because the translated headings differ in length and in how they
    // wrap.
    for (const QString& lang : {QStringLiteral("de"), QStringLiteral("en")}) {
        i18n::save_lang(lang);
        for (const Document& document : documents()) {
            SCOPED_TRACE(testing::Message() << document.name << " in " << lang.toStdString());
            // One file per document and language, so a failing file can still be opened
            // afterwards.
            const QString file = out(QString::fromUtf8(document.name) + u'_' + lang);
            document.write(file);
            QStringList expected;
            // Each heading is split into its words. A heading broken inside a word would yield
            // fragments that are not in this list.
            for (const QString& heading : document.headings)
                expected << heading.split(u' ');
            expected.sort();
            // The row is found by the first word of its first heading, e.g. "#" for the setlist
            // and "✓" for the rider.
            EXPECT_EQ(heading_words(file, document.headings.front().section(u' ', 0, 0)), expected);
        }
    }
}
