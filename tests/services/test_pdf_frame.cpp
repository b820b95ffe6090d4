// The page frame: page labels, markup and escaping, tables across pages, fonts and the atomic
// write, read back with poppler's pdftotext, pdfinfo and pdffonts.

#include "services/pdf_frame.h"

#include "pdf_test_helpers.h"
#include "support/fixtures.h"
#include "support/python.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pdf_frame;
using pdf_tests::flat_text;
using pdf_tests::page_texts;

namespace {

// A default-constructed style, used by every paragraph and cell here so that no check depends on a
// style setting.
Style body()
{
    return Style{};
}

// The page label callback: page 2 of 3 yields "Seite 2 von 3". The tests build the same text again
// to look for it on each page.
QString label(int page, int pages)
{
    return QStringLiteral("Seite %1 von %2").arg(page).arg(pages);
}

// Each test gets a fresh temporary folder, and path() places every written PDF inside it.
class PdfFrameTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PdfFrameTest, EveryPageCarriesItsLabelAtTheBottomRight)
{
    // One paragraph fits on one page and 150 paragraphs run to three, so the label is checked on a
    // single page and on the first, middle and last page.
    for (int paragraphs : {1, 150}) {
        Document doc(Margins{});
        doc.set_page_label(label);
        for (int i = 0; i < paragraphs; ++i)
            doc.add(Paragraph{QStringLiteral("Absatz %1").arg(i + 1), body()});
        const QString file = path(QStringLiteral("labels_%1.pdf").arg(paragraphs));
        doc.write(file);
        const int pages = pdf_tests::page_count(file);
        // The page count the document reports must equal the count pdfinfo reads, since the labels
        // print that total.
        EXPECT_EQ(pages, doc.page_count());
        EXPECT_EQ(pages, paragraphs == 1 ? 1 : 3);
        const QStringList texts = page_texts(file);
        ASSERT_EQ(texts.size(), pages);
        for (int p = 0; p < pages; ++p)
            EXPECT_TRUE(texts[p].contains(label(p + 1, pages))) << texts[p].toStdString();
        // With default margins and no page size given, the page is A4 portrait.
        EXPECT_EQ(pdf_tests::info_field(file, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
    }

    // The label ends 2.0 cm from the right edge; its glyphs stand on a baseline 1.2 cm above the
    // bottom edge (the box of a 7.5 pt line reaches a little below it).
    const auto boxes = testing_support::run_program(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), path(QStringLiteral("labels_1.pdf")), QStringLiteral("-")});
    // Matches the box of every word whose text is exactly 1, capturing xMin, yMin, xMax and yMax
    // in points from the top-left corner.
    const QRegularExpression word(
        QStringLiteral(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">1<)re"));
    QRegularExpressionMatch match; // the last "1" of "Seite 1 von 1"
    for (const auto& m : word.globalMatch(boxes.out))
        match = m;
    ASSERT_TRUE(match.hasMatch()) << boxes.out.toStdString();
    // A4 is 21 cm wide, so an end 2.0 cm from the right edge lies at 19 cm, about 538.6 pt, within
    // 0.6 pt.
    EXPECT_NEAR(match.captured(3).toDouble(), cm(19.0), 0.6);
    // pdftotext counts y from the top, so a baseline 1.2 cm above the bottom lies at 842 - 34.0 =
    // 808.0 pt, within 2.5 pt.
    EXPECT_NEAR(match.captured(4).toDouble(), PAGE_HEIGHT - cm(1.2), 2.5);
    // The top of the box must lie more than 4 pt above that baseline.
    EXPECT_LT(match.captured(2).toDouble(), PAGE_HEIGHT - cm(1.2) - 4);
}

