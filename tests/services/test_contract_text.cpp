// How a contract's text is read for its PDF: the kind of each line, and the signature block with
// the columns its lines are typed in, from template lines as users write them.

#include "services/contract_text.h"

#include <gtest/gtest.h>

using namespace contract_text;

namespace {

/// `left`, padded with blanks to `column`, then `right`: two columns typed with blanks.
QString columns(const QString& left, const QString& right, int column = 40)
{
    // leftJustified pads `left` with blanks up to `column` characters but never cuts it, so a
    // longer `left` is followed straight by `right`. For example, columns(kLine, kLine) puts the
    // second line at position 40, which is the column the tests expect as the block's second
    // start.
    return left.leftJustified(column, u' ') + right;
}

/// A block line as the tests write it: the column texts joined by "|", or "-" for a line that
/// stands across the width.
QString shown(const std::optional<std::vector<QString>>& cells)
{
    // An empty optional is a line that spans the width, such as a blank line between rows of the
    // block, and is shown as "-".
    if (!cells)
        return QStringLiteral("-");
    // An empty left cell still counts when joined, so a line whose text sits only in the second
    // column shows as "|TUI AG".
    QStringList texts(cells->begin(), cells->end());
    return texts.join(u'|');
}

// The line to sign on that most cases use. Its length puts a single tab after it at position 24
// and two tabs at 32.
const QString kLine = QStringLiteral("______________________");

} // namespace

// line_kind judges one line on its own. Capitals alone are not enough to make a heading: "ABC"
// stays text, and a line with underscores to fill in stays text.
TEST(ContractText, LineKinds)
{
    // Each row pairs one line with the kind expected for it when no neighbouring lines are given.
    const struct {
        const char* line;
        LineKind kind;
    } cases[] = {
        {"AUFTRITTSVEREINBARUNG", LineKind::Heading},
        {"§ 1  GEGENSTAND", LineKind::Heading},
        {"ABC", LineKind::Text}, // three capitals are no heading
        {"§ 2  Vergütung", LineKind::Section},
        {"", LineKind::Gap},
        {"17.07.2026", LineKind::Text},
        {"UNTERSCHRIFT: ____________", LineKind::Text}, // a line to fill in is never a heading
        {"Der Künstler tritt auf.", LineKind::Text},
    };
    // Streaming the line into the failure message names the input whose kind was wrong.
    for (const auto& c : cases)
        EXPECT_EQ(line_kind(QString::fromUtf8(c.line)), c.kind) << c.line;

    // In a text, the names and companies under a line to sign on are text whatever their case,
    // in the signature block or apart from it; a heading elsewhere stays one.
    const struct {
        // The name is printed when a whole text fails, since its kinds are compared as one vector.
        const char* name;
        QStringList lines;
        // There is one expected kind per input line, in the same order. A blank QString() is
        // expected as Gap.
        std::vector<LineKind> kinds;
    } texts[] = {
        {"a name in capitals right under its line",
         {QStringLiteral("VERTRAG"), QString(), kLine, QStringLiteral("JONAS BAUER"), QString(), QString(), QString(),
          QString(), QStringLiteral("ANLAGEN")},
         {LineKind::Heading, LineKind::Gap, LineKind::Text, LineKind::Text, LineKind::Gap, LineKind::Gap, LineKind::Gap,
          LineKind::Gap, LineKind::Heading}},
        {"a name and a company a blank line under it",
         {QStringLiteral("Für den Veranstalter:"), kLine, QString(), QStringLiteral("CLUB KOMPASS"),
          QStringLiteral("TUI AG")},
         {LineKind::Text, LineKind::Text, LineKind::Gap, LineKind::Text, LineKind::Text}},
        {"a heading a blank line under a labelled fill-in stays one",
         {QStringLiteral("Anlagen erhalten: ") + kLine, QString(), QStringLiteral("ANLAGE 1"),
          QStringLiteral("Technischer Bedarf")},
         {LineKind::Text, LineKind::Gap, LineKind::Heading, LineKind::Text}},
        {"a name in capitals right under a labelled fill-in",
         {QStringLiteral("Name: ") + kLine, QStringLiteral("TUI AG")}, {LineKind::Text, LineKind::Text}},
        {"a section in capitals under a line is no name",
         {QStringLiteral("Ort: ") + kLine, QString(), QStringLiteral("§ 2  VERGÜTUNG")},
         {LineKind::Text, LineKind::Gap, LineKind::Heading}},
    };
    // line_kinds looks at the lines above each line. A capitalised name one or two lines under a
    // signing line becomes Text, but a "§" section or a heading further down keeps its kind.
    for (const auto& t : texts)
        EXPECT_EQ(line_kinds(t.lines), t.kinds) << t.name;
}

