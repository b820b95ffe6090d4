// How a contract is set on its pages: the signature block in the columns its template gives it and
// on one page, fill-ins that flow like text, and a closing footer that never stands alone; read
// back with pdftotext -layout and -bbox.

#include "services/pdf_service.h"

#include "controllers/contract_controller.h"
#include "pdf_documents_fixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace pdf_service;
using namespace pdf_tests;

namespace {

// The last sentence of the default contract before its signatures.
const QString kLastClause = QStringLiteral("Gerichtsstand ist der Wohnsitz des Künstlers.");
const QString kFooter = QStringLiteral("Jonas Bauer · jonas@bauer-musik.de · +49 30 555 0199");

models::Profile jonas()
{
    models::Profile p;
    p.name = QStringLiteral("Jonas Bauer");
    p.address = QStringLiteral("Kastanienallee 4");
    p.postal_code = QStringLiteral("10435");
    p.city = QStringLiteral("Berlin");
    p.email = QStringLiteral("jonas@bauer-musik.de");
    p.phone = QStringLiteral("+49 30 555 0199");
    return p;
}

/// The default contract rendered for `artist` and the organiser Club Kompass of `company`.
QString default_contract(const std::optional<models::Profile>& artist, const QString& company)
{
    models::Gig gig;
    gig.title = QStringLiteral("Sommerfest");
    gig.date = QDate(2026, 7, 17);
    gig.location_name = QStringLiteral("Kompass");
    gig.location_city = QStringLiteral("Leipzig");
    gig.start_time = QTime(22, 0);
    gig.fee_net = 800;
    gig.fee_gross = 952;
    gig.tax_rate = 19;
    QVariantMap context = contract_controller::build_context(gig, artist);
    context[QStringLiteral("contact_name")] = QStringLiteral("Club Kompass");
    context[QStringLiteral("contact_company")] = company;
    context[QStringLiteral("contact_city")] = QStringLiteral("04109 Leipzig");
    return contract_controller::render_template(contract_controller::DEFAULT_TEMPLATE(), context);
}

/// `count` one-line clauses, each ending with a line feed.
QString clauses(int count, const QString& word = QStringLiteral("Zusatz"))
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("%1 %2 Ende\n").arg(word).arg(i);
    return text;
}

/// The last line of `page` that matches `pattern`; empty when none does.
QString line_matching(const QString& page, const QRegularExpression& pattern)
{
    QString found;
    for (const QString& line : page.split(u'\n'))
        if (pattern.match(line).hasMatch())
            found = line;
    return found;
}

/// The page (from 0) whose text has a line matching `pattern`; -1 when none has.
qsizetype page_of(const QStringList& pages, const QString& pattern)
{
    const QRegularExpression line(pattern);
    for (qsizetype p = 0; p < pages.size(); ++p)
        if (!line_matching(pages[p], line).isEmpty())
            return p;
    return -1;
}

/// The lines of `page` that are neither blank nor the closing footer nor the page label.
QStringList body_lines(const QString& page)
{
    QStringList lines;
    for (const QString& line : page.split(u'\n')) {
        const QString text = line.trimmed();
        if (!text.isEmpty() && text != kFooter && !text.startsWith(QStringLiteral("Seite ")))
            lines << text;
    }
    return lines;
}

class ContractLayoutTest : public DocumentTest {
  protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        profile = add_profile(jonas());
    }

    /// Writes `content` as the contracts view writes a contract and returns its file.
    QString write(const QString& content, const QString& name, std::optional<qint64> profile_id = {}) const
    {
        models::Contract contract;
        contract.content = content;
        const QString file = out(name);
        generate_contract_pdf(contract, profile_id.value_or(profile), file);
        return file;
    }

    qint64 profile = 0;
};

} // namespace