TEST_F(PdfFrameTest, DataPrintsAsTypedAndMarkupShapesIt)
{
    Document doc(Margins{});
    // escape() turns the markup characters into entities, so the whole string must print exactly
    // as typed, including the tags and the literal &amp;.
    doc.add(Paragraph{escape(QStringLiteral("Müller & Söhne <GmbH> &amp; <b>nicht fett</b>")), body()});
    // Raw markup: newlines, runs of spaces and tabs collapse to single spaces, and <br/> breaks
    // the line. Known entities decode, while an unknown tag and an unknown entity print as
    // written.
    doc.add(Paragraph{QStringLiteral("eins\n\n   zwei\tdrei<br/>vier &lt;5&gt; <unbekannt> &#8364; &#x2713; &bogus;"),
                      body()});
    doc.add(
        Paragraph{QStringLiteral("<b>fett</b> <i>kursiv</i> <font size=\"14\" color=\"#3949ab\">groß</font>"), body()});
    const QString file = path(QStringLiteral("markup.pdf"));
    doc.write(file);
    // value(0) gives an empty string when no page was read, so the size assertion fails instead of
    // indexing out of range.
    const QStringList lines = page_texts(file).value(0).split(u'\n');
    QStringList shown;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            shown << line.trimmed();
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown[0], QStringLiteral("Müller & Söhne <GmbH> &amp; <b>nicht fett</b>"));
    EXPECT_EQ(shown[1], QStringLiteral("eins zwei drei"));
    EXPECT_EQ(shown[2], QStringLiteral("vier <5> <unbekannt> € ✓ &bogus;"));
    // simplified() evens out the spacing between the differently styled runs, so that only the
    // words are compared.
    EXPECT_EQ(shown[3].simplified(), QStringLiteral("fett kursiv groß"));
}

TEST_F(PdfFrameTest, TextFacesAreHelveticaMetricWithAFallbackForCheckMarks)
{
    Document doc(Margins{});
    // The check marks must come back from the PDF as the same characters, as the text check at the
    // end confirms.
    doc.add(Paragraph{QStringLiteral("Anforderung ☑ erledigt ☐ offen ✓"), body()});
    doc.add(Paragraph{QStringLiteral("<b>Fett</b>"), body()});
    const QString file = path(QStringLiteral("fonts.pdf"));
    doc.write(file);
    const auto fonts = testing_support::run_program(QStringLiteral("pdffonts"), {file});
    EXPECT_TRUE(fonts.out.contains(QStringLiteral("LiberationSans-Bold"))) << fonts.out.toStdString();
    EXPECT_TRUE(fonts.out.contains(QStringLiteral("LiberationSans"))) << fonts.out.toStdString();
    EXPECT_TRUE(fonts.out.contains(QStringLiteral("DejaVuSans"))) << fonts.out.toStdString();
    EXPECT_TRUE(flat_text(file).contains(QStringLiteral("Anforderung ☑ erledigt ☐ offen ✓")));
}

TEST_F(PdfFrameTest, ATableThatContinuesRepeatsItsHeaderRows)
{
    Document doc(Margins{});
    doc.set_page_label(label);
    // The columns are 3 cm and 10 cm wide. One header row and 70 data rows make the table run past
    // the first page.
    Table table({cm(3), cm(10)});
    table.add_row({text(QStringLiteral("Nr"), body()), text(QStringLiteral("Eintrag"), body())});
    for (int i = 1; i <= 70; ++i)
        table.add_row({text(QString::number(i), body()), text(QStringLiteral("Zeile %1").arg(i), body())});
    // repeat_rows(1) marks the first row as the one repeated at the top of the continued page.
    table.repeat_rows(1).grid({}, 0.5, COL_GREY).row_backgrounds({0, 1, -1, -1}, {Qt::white, COL_LIGHT});
    doc.add(std::move(table));
    doc.add(Paragraph{QStringLiteral("Ende der Liste"), body()});
    const QString file = path(QStringLiteral("table.pdf"));
    doc.write(file);
    const QStringList texts = page_texts(file);
    ASSERT_EQ(texts.size(), 2);
    for (const QString& page : texts)
        EXPECT_EQ(page.count(QRegularExpression(QStringLiteral(R"(\bNr\s+Eintrag\b)"))), 1) << page.toStdString();
    // Rows are whole and in order across the break; the text after the table follows its last row.
    QString missing;
    QStringList rows;
    for (int i = 1; i <= 70; ++i)
        rows << QStringLiteral("Zeile %1\n").arg(i);
    rows << QStringLiteral("Ende der Liste");
    EXPECT_TRUE(pdf_tests::in_order(texts.join(QString()), rows, &missing)) << missing.toStdString();
    // The closing paragraph must not be pulled ahead of the remaining rows onto the first page.
    EXPECT_FALSE(texts[0].contains(QStringLiteral("Ende der Liste")));
}

