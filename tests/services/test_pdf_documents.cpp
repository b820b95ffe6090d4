// Setlist, contract, tech-rider and activity-report PDFs, read back with pdftotext and pdftohtml.

#include "services/pdf_service.h"

#include "controllers/contract_controller.h"
#include "pdf_documents_fixture.h"
#include "platform/clock.h"
#include "support/python.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace pdf_service;
using namespace pdf_tests;

namespace {

// Builds a track with genre "Techno" and key "8A" fixed. Leaving the bpm or duration empty lets a
// test check how missing values print; the setlist expects "–" for an empty artist, a bpm of 0 and
// no duration.
models::Track track(const QString& title, std::optional<double> bpm, std::optional<qint64> seconds,
                    const QString& artist = QStringLiteral("Moderat"))
{
    models::Track t;
    t.title = title;
    t.artist = artist;
    t.genre = QStringLiteral("Techno");
    t.bpm = bpm;
    t.key = QStringLiteral("8A");
    t.duration_sec = seconds;
    return t;
}

// A setlist row at the stored `position`. Passing nullopt leaves the row without a track, which
// the setlist skips as a removed track.
models::SetlistTrack entry(qint64 position, std::optional<models::Track> t)
{
    models::SetlistTrack e;
    e.position = position;
    // The track is set only when one is given, so an empty optional keeps the row trackless.
    if (t)
        e.track = *t;
    return e;
}

/// The font size (pt) of the first chunk of text that holds `needle`, and whether it is bold.
std::pair<double, bool> face_of(const QString& pdf, const QString& needle)
{
    // pdftohtml in XML mode: -i leaves images out, -zoom 1 keeps font sizes at the page's own
    // scale in pt, and -stdout with -q puts only the XML into `xml.out`.
    const auto xml = testing_support::run_program(
        QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-zoom"),
                                      QStringLiteral("1"), QStringLiteral("-stdout"), QStringLiteral("-q"), pdf});
    // Maps each fontspec id to its size. Text elements name their font only by this id, so every
    // spec is read before any text is matched.
    std::map<QString, double> sizes;
    const QRegularExpression spec(QStringLiteral(R"re(<fontspec id="(\d+)" size="([\d.]+)")re"));
    for (const auto& m : spec.globalMatch(xml.out))
        sizes[m.captured(1)] = m.captured(2).toDouble();
    // The lazy `(.*?)` keeps each match inside one text element. The captured inner markup still
    // holds any `<b>` for the bold check.
    const QRegularExpression text(QStringLiteral(R"re(<text [^>]*font="(\d+)">(.*?)</text>)re"));
    for (const auto& m : text.globalMatch(xml.out)) {
        QString t = m.captured(2);
        const bool bold = t.contains(QStringLiteral("<b>"));
        // Tags are stripped and the &amp; and &lt; entities undone, so needles with "&" or "<"
        // (such as "Warm-up <A> & B") match the printed text.
        t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        t.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        // The first chunk in document order wins. A needle that also occurs earlier in other print
        // reports that earlier face.
        if (t.contains(needle))
            return {sizes[m.captured(1)], bold};
    }
    // No chunk holds the needle: size 0 and not bold. Any EXPECT_NEAR against a real size then
    // fails.
    return {0, false};
}

} // namespace

// Each test sees the same "now", so the printed creation dates are fixed.
class DocumentsPdfTest : public DocumentTest {
  protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Fixing the clock before each test is what makes "10.04.2026" appear as the setlist's
        // date and as the activity report's "erstellt am".
        platform::clock::set_fixed_now(QDateTime(QDate(2026, 4, 10), QTime(12, 0)));
    }
};