TEST_F(ContractLayoutTest, TheSignatureColumnsStandAsTheTemplateAlignsThem)
{
    // The right-hand column of the block (the organiser's place and date, signature line, name and
    // company) starts at one place; the left-hand one at the margin, whatever the names' lengths.
    struct Case {
        const char* name;
        std::optional<models::Profile> artist;
        QString company;
    };
    models::Profile long_name = jonas();
    long_name.name = QStringLiteral("Jonas Bauer Musikproduktion und Veranstaltungstechnik");
    const std::vector<Case> cases{
        {"default", jonas(), QStringLiteral("Kompass Events GmbH")},
        {"long_artist", long_name, QStringLiteral("Kompass Events GmbH")},
        {"no_company", jonas(), QString()},
        {"no_profile", std::nullopt, QStringLiteral("Kompass Events GmbH")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(default_contract(c.artist, c.company), QString::fromUtf8(c.name),
                                   c.artist ? profile : 999);
        const auto words = placed_words(file);
        // The words at the start of each piece of the block, by the line they stand on.
        auto lefts_of = [&](const QString& text) {
            std::vector<double> lefts;
            for (const auto& w : words)
                if (w.text == text)
                    lefts.push_back(w.x_min);
            return lefts;
        };
        const auto place = lefts_of(QStringLiteral("Ort,"));
        const auto signature = lefts_of(QStringLiteral("Unterschrift"));
        ASSERT_EQ(place.size(), 2u);
        ASSERT_EQ(signature.size(), 2u);
        const double left = place[0];
        const double right = place[1];
        EXPECT_GT(right - left, pdf_frame::cm(6));
        EXPECT_NEAR(signature[0], left, 0.5);
        EXPECT_NEAR(signature[1], right, 0.5);
        const auto club = lefts_of(QStringLiteral("Club"));
        ASSERT_FALSE(club.empty());
        EXPECT_NEAR(club.back(), right, 0.5);
        if (c.artist) {
            // The artist's name under the first line: the last "Jonas" before the footer's.
            const auto artist = lefts_of(QStringLiteral("Jonas"));
            ASSERT_GE(artist.size(), 2u);
            EXPECT_NEAR(artist[artist.size() - 2], left, 0.5);
        }
        const auto events = lefts_of(QStringLiteral("Events"));
        if (c.company.isEmpty()) {
            EXPECT_TRUE(events.empty());
        } else {
            // "Kompass Events GmbH" under "Club Kompass", not at the margin (it stands in the
            // organiser's address first).
            ASSERT_EQ(events.size(), 2u);
            const auto kompass = lefts_of(QStringLiteral("Kompass"));
            ASSERT_FALSE(kompass.empty());
            EXPECT_NEAR(kompass.back(), right, 0.5);
            const QString text = page_texts(file).join(u'\n');
            const QString names = line_matching(text, QRegularExpression(QStringLiteral("Club Kompass$")));
            const QString company = line_matching(text, QRegularExpression(QStringLiteral("Kompass Events GmbH")));
            EXPECT_EQ(company.indexOf(QStringLiteral("Kompass Events")), names.indexOf(QStringLiteral("Club Kompass")))
                << names.toStdString() << "\n"
                << company.toStdString();
        }
    }
}

TEST_F(ContractLayoutTest, TheSignatureBlockWithItsLabelsStandsOnOnePage)
{
    const QString contract = default_contract(jonas(), QStringLiteral("Kompass Events GmbH"));
    // The clauses go after the last one of the default, the signatures stand two blank lines
    // under them.
    const qsizetype clauses_end = contract.indexOf(kLastClause) + kLastClause.size() + 1;
    const qsizetype signatures_at = contract.indexOf(QStringLiteral("Ort, Datum:"));
    ASSERT_GT(clauses_end, kLastClause.size());
    ASSERT_GT(signatures_at, clauses_end);
    const QString before = contract.left(clauses_end) + QStringLiteral("%1");
    const QString gap = contract.mid(clauses_end, signatures_at - clauses_end);
    const QString signatures = contract.mid(signatures_at);
    const QString labels = QStringLiteral("Für den Künstler:") + QString(28, u' ') + QStringLiteral("Für den Veranstalter:");
    const QString stacked = QStringLiteral("Für den Künstler:\n\n\n______________________________\nJ. Bauer\n\n"
                                           "Für den Veranstalter:\n\n\n______________________________\nC. Kompass\n"
                                           "Kompass Events GmbH, Leipzig");
    const QStringList side_by_side{QStringLiteral("Ort, Datum: _+ +Ort, Datum: _+"),
                                   QStringLiteral("Unterschrift Künstler: _+ +Unterschrift Veranstalter: _+"),
                                   QStringLiteral("Jonas Bauer +Club Kompass"), QStringLiteral(" {10,}Kompass Events GmbH")};

    struct Variant {
        const char* name;
        QString text;      // the contract, "%1" where the extra clauses go
        QStringList block; // the lines that stand on one page
        bool ends_body = true;
    };
    const std::vector<Variant> variants{
        {"default", before + gap + signatures, side_by_side},
        {"labels", before + gap + labels + QStringLiteral("\n\n\n") + signatures,
         QStringList{QStringLiteral("Für den Künstler: +Für den Veranstalter:")} + side_by_side},
        // A fill-in after the signatures has no names under it: it is no part of the block.
        {"fill_in_after", before + gap + signatures + QStringLiteral("\n\nAnlagen erhalten: ________"),
         side_by_side, false},
        {"stacked", before + gap + stacked,
         {QStringLiteral("Für den Künstler:"), QStringLiteral("J. Bauer"), QStringLiteral("Für den Veranstalter:"),
          QStringLiteral("C. Kompass"), QStringLiteral("Kompass Events GmbH, Leipzig")}},
    };
    for (const Variant& v : variants) {
        int on_two_pages = 0;
        for (int extra = 0; extra <= 15; ++extra) {
            SCOPED_TRACE(testing::Message() << v.name << " with " << extra << " clauses");
            const QString file = write(v.text.arg(clauses(extra)), QString::fromUtf8(v.name));
            const QStringList pages = page_texts(file);
            const std::string all = pages.join(u'\f').toStdString();
            ASSERT_FALSE(pages.isEmpty());
            const qsizetype block_page = page_of(pages, v.block.first());
            EXPECT_GE(block_page, 0) << all;
            for (const QString& line : v.block)
                EXPECT_EQ(page_of(pages, line), block_page) << line.toStdString() << "\n" << all;
            // The footer ends the last page, never alone; a block that ends the body stands
            // with it.
            EXPECT_TRUE(pages.back().contains(kFooter)) << all;
            EXPECT_FALSE(body_lines(pages.back()).isEmpty()) << all;
            if (v.ends_body) {
                EXPECT_EQ(block_page, pages.size() - 1) << all;
            }
            EXPECT_EQ(int(pages.join(QString()).count(QStringLiteral(" Ende"))), extra) << all;
            on_two_pages += pages.size() == 2 ? 1 : 0;
        }
        // The clauses move the block over the end of the first page.
        EXPECT_GT(on_two_pages, 0) << v.name;
    }
}

TEST_F(ContractLayoutTest, AFillInFormFlowsOnOverThePages)
{
    // Thirty fields with room between them are no block to keep together: they start on the
    // first page under the title, with names under them too.
    QString form = QStringLiteral("ANMELDEBOGEN\n\nBitte füllen Sie alle Felder vollständig aus.\n\n");
    for (int i = 1; i <= 30; ++i)
        form += QStringLiteral("Feld %1: ______________________________\n\n").arg(i);
    for (const QString& names : {QString(), QStringLiteral("Jonas Bauer                            Club Kompass\n")}) {
        SCOPED_TRACE(names.isEmpty() ? "without names" : "with names");
        const QString file = write(form + names, names.isEmpty() ? QStringLiteral("form") : QStringLiteral("named"));
        const QStringList pages = page_texts(file);
        ASSERT_EQ(pages.size(), 2) << pages.join(u'\f').toStdString();
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Bitte füllen Sie")));
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Feld 20:"))) << pages[0].toStdString();
        QStringList fields;
        for (int i = 1; i <= 30; ++i)
            fields << QStringLiteral("Feld %1:").arg(i);
        QString missing;
        EXPECT_TRUE(in_order(pages.join(u' '), fields, &missing)) << missing.toStdString();
        EXPECT_EQ(int(pages.join(QString()).count(QStringLiteral("Feld "))), 30);
    }
}

TEST_F(ContractLayoutTest, APageNeverHoldsOnlyTheFooter)
{
    set("pdf_logo_show", QStringLiteral("0"));
    // How many one-line paragraphs fill the first page.
    const QStringList probe = page_texts(write(clauses(120, QStringLiteral("Zeile")), QStringLiteral("probe")));
    ASSERT_GE(probe.size(), 2);
    const int per_page = int(probe[0].count(QStringLiteral(" Ende")));
    ASSERT_GT(per_page, 30);
    const QString contract = default_contract(jonas(), QStringLiteral("Kompass Events GmbH"));
    const QString signatures = contract.mid(contract.indexOf(QStringLiteral("Ort, Datum:")));

    struct Case {
        int lines;
        int blank_lines_before_signatures; // -1: no signatures
        int line_feeds_after;              // 1: the one final line feed
    };
    std::vector<Case> cases;
    // Lines that fill the page, then blank lines that end it.
    for (int lines = per_page - 3; lines <= per_page; ++lines)
        for (int feeds = 1; feeds <= 7; ++feeds)
            cases.push_back({lines, -1, feeds});
    // Lines and the signature block that fill the page, then the one final line feed; the blank
    // lines between move the block's end by less than a line, so one of them ends it at the page's
    // end.
    for (int lines = per_page - 9; lines <= per_page - 4; ++lines)
        for (int blanks = 0; blanks <= 2; ++blanks)
            cases.push_back({lines, blanks, 1});

    for (const Case& c : cases) {
        const bool with_signatures = c.blank_lines_before_signatures >= 0;
        SCOPED_TRACE(testing::Message() << c.lines << " lines, " << c.blank_lines_before_signatures
                                        << " blank lines before the signatures, " << c.line_feeds_after
                                        << " line feeds after");
        QString content = clauses(c.lines, QStringLiteral("Zeile"));
        if (with_signatures)
            content += QString(c.blank_lines_before_signatures, u'\n') + signatures + QStringLiteral("\n");
        content += QString(c.line_feeds_after - 1, u'\n');
        const QStringList pages = page_texts(write(content, QStringLiteral("footer")));
        const std::string all = pages.join(u'\f').toStdString();
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_TRUE(pages.back().contains(kFooter)) << all;
        EXPECT_FALSE(body_lines(pages.back()).isEmpty()) << all;
        EXPECT_EQ(int(pages.join(QString()).count(QStringLiteral(" Ende"))), c.lines) << all;
        if (with_signatures) {
            EXPECT_EQ(page_of(pages, QStringLiteral("Ort, Datum:")), page_of(pages, QStringLiteral("Kompass Events")))
                << all;
        }
    }
}

TEST_F(ContractLayoutTest, NamesAndCompaniesStandUnderTheirLinesWhateverTheirCaseOrIndent)
{
    // Each case: the contract, then the lines of names under the signature lines as the words of
    // the left and of the right column. Every word prints once, in its column, in the text's
    // size (no heading), and inside the pages' text area; no page holds only the footer.
    struct Names {
        QString left, right;
    };
    struct Case {
        QString name;
        QString content;
        std::vector<Names> names;
        int run = 0; ///< a run of this many lines of two names under one pair of lines
    };
    const QString line = QStringLiteral("______________________________");
    const QString two_lines = line.leftJustified(44, u' ') + line;
    auto typed = [](const QString& left, const QString& right) { return left.leftJustified(44, u' ') + right; };
    // A run of names under one pair of lines, at lengths that end a page within the run, or
    // leave the footer no room under its last lines.
    auto run_of = [&](int count) {
        Case run{QStringLiteral("run of %1 names").arg(count),
                 QStringLiteral("MITWIRKENDE\n\nWer am Abend auftritt:\n\n") + two_lines + u'\n',
                 {},
                 count};
        for (int i = 1; i <= count; ++i) {
            const Names names{QStringLiteral("Solistin%1").arg(i, 2, 10, QChar(u'0')),
                              QStringLiteral("Gast%1").arg(i, 2, 10, QChar(u'0'))};
            run.content += typed(names.left, names.right) + u'\n';
            run.names.push_back(names);
        }
        return run;
    };
    std::vector<Case> cases{
        {QStringLiteral("default, company in capitals"),
         default_contract(jonas(), QStringLiteral("TUI AG")),
         {{QStringLiteral("Jonas Bauer"), QStringLiteral("Club Kompass")}, {QString(), QStringLiteral("TUI AG")}}},
        {QStringLiteral("default, company of three words in capitals"),
         default_contract(jonas(), QStringLiteral("KOMPASS EVENTS GMBH")),
         {{QStringLiteral("Jonas Bauer"), QStringLiteral("Club Kompass")},
          {QString(), QStringLiteral("KOMPASS EVENTS GMBH")}}},
        {QStringLiteral("names in capitals"),
         QStringLiteral("VEREINBARUNG\n\nText.\n\n\n") + two_lines + QStringLiteral("\nJONAS BAUER   CLUB KOMPASS\n") +
             typed(QString(), QStringLiteral("TUI AG")) + u'\n',
         {{QStringLiteral("JONAS BAUER"), QStringLiteral("CLUB KOMPASS")}, {QString(), QStringLiteral("TUI AG")}}},
        // Signatures one under the other, set too far apart to be one block: the names under
        // the first line are no heading either.
        {QStringLiteral("names in capitals under a signature apart from the block"),
         QStringLiteral("VERTRAG\n\nText.\n\nFür den Künstler:\n\n") + line +
             QStringLiteral("\nJONAS BAUER\n\n\n\n\nFür den Veranstalter:\n\n") + line + QStringLiteral("\nTUI AG\n"),
         {{QStringLiteral("JONAS BAUER"), QString()}, {QStringLiteral("TUI AG"), QString()}}},
        {QStringLiteral("columns typed with tabs"),
         QStringLiteral("VEREINBARUNG\n\nText.\n\n\n____\t____\nJonas Bauer\tClub Kompass\n\tTUI AG\n"),
         {{QStringLiteral("Jonas Bauer"), QStringLiteral("Club Kompass")}, {QString(), QStringLiteral("TUI AG")}}},
        // One tab after each line of the signatures, as in a word processor: the company's
        // leading tab takes it to the second column too.
        {QStringLiteral("columns typed with one tab after long lines"),
         QStringLiteral("VEREINBARUNG\n\nText.\n\n\n") + line + u'\t' + line +
             QStringLiteral("\nJonas Bauer\tClub Kompass\n\tKompass Events GmbH\n"),
         {{QStringLiteral("Jonas Bauer"), QStringLiteral("Club Kompass")},
          {QString(), QStringLiteral("Kompass Events GmbH")}}},
    };
    for (const int count : {43, 44, 45, 46, 47, 48, 49, 50, 51, 70, 95, 96, 97, 98})
        cases.push_back(run_of(count));
    const double foot = pdf_frame::PAGE_HEIGHT - pdf_frame::cm(2.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString file = write(c.content, QString(c.name).replace(u' ', u'_').remove(u','));
        const auto words = placed_words(file);
        // The block's words are the last ones of their texts: a company stands in the parties too.
        auto last = [&](const QString& text) -> const PlacedWord* {
            const PlacedWord* found = nullptr;
            for (const auto& w : words)
                if (w.text == text)
                    found = &w;
            return found;
        };
        // The right column starts after the widest gap of the last line to sign on.
        const bool two_columns =
            std::any_of(c.names.begin(), c.names.end(), [](const Names& n) { return !n.right.isEmpty(); });
        const PlacedWord* signature = nullptr;
        for (const auto& w : words)
            if (w.text.startsWith(QStringLiteral("____")))
                signature = &w;
        ASSERT_NE(signature, nullptr);
        std::vector<const PlacedWord*> on_line;
        for (const auto& w : words)
            if (w.page == signature->page && std::abs(w.y_min - signature->y_min) < 1)
                on_line.push_back(&w);
        std::sort(on_line.begin(), on_line.end(), [](auto a, auto b) { return a->x_min < b->x_min; });
        double right_column = two_columns ? 0 : pdf_frame::PAGE_WIDTH, widest_gap = 0;
        for (std::size_t i = 1; i < on_line.size(); ++i)
            if (on_line[i]->x_min - on_line[i - 1]->x_max > widest_gap) {
                widest_gap = on_line[i]->x_min - on_line[i - 1]->x_max;
                right_column = on_line[i]->x_min;
            }
        ASSERT_GT(right_column, pdf_frame::cm(8));
        int checked = 0;
        for (const Names& names : c.names) {
            for (const bool right : {false, true}) {
                for (const QString& word : (right ? names.right : names.left).split(u' ', Qt::SkipEmptyParts)) {
                    const PlacedWord* w = last(word);
                    ASSERT_NE(w, nullptr) << word.toStdString();
                    if (right)
                        EXPECT_GE(w->x_min, right_column - 0.5) << word.toStdString();
                    else
                        EXPECT_LT(w->x_max, right_column) << word.toStdString();
                    EXPECT_LT(w->y_max - w->y_min, 11) << word.toStdString() << " is set as a heading";
                    EXPECT_LE(w->y_max, foot) << word.toStdString() << " past the foot of page " << w->page + 1;
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 0);
        const QStringList pages = page_texts(file);
        for (qsizetype p = 0; p < pages.size(); ++p)
            EXPECT_FALSE(body_lines(pages[p]).isEmpty()) << "page " << p + 1 << " holds only the footer";
        if (c.run == 0)
            continue;
        // A long run starts under its title on the first page and runs on over the next, each
        // name printed once.
        auto pages_of = [&](const QString& text) {
            std::vector<int> found;
            for (const auto& w : words)
                if (w.text == text)
                    found.push_back(w.page);
            return found;
        };
        EXPECT_EQ(pages_of(QStringLiteral("MITWIRKENDE")), std::vector<int>{0});
        EXPECT_EQ(pages_of(QStringLiteral("Solistin01")), std::vector<int>{0});
        EXPECT_EQ(pages_of(QStringLiteral("Gast01")), std::vector<int>{0});
        EXPECT_EQ(pages_of(c.names.back().left), std::vector<int>{int(pages.size()) - 1});
        for (const Names& names : c.names) {
            EXPECT_EQ(pages_of(names.left).size(), 1u) << names.left.toStdString();
            EXPECT_EQ(pages_of(names.right).size(), 1u) << names.right.toStdString();
        }
    }
}