TEST_F(PdfFrameTest, CellTextWrapsAtWordsAndInsideAWordWiderThanItsCell)
{
    // A single word far wider than the 2.5 cm first column, which can only be laid out by cutting
    // it.
    const QString compound = QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänsmützenband");
    const QString reference = QStringLiteral("REF-2026-0000000000000000000000000042");
    Document doc(Margins{});
    Table table({cm(2.5), cm(4)});
    table.add_row({text(QStringLiteral("Ein ") + compound, body()), text(QStringLiteral("Nachbar"), body())});
    table.add_row({text(QStringLiteral("kurze Wörter bleiben ganz"), body()), text(QStringLiteral("Zweiter"), body())});
    table.add_row({text(reference, body()), text(QStringLiteral("Dritter"), body())});
    doc.add(std::move(table));
    const QString file = path(QStringLiteral("wrap.pdf"));
    doc.write(file);

    // The left edge of the neighbour cell's word marks where the first column has to end.
    const auto words = pdf_tests::placed_words(file);
    double neighbour_left = 0;
    for (const auto& w : words)
        if (w.text == QStringLiteral("Nachbar"))
            neighbour_left = w.x_min;
    ASSERT_GT(neighbour_left, 0);
    // Every piece of the first column ends left of the second column (less its 6 pt padding).
    QStringList first_column;
    std::vector<double> lines;
    for (const auto& w : words) {
        // Words that start at the neighbour's edge or to its right, with 1 pt slack, belong to the
        // second column and are skipped.
        if (w.x_min >= neighbour_left - 1)
            continue;
        // With Nachbar at x = 120 pt, a first-column piece may end at 108.5 pt at most: two 6 pt
        // deductions plus 0.5 pt of slack.
        EXPECT_LE(w.x_max, neighbour_left - 6 - 6 + 0.5) << w.text.toStdString();
        first_column << w.text;
        // A word opens a new line when its top lies more than 1 pt below the top of the last
        // recorded line.
        if (lines.empty() || w.y_min > lines.back() + 1)
            lines.push_back(w.y_min);
    }
    // "Ein" stays whole on its own line, the compound and the reference are cut without loss,
    // and words that fit are never cut.
    ASSERT_FALSE(first_column.isEmpty());
    EXPECT_EQ(first_column.first(), QStringLiteral("Ein"));
    const QString joined = first_column.join(QString());
    // The pieces are joined without spaces, so the cut compound and the cut reference must
    // reassemble letter for letter, in row order.
    EXPECT_TRUE(joined.startsWith(QStringLiteral("Ein") + compound + QStringLiteral("kurzeWörterbleibenganz") + reference))
        << joined.toStdString();
    for (const QString& whole : {QStringLiteral("kurze"), QStringLiteral("Wörter"), QStringLiteral("bleiben")})
        EXPECT_TRUE(first_column.contains(whole)) << whole.toStdString();
    EXPECT_GE(lines.size(), 7u);
}

TEST_F(PdfFrameTest, ALongParagraphContinuesOnTheNextPage)
{
    Document doc(Margins{});
    QStringList words;
    for (int i = 0; i < 1500; ++i)
        words << QStringLiteral("w%1").arg(i);
    doc.add(Paragraph{words.join(u' '), body()});
    const QString file = path(QStringLiteral("long.pdf"));
    doc.write(file);
    EXPECT_GE(pdf_tests::page_count(file), 2);
    const QStringList found = flat_text(file).split(u' ');
    // Splitting on single spaces must give back every word once and in order, so nothing is lost
    // or repeated at the break.
    EXPECT_EQ(found, words);
}

