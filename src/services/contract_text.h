#pragma once

// How a contract's text is read for its PDF: what each line is (a gap, a heading, a section line,
// a line of text) and the signature block near its end, with the columns its template types its
// lines in. The PDF service sets the lines; this module only reads them.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace contract_text {

/// How a line outside the signature block is set.
enum class LineKind {
    Gap,     ///< an empty line
    Heading, ///< longer than three characters, its letters all capitals (at least one)
    Section, ///< begins with "§"
    Text,    ///< any other line
};

/// The kind of `line` (white space at its end removed). A line to fill in is never a heading.
LineKind line_kind(const QString& line);

/// The kind of each line of a text, as line_kind() says, except that the names and companies
/// under a line to fill in (as signature_block() finds them) are text whatever their letter case.
std::vector<LineKind> line_kinds(const QStringList& lines);

/// A line to sign or fill in on: it holds a run of underscores ("Unterschrift: ______").
bool is_fill_in(const QString& line);

/// Lines of a contract's text, first and last inclusive; none when first is -1.
struct LineRange {
    qsizetype first = -1;
    qsizetype last = -1;
    bool empty() const { return first < 0; }
    bool operator==(const LineRange&) const = default;
};

/// The character column a tab moves the following text to: the next multiple of this.
inline constexpr qsizetype TAB_WIDTH = 8;

/// The signature block of a contract's text and how its lines stand.
struct SignatureBlock {
    LineRange lines;
    /// The character columns its columns start at (tabs counted to the next multiple of
    /// TAB_WIDTH), the first at 0: those of the lines to sign on with the most columns. One
    /// column when those lines stand alone. Where the block's lines part their columns with one
    /// tab each, a tab in any of its lines moves on to the next of these columns.
    std::vector<qsizetype> columns;
    /// One entry per line of the block: for a line set in the columns, the text of each column
    /// (empty where it has none); none for a line that stands across the width (a blank line, or
    /// a line with text in the first column alone).
    std::vector<std::optional<std::vector<QString>>> cells;
};

/// The signature block: the last group of lines to fill in that has a line of names under it,
/// with the labels right above it and the names (and companies) below, and the signatures set one
/// under the other right above it. A line to fill in without names under it ("Anlagen erhalten:
/// ____") is none. Names and companies are names whatever their letter case, and a line indented
/// with blanks or tabs stands in the column its position says. Empty lines and no columns when
/// the text has no block.
SignatureBlock signature_block(const QStringList& lines);

} // namespace contract_text