// The rows print as position + 1: positions 0, 2 and 4 give 1, 3 and 5. BPM rounds to whole
// numbers, 127.6 to 128 and 121.4 to 121.
TEST_F(DocumentsPdfTest, TheSetlistShowsGigLineStatisticsAndTracksByStoredPosition)
{
    models::Profile p = full_profile();
    const qint64 profile = add_profile(p);
    models::Setlist setlist;
    // Markup characters in the name and notes must print verbatim, not be taken as markup.
    setlist.name = QStringLiteral("Warm-up <A> & B");
    setlist.notes = QStringLiteral("Übergang bei 2 & 3 langsam");
    models::Gig gig;
    gig.title = QStringLiteral("Clubnacht");
    gig.date = QDate(2026, 5, 2);
    gig.location_name = QStringLiteral("Kellerwerk");
    gig.location_city = QStringLiteral("Hamburg");
    setlist.gig = std::optional<models::Gig>(gig);
    // Worked numbers for the statistics line. Only the three rows with a track count, so "3
    // Tracks". The BPM of 0 stays out of the average: (127.6 + 121.4) / 2 = 124.5. The durations
    // add up to 245 + 3700 = 3945 s, which is 1:05:45.
    setlist.tracks = std::vector<models::SetlistTrack>{
        entry(0, track(QStringLiteral("Bad Kingdom"), 127.6, 245)),
        entry(1, std::nullopt), // a removed track: skipped, its number not reused
        entry(2, track(QStringLiteral("A New Error <Edit> & Dub"), 0, std::nullopt, QString())),
        entry(4, track(QStringLiteral("Rusty Nails"), 121.4, 3700)),
    };
    const QString file = out(QStringLiteral("setlist"));
    // The generator returns the path it wrote to.
    EXPECT_EQ(generate_setlist_pdf(setlist, profile, file), file);
    const QString text = flat_text(file);
    QString missing;
    EXPECT_TRUE(in_order(text,
                         {QStringLiteral("Warm-up <A> & B"), QStringLiteral("DJ Mira Sandvik"),
                          QStringLiteral("10.04.2026"), QStringLiteral("02.05.2026 · Kellerwerk · Hamburg"),
                          QStringLiteral("3 Tracks · Ø 124.5 BPM · Gesamtdauer: 1:05:45"),
                          QStringLiteral("# Titel Artist Genre BPM Tonart Dauer"),
                          QStringLiteral("1 Bad Kingdom Moderat Techno 128 8A 4:05"),
                          QStringLiteral("3 A New Error <Edit> & Dub – Techno – 8A –"),
                          QStringLiteral("5 Rusty Nails Moderat Techno 121 8A 1:01:40"),
                          QStringLiteral("Übergang bei 2 & 3 langsam"),
                          QStringLiteral("DJ Mira Sandvik · mira@sandvik-sound.de Seite 1 von 1")},
                         &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();
    // No row numbered 2 follows the first track, so the removed track's number is not printed.
    EXPECT_FALSE(text.contains(QStringLiteral("4:05 2 ")));
    EXPECT_TRUE(face_of(file, QStringLiteral("Warm-up")).second) << "the name is bold";

    // Without gig, profile and tracks: no gig line, the date alone, 0 tracks, an empty table.
    models::Setlist bare;
    bare.name = QStringLiteral("Leer");
    // An empty gig and an empty track list. Profile 999 was never added, so no profile line
    // prints.
    bare.gig = std::optional<models::Gig>();
    bare.tracks = std::vector<models::SetlistTrack>{};
    const QString second = out(QStringLiteral("bare"));
    set("pdf_logo_show", QStringLiteral("0"));
    generate_setlist_pdf(bare, 999, second);
    const QString text2 = flat_text(second);
    EXPECT_TRUE(in_order(
        text2,
        {QStringLiteral("Leer 10.04.2026"), QStringLiteral("0 Tracks # Titel"), QStringLiteral("Dauer Seite 1 von 1")},
        &missing))
        << missing.toStdString() << "\n"
        << text2.toStdString();
    // With no tracks the statistics line has no average BPM part.
    EXPECT_FALSE(text2.contains(QStringLiteral("BPM ·")));
}

// An all-capital line such as "AUFTRITTSVEREINBARUNG" or "§ 1  GEGENSTAND" is expected at 12 pt. A
// § line in mixed case is 9 pt bold. The short capital "ABC" and the date stay body text. The
// trailing blanks after "<Kellerwerk>" do not print.
TEST_F(DocumentsPdfTest, ContractLinesBecomeHeadingsBoldLinesGapsAndParagraphs)
{
    const qint64 profile = add_profile(full_profile());
    models::Contract contract;
    contract.content = QStringLiteral("AUFTRITTSVEREINBARUNG\n"
                                      "zwischen DJ Mira & <Kellerwerk>   \n"
                                      "\n"
                                      "§ 1  GEGENSTAND\n"
                                      "§ 2  Vergütung\n"
                                      "Die Gage beträgt 800 EUR.\n"
                                      "ABC\n"
                                      "02.05.2026\n");
    const QString file = out(QStringLiteral("contract"));
    generate_contract_pdf(contract, profile, file);
    const QString text = flat_text(file);
    QString missing;
    EXPECT_TRUE(in_order(
        text,
        {QStringLiteral("DJ Mira Sandvik · Lindenallee 12 · 50667 Köln"), QStringLiteral("AUFTRITTSVEREINBARUNG"),
         QStringLiteral("zwischen DJ Mira & <Kellerwerk>"), QStringLiteral("§ 1 GEGENSTAND"),
         QStringLiteral("§ 2 Vergütung"), QStringLiteral("Die Gage beträgt 800 EUR."), QStringLiteral("ABC"),
         QStringLiteral("02.05.2026"), QStringLiteral("DJ Mira Sandvik · mira@sandvik-sound.de · +49 221 555 0101"),
         QStringLiteral("Seite 1 von 1")},
        &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();

    struct Face {
        const char* line;
        double size;
        bool bold;
    };
    for (const Face& f :
         {Face{"AUFTRITTSVEREINBARUNG", 12, false}, Face{"GEGENSTAND", 12, false}, Face{"Vergütung", 9, true},
          Face{"Die Gage", 9, false}, Face{"ABC", 9, false}, Face{"02.05.2026", 9, false}}) {
        const auto [size, bold] = face_of(file, QString::fromUtf8(f.line));
        // Sizes are allowed 0.6 pt of slack, since the XML sizes need not be exact.
        EXPECT_NEAR(size, f.size, 0.6) << f.line;
        EXPECT_EQ(bold, f.bold) << f.line;
    }

    // No profile and no content: neither sender nor footer line, the page label still.
    models::Contract empty;
    const QString second = out(QStringLiteral("empty"));
    generate_contract_pdf(empty, 999, second);
    // An empty contract for an unknown profile prints nothing but the page label.
    EXPECT_EQ(flat_text(second), QStringLiteral("Seite 1 von 1"));
}

// Blanks inside a line survive in -layout output; blanks at its start do not.
TEST_F(DocumentsPdfTest, ContractLinesKeepTheirInnerBlanksButNeverIndent)
{
    const qint64 profile = add_profile(full_profile());
    models::Contract contract;
    contract.content = QStringLiteral("Vertrag zwischen den Parteien\n"
                                      "      eingerückt getippt\n"
                                      "__________________          __________________\n"
                                      "DJ Lena Nord                Club Kompass\n");
    const QString file = out(QStringLiteral("blanks"));
    generate_contract_pdf(contract, profile, file);
    const QStringList pages = page_texts(file);
    ASSERT_EQ(pages.size(), 1);
    const QStringList lines = pages[0].split(u'\n');
    auto line_of = [&](const QString& needle) {
        for (const QString& l : lines)
            if (l.contains(needle))
                return l;
        return QString();
    };
    // The two names stand apart as typed.
    const QString names = line_of(QStringLiteral("DJ Lena Nord"));
    // At least six spaces between the names show the typed gap kept its width.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("DJ Lena Nord {6,}Club Kompass")).match(names).hasMatch())
        << pages[0].toStdString();
    // Leading blanks do not indent: every body line starts in the first line's column.
    const qsizetype column = line_of(QStringLiteral("Vertrag zwischen")).indexOf(QStringLiteral("Vertrag"));
    EXPECT_EQ(line_of(QStringLiteral("eingerückt")).indexOf(QStringLiteral("eingerückt")), column);
    EXPECT_EQ(names.indexOf(QStringLiteral("DJ Lena")), column);
}

// The probe length is the reference: a 120-line contract spills onto a second page, and its first
// page's count of " Ende" is how many lines fit.
TEST_F(DocumentsPdfTest, TheContractFooterNeverStandsAloneOnAPage)
{
    const qint64 profile = add_profile(full_profile());
    const QString footer = QStringLiteral("DJ Mira Sandvik · mira@sandvik-sound.de · +49 221 555 0101");
    auto contract_of = [](int lines) {
        QString content;
        for (int i = 1; i <= lines; ++i)
            content += QStringLiteral("Zeile %1 Ende\n").arg(i);
        models::Contract contract;
        contract.content = content;
        return contract;
    };
    // How many one-line paragraphs fill the first page.
    const QString probe = out(QStringLiteral("probe"));
    generate_contract_pdf(contract_of(120), profile, probe);
    const QStringList probe_pages = page_texts(probe);
    ASSERT_GE(probe_pages.size(), 2);
    // The " Ende" suffix makes "Zeile 1 Ende" distinct from "Zeile 11 Ende", so counts and
    // searches hit exactly one line.
    const int per_page = int(probe_pages[0].count(QStringLiteral(" Ende")));
    ASSERT_GT(per_page, 10);

    // Around the length where the footer would be the only thing left for the second page.
    int moved = 0;
    // The lengths run from six short of a full page to one over. This is where the footer alone
    // would otherwise be left for the next page.
    for (int n = per_page - 6; n <= per_page + 1; ++n) {
        SCOPED_TRACE(n);
        const QString file = out(QStringLiteral("footer"));
        generate_contract_pdf(contract_of(n), profile, file);
        const QStringList pages = page_texts(file);
        ASSERT_FALSE(pages.isEmpty());
        const QString last = pages.back();
        EXPECT_TRUE(last.contains(footer)) << last.toStdString();
        EXPECT_TRUE(last.contains(QStringLiteral("Zeile %1 Ende").arg(n))) << last.toStdString();
        // Every line printed once, in order, across the pages.
        QStringList expected;
        for (int i = 1; i <= n; ++i)
            expected << QStringLiteral("Zeile %1 Ende").arg(i);
        QString missing;
        // simplified() removes the layout spacing, so only the order of the lines is checked.
        EXPECT_TRUE(in_order(pages.join(u' ').simplified(), expected, &missing)) << missing.toStdString();
        EXPECT_EQ(int(pages.join(QString()).count(QStringLiteral(" Ende"))), n);
        // This counts lengths where the last page starts at line n - 1, meaning exactly the last
        // two lines were carried along with the footer.
        if (pages.size() > 1 && !pages.back().contains(QStringLiteral("Zeile %1 Ende").arg(n - 2)))
            moved += pages.back().contains(QStringLiteral("Zeile %1 Ende").arg(n - 1)) ? 1 : 0;
    }
    EXPECT_GE(moved, 1); // some length took exactly the last two lines along
}

TEST_F(DocumentsPdfTest, TheContractsSignatureBlockNeverSplitsAcrossPages)
{
    const models::Profile artist = full_profile();
    const qint64 profile = add_profile(artist);
    models::Gig gig;
    gig.title = QStringLiteral("Sommerfest");
    gig.date = QDate(2026, 7, 17);
    gig.location_name = QStringLiteral("Kellerwerk");
    gig.location_city = QStringLiteral("Köln");
    gig.start_time = QTime(22, 0);
    gig.fee_net = 800;
    gig.fee_gross = 952;
    gig.tax_rate = 19;
    gig.travel_km = 120;
    // The default template is filled as the controller fills it, with the organiser's contact
    // fields added by hand.
    QVariantMap context = contract_controller::build_context(gig, artist);
    context[QStringLiteral("contact_name")] = QStringLiteral("Carla Kompass");
    context[QStringLiteral("contact_company")] = QStringLiteral("Club Kompass GmbH");
    context[QStringLiteral("contact_address")] = QStringLiteral("Hafenstraße 3");
    context[QStringLiteral("contact_city")] = QStringLiteral("20457 Hamburg");
    const QString rendered = contract_controller::render_template(contract_controller::DEFAULT_TEMPLATE(), context);
    const QString footer = QStringLiteral("DJ Mira Sandvik · mira@sandvik-sound.de · +49 221 555 0101");

    // The default contract, and with added clauses before the signatures, moving the block
    // line by line over the end of the first page.
    const QString clauses_before = QStringLiteral("Gerichtsstand ist der Wohnsitz des Künstlers.");
    ASSERT_TRUE(rendered.contains(clauses_before));

    // Writes the contract with `extra` clauses added before the signatures, checks that the block
    // stands on one page, and returns the number of pages.
    auto pages_with_block_whole = [&](int extra) {
        SCOPED_TRACE(extra);
        QString added;
        for (int i = 1; i <= extra; ++i)
            added += QStringLiteral("\nZusatz %1 Ende").arg(i);
        models::Contract contract;
        // Each clause goes on its own line right after the last default clause, so the signature
        // block moves down one line per clause.
        contract.content = QString(rendered).replace(clauses_before, clauses_before + added);
        const QString file = out(QStringLiteral("signatures"));
        generate_contract_pdf(contract, profile, file);
        const QStringList pages = page_texts(file);
        // Unlike a line-by-line search, this matches the whole page text. That lets the names
        // pattern span the line break to the company line.
        auto page_of = [&](const QString& pattern) {
            const QRegularExpression line(pattern);
            for (qsizetype p = 0; p < pages.size(); ++p)
                if (line.match(pages[p]).hasMatch())
                    return p;
            return qsizetype(-1);
        };
        const qsizetype place_and_date = page_of(QStringLiteral("Ort, Datum: _+ +Ort, Datum: _+"));
        const qsizetype signatures = page_of(QStringLiteral("Unterschrift Künstler: _+ +Unterschrift Veranstalter"));
        // The company stands under the names (leading blanks do not indent).
        const qsizetype names = page_of(QStringLiteral("DJ Mira Sandvik {4,}Carla Kompass *\\n\\s*Club Kompass GmbH"));
        const std::string all = pages.join(u'\f').toStdString();
        EXPECT_GE(place_and_date, 0) << all;
        EXPECT_EQ(signatures, place_and_date) << all;
        EXPECT_EQ(names, place_and_date) << all;
        // The footer still never stands alone: the block stands on the last page with it.
        EXPECT_EQ(place_and_date, pages.size() - 1) << all;
        EXPECT_TRUE(!pages.isEmpty() && pages.back().contains(footer)) << all;
        EXPECT_EQ(int(pages.join(QString()).count(QStringLiteral(" Ende"))), extra); // each clause once
        return int(pages.size());
    };

    // The default contract as the program writes it, with its logo.
    pages_with_block_whole(0);
    // Without the logo it fits one page; clause by clause the block moves over the page's end.
    set("pdf_logo_show", QStringLiteral("0"));
    const int longest = 10;
    int two_pages = 0;
    // Each clause count from 0 to 10 is written. Those that take two pages are counted.
    for (int extra = 0; extra <= longest; ++extra)
        two_pages += pages_with_block_whole(extra) == 2 ? 1 : 0;
    EXPECT_GT(two_pages, 0);
    // Some lengths spill and some fit. The range therefore crosses the first page's end, and each
    // length still keeps the block whole.
    EXPECT_LT(two_pages, longest + 1);
}

TEST_F(DocumentsPdfTest, TheTechRiderIsAChecklistWhoseHeaderStandsOnTheFirstPageOnly)
{
    models::Gig gig;
    gig.title = QStringLiteral("Sommerfest & Co");
    gig.date = QDate(2026, 7, 4);
    gig.location_city = QStringLiteral("Köln");
    QVariantList items;
    items.append(
        QVariantMap{{QStringLiteral("text"), QStringLiteral("2x CDJ-3000 <Link>")}, {QStringLiteral("checked"), true}});
    items.append(QVariantMap{{QStringLiteral("text"), QStringLiteral("Monitorbox & Stativ")},
                             {QStringLiteral("checked"), false}});
    // An item with no text still prints its checked box alone ("☑").
    items.append(QVariantMap{{QStringLiteral("checked"), true}});
    // 45 more items, checked at even i, so "Punkt 1" is ticked and "Punkt 2" is not. The 48 items
    // take two pages.
    for (int i = 0; i < 45; ++i)
        items.append(QVariantMap{{QStringLiteral("text"), QStringLiteral("Punkt %1").arg(i + 1)},
                                 {QStringLiteral("checked"), i % 2 == 0}});
    const QString file = out(QStringLiteral("rider"));
    generate_rider_pdf(gig, items, file);

    const QStringList pages = page_texts(file);
    ASSERT_EQ(pages.size(), 2);
    QString missing;
    EXPECT_TRUE(
        in_order(pages[0].simplified(),
                 {QStringLiteral("TECH-RIDER"), QStringLiteral("Sommerfest & Co · 04.07.2026"), QStringLiteral("Köln"),
                  QStringLiteral("✓ Anforderung"), QStringLiteral("☑ 2x CDJ-3000 <Link>"),
                  QStringLiteral("☐ Monitorbox & Stativ"), QStringLiteral("☑"), QStringLiteral("☑ Punkt 1"),
                  QStringLiteral("☐ Punkt 2"), QStringLiteral("Seite 1 von 2")},
                 &missing))
        << missing.toStdString() << "\n"
        << pages[0].toStdString();
    // The header row with "Anforderung" belongs to the first page only.
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Anforderung")));
    EXPECT_TRUE(
        in_order(pages[1].simplified(), {QStringLiteral("Punkt 45"), QStringLiteral("Seite 2 von 2")}, &missing))
        << missing.toStdString();

    // In English the untitled gig prints "TECH RIDER –", the dash standing where the title would
    // be, and the labels are translated.
    i18n::save_lang(QStringLiteral("en"));
    models::Gig untitled;
    const QString second = out(QStringLiteral("english"));
    generate_rider_pdf(untitled, items.mid(0, 1), second);
    EXPECT_TRUE(in_order(
        flat_text(second),
        {QStringLiteral("TECH RIDER –"), QStringLiteral("✓ Requirement"), QStringLiteral("Page 1 of 1")}, &missing))
        << missing.toStdString() << flat_text(second).toStdString();
}

TEST_F(DocumentsPdfTest, TheActivityReportSummarisesKindsAndListsEveryRow)
{
    const qint64 profile = add_profile(full_profile());
    std::vector<next_action_controller::ActivityRow> rows;
    // The time is given in UTC. The expected text converts it to local time, so the check holds in
    // any time zone.
    const QDateTime done = QDateTime(QDate(2026, 3, 5), QTime(9, 30), Qt::UTC);
    for (int i = 0; i < 5; ++i)
        rows.push_back({done.addDays(i), QStringLiteral("gig"), i + 1, QStringLiteral("Gig %1").arg(i + 1),
                        QStringLiteral("Technik & <Licht> klären"), QDate(2026, 3, 4)});
    rows.push_back(
        {done, QStringLiteral("offer"), 7, QStringLiteral("ANG-2026-001"), QStringLiteral("Nachfassen"), std::nullopt});
    rows.push_back(
        {done, QStringLiteral("offer"), 8, QStringLiteral("ANG-2026-002"), QStringLiteral("Anrufen"), std::nullopt});
    rows.push_back(
        {QDateTime(), QStringLiteral("memo"), 9, QStringLiteral("Sonstiges"), QStringLiteral("Ablage"), std::nullopt});
    const QString file = out(QStringLiteral("activity"));
    generate_activity_pdf(rows, profile, file, QStringLiteral("01.03.2026 – 31.03.2026"));
    const QString text = flat_text(file);
    // This builds the date and time strings the report prints for that moment.
    const QString local = done.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    QString missing;
    EXPECT_TRUE(in_order(
        text,
        {QStringLiteral("Aktivitäts-Report"),
         QStringLiteral("Zeitraum: 01.03.2026 – 31.03.2026 · erstellt am 10.04.2026 · 8 Einträge"),
         QStringLiteral("Gig: 5 · Angebot: 2"), QStringLiteral("Zeitpunkt Typ Bezug Erledigter Schritt War fällig"),
         // The time goes on a second line of the narrow first column.
         local.left(10) + QStringLiteral(" Gig Gig 1 Technik & <Licht> klären 04.03.2026 ") + local.mid(11),
         QStringLiteral("Angebot ANG-2026-001 Nachfassen –"), QStringLiteral("– memo Sonstiges Ablage –"),
         QStringLiteral("DJ Mira Sandvik · mira@sandvik-sound.de Seite 1 von 1")},
        &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();
    // The summary names only kinds that have rows. Neither "Kontakt:" nor "Rechnung:" appears
    // here.
    EXPECT_FALSE(text.contains(QStringLiteral("Kontakt:")));
    EXPECT_FALSE(text.contains(QStringLiteral("Rechnung:")));

    const QString empty = out(QStringLiteral("empty"));
    // With no rows and no period text, the period reads "gesamt" and a no-entries note prints
    // under the header.
    generate_activity_pdf({}, profile, empty);
    EXPECT_TRUE(in_order(flat_text(empty),
                         {QStringLiteral("Zeitraum: gesamt · erstellt am 10.04.2026 · 0 Einträge"),
                          QStringLiteral("War fällig"), QStringLiteral("Keine Einträge im gewählten Zeitraum/Filter.")},
                         &missing))
        << missing.toStdString();

    // Many rows: the header row repeats on every page.
    std::vector<next_action_controller::ActivityRow> many(90, rows.front());
    const QString long_file = out(QStringLiteral("long"));
    generate_activity_pdf(many, profile, long_file);
    const QStringList pages = page_texts(long_file);
    ASSERT_GE(pages.size(), 2);
    // Every page repeats the header row and carries its own "Seite p von n" label.
    for (int p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].simplified().contains(QStringLiteral("Zeitpunkt Typ Bezug"))) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages.size())));
    }
}