TEST_F(PdfFrameTest, LinesKeptTogetherMoveToTheNextPageWholeUnlessTallerThanAQuarterPage)
{
    // Builds a flow of count one-line paragraphs numbered from 1, for example "Gruppe 1" to
    // "Gruppe 8".
    auto lines = [](const QString& prefix, int count) {
        Flow flow;
        for (int i = 1; i <= count; ++i)
            flow.push_back(Paragraph{QStringLiteral("%1 %2").arg(prefix).arg(i), body()});
        return flow;
    };
    // A group that would cross the end of the first page starts the second.
    Document doc(Margins{});
    for (Element& e : lines(QStringLiteral("Text"), 50))
        doc.add(std::move(e));
    // After 50 lines, this eight-line group would cross the end of the page.
    doc.add(KeepTogether{lines(QStringLiteral("Gruppe"), 8)});
    const QString file = path(QStringLiteral("kept.pdf"));
    doc.write(file);
    QStringList pages = page_texts(file);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Text 50")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Gruppe")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Gruppe 1")) && pages[1].contains(QStringLiteral("Gruppe 8")));

    // A group taller than a quarter of the page would leave too wide a hole: it flows on from
    // where it stands.
    Document quarter(Margins{});
    for (Element& e : lines(QStringLiteral("Text"), 40))
        quarter.add(std::move(e));
    // Twenty lines are more than a quarter page, so after 40 lines the group starts on page one
    // and runs over.
    quarter.add(KeepTogether{lines(QStringLiteral("Feld"), 20)});
    quarter.write(file);
    pages = page_texts(file);
    ASSERT_EQ(pages.size(), 2);
    // The newline keeps "Feld 1" from matching "Feld 10" to "Feld 19".
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Feld 1\n"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Feld 20"))) << pages[1].toStdString();

    // A group taller than a page flows on over the pages, every line printed once and on a page.
    Document tall(Margins{});
    tall.add(Paragraph{QStringLiteral("Anfang"), body()});
    tall.add(KeepTogether{lines(QStringLiteral("Zeile"), 150)});
    tall.write(file);
    pages = page_texts(file);
    // "Anfang" plus 150 kept lines overflow two pages, so the group spills onto a third.
    EXPECT_EQ(pages.size(), 3);
    QStringList expected{QStringLiteral("Anfang")};
    for (int i = 1; i <= 150; ++i)
        expected << QStringLiteral("Zeile") << QString::number(i);
    EXPECT_EQ(flat_text(file).split(u' '), expected);
}

TEST_F(PdfFrameTest, AFailedWriteNamesTheFileAndLeavesNoPartialFile)
{
    Document doc(Margins{});
    doc.add(Paragraph{QStringLiteral("Inhalt"), body()});

    // The folder cannot be made: a file stands where it would be.
    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString below_file = path(QStringLiteral("blocker/sub/doc.pdf"));
    try {
        doc.write(below_file);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path(QStringLiteral("blocker")))) << e.what();
    }

    // The target is a folder: the write fails and the folder stays as it was.
    const QString folder_target = path(QStringLiteral("target.pdf"));
    // A folder occupies the exact target path, so the write cannot put a file there.
    ASSERT_TRUE(QDir().mkpath(folder_target));
    try {
        doc.write(folder_target);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(folder_target)) << e.what();
    }
    EXPECT_TRUE(QFileInfo(folder_target).isDir());
    // Listing the files, hidden ones included, shows that no partial output was left beside the
    // target; only the blocker remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("blocker")});

    // Missing parent folders are made; an existing file is replaced whole.
    const QString nested = path(QStringLiteral("a/b/c/doc.pdf"));
    // The first write creates a, b and c. The second writes over the existing file, and the text
    // check shows a complete PDF.
    doc.write(nested);
    doc.write(nested);
    EXPECT_TRUE(flat_text(nested).contains(QStringLiteral("Inhalt")));
}