// signature_block returns the block's inclusive line range, the start position of each column, and
// per block line either its cells or nothing for a line across the width.
TEST(ContractText, TheSignatureBlockAndItsColumns)
{
    struct Case {
        const char* name;
        QStringList lines;
        // Both ends are inclusive. {3, 8} covers six lines, which matches the six entries in
        // `cells`.
        LineRange range;
        // These are character positions where each column starts. A block set one signature under
        // the other has the single column {0}.
        std::vector<qsizetype> columns;
        // A case with no block expects an empty range, no columns and no cells.
        QStringList cells; // one per line of the block, see shown()
    };
    // A labelled fill-in, which counts as a line to sign on when names follow under it.
    const QString place = QStringLiteral("Ort, Datum: ") + kLine;
    // The run holds one signing row plus seventy name rows, 71 lines in all, so its range ends at
    // 70.
    QStringList run{columns(kLine, kLine)};
    QStringList run_cells{kLine + u'|' + kLine};
    for (int i = 1; i <= 70; ++i) {
        run << columns(QStringLiteral("Mitwirkende %1").arg(i), QStringLiteral("Gast %1").arg(i));
        // The expected cells are built in the same loop so that each row matches its typed line
        // number.
        run_cells << QStringLiteral("Mitwirkende %1|Gast %1").arg(i);
    }
    // Tab columns follow stops every 8 characters. "____\t____" starts its second column at 8, and
    // "Jonas Bauer\t\t\t" reaches 16, 24 and then 32, which is the same stop as the signing line's
    // two tabs.
    const std::vector<Case> cases{
        {"the default template, the company in capitals under the organiser",
         {QStringLiteral("Es gilt deutsches Recht."), QString(), QString(), columns(place, place), QString(),
          columns(QStringLiteral("Unterschrift: ") + kLine, QStringLiteral("Unterschrift: ") + kLine), QString(),
          columns(QStringLiteral("Jonas Bauer"), QStringLiteral("Club Kompass")),
          columns(QString(), QStringLiteral("TUI AG"))},
         {3, 8},
         {0, 40},
         {place + u'|' + place, QStringLiteral("-"),
          QStringLiteral("Unterschrift: ") + kLine + QStringLiteral("|Unterschrift: ") + kLine, QStringLiteral("-"),
          QStringLiteral("Jonas Bauer|Club Kompass"), QStringLiteral("|TUI AG")}},
        {"names in capitals",
         {columns(kLine, kLine), QStringLiteral("JONAS BAUER   CLUB KOMPASS"),
          columns(QString(), QStringLiteral("KOMPASS EVENTS GMBH"))},
         {0, 2},
         {0, 40},
         {kLine + u'|' + kLine, QStringLiteral("JONAS BAUER|CLUB KOMPASS"), QStringLiteral("|KOMPASS EVENTS GMBH")}},
        {"columns typed with tabs",
         {QStringLiteral("____\t____"), QStringLiteral("Jonas Bauer\tClub Kompass"), QStringLiteral("\tTUI AG")},
         {0, 2},
         {0, 8},
         {QStringLiteral("____|____"), QStringLiteral("Jonas Bauer|Club Kompass"), QStringLiteral("|TUI AG")}},
        {"one tab after each long line: a leading tab is the next column",
         {kLine + u'\t' + kLine, QStringLiteral("Jonas Bauer\tClub Kompass"), QStringLiteral("\tKompass Events GmbH")},
         {0, 2},
         {0, 24},
         {kLine + u'|' + kLine, QStringLiteral("Jonas Bauer|Club Kompass"), QStringLiteral("|Kompass Events GmbH")}},
        {"a tab after a long line moves to the next tab stop",
         {kLine + QStringLiteral("\t\t") + kLine, QStringLiteral("Jonas Bauer\t\t\tClub Kompass"),
          QStringLiteral("\t\t\tTUI AG"), QStringLiteral("\tBerlin")},
         {0, 3},
         {0, 32},
         {kLine + u'|' + kLine, QStringLiteral("Jonas Bauer|Club Kompass"), QStringLiteral("|TUI AG"),
          QStringLiteral("-")}},
        {"labels above the lines belong to the block, a heading above them does not",
         {QStringLiteral("UNTERSCHRIFTEN"), QString(),
          columns(QStringLiteral("Für den Künstler:"), QStringLiteral("Für den Veranstalter:")), QString(),
          columns(kLine, kLine), columns(QStringLiteral("J. Bauer"), QStringLiteral("C. Kompass"))},
         {2, 5},
         {0, 40},
         {QStringLiteral("Für den Künstler:|Für den Veranstalter:"), QStringLiteral("-"), kLine + u'|' + kLine,
          QStringLiteral("J. Bauer|C. Kompass")}},
        {"signatures set one under the other",
         {QStringLiteral("Für den Künstler:"), QString(), kLine, QStringLiteral("J. Bauer"), QString(),
          QStringLiteral("Für den Veranstalter:"), QString(), kLine, QStringLiteral("C. Kompass"),
          QStringLiteral("Kompass Events GmbH, Leipzig")},
         {0, 9},
         {0},
         {QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
          QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")}},
        {"a fill-in after the signatures without names under it",
         {columns(kLine, kLine), columns(QStringLiteral("Jonas Bauer"), QStringLiteral("Club Kompass")), QString(),
          QStringLiteral("Anlagen erhalten: ________")},
         {0, 1},
         {0, 40},
         {kLine + u'|' + kLine, QStringLiteral("Jonas Bauer|Club Kompass")}},
        {"seventy lines of two names under one line", run, {0, 70}, {0, 40}, run_cells},
        {"no line to sign on", {QStringLiteral("AUFTRITTSVEREINBARUNG"), QStringLiteral("Text")}, {}, {}, {}},
        {"lines to fill in without names", {QStringLiteral("Feld 1: ") + kLine, QString()}, {}, {}, {}},
    };
    // Each case is checked in full even after an earlier expectation fails. SCOPED_TRACE names the
    // case in every failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SignatureBlock block = signature_block(c.lines);
        // The range is printed as first..last because the failure output would otherwise not show
        // which lines were taken.
        EXPECT_EQ(block.lines, c.range) << block.lines.first << ".." << block.lines.last;
        EXPECT_EQ(block.columns, c.columns);
        QStringList cells;
        // Block lines are turned into their shown form so that the whole block compares as one
        // list of strings.
        for (const auto& line : block.cells)
            cells << shown(line);
        EXPECT_EQ(cells, c.cells) << cells.join(u'\n').toStdString();
    }
}
