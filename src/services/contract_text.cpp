#include "services/contract_text.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace contract_text {

namespace {

// Longer than three characters, with at least one cased letter and no lower-case one.
bool in_capitals(const QString& line)
{
    if (line.size() <= 3)
        return false;
    bool cased = false;
    for (const QChar c : line) {
        if (c.isLower())
            return false;
        if (c.isUpper() || c.isTitleCase())
            cased = true;
    }
    return cased;
}

bool is_blank(const QString& line)
{
    return line.trimmed().isEmpty();
}

bool is_section(const QString& line)
{
    return line.trimmed().startsWith(u'§');
}

// A line of text that may stand in a signature block: the names under the lines (in any letter
// case: "JONAS BAUER", "TUI AG") or the labels above them, never a section.
bool is_plain(const QString& line)
{
    return !is_blank(line) && !is_fill_in(line) && !is_section(line);
}

/// A piece of a line typed in columns: [begin, end) in the line, and the character column it
/// starts at as the author sees it.
struct Piece {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype column = 0;
};

/// The character column a tab at `column` moves on to: the next of `stops` (the starts of the
/// block's columns, as a word processor sets its tab stops), past them or without them the next
/// multiple of TAB_WIDTH (as a text editor shows a tab).
qsizetype after_tab(qsizetype column, const std::vector<qsizetype>& stops)
{
    for (const qsizetype stop : stops)
        if (stop > column)
            return stop;
    return (column / TAB_WIDTH + 1) * TAB_WIDTH;
}

/// The runs of text of a line, where two or more blanks (or a tab) part one column from the next;
/// tabs move on as after_tab() says.
std::vector<Piece> pieces(const QString& line, const std::vector<qsizetype>& stops = {})
{
    std::vector<Piece> found;
    const qsizetype n = line.size();
    auto parts_columns = [&](qsizetype i) {
        return line[i] == u'\t' || (line[i].isSpace() && (i + 1 == n || line[i + 1].isSpace()));
    };
    qsizetype column = 0;
    auto advance = [&](qsizetype i) { column = line[i] == u'\t' ? after_tab(column, stops) : column + 1; };
    for (qsizetype i = 0; i < n;) {
        while (i < n && line[i].isSpace())
            advance(i++);
        if (i == n)
            break;
        Piece piece{i, i, column};
        while (piece.end < n && !parts_columns(piece.end))
            advance(piece.end++);
        found.push_back(piece);
        i = piece.end;
    }
    return found;
}

// A label above the signature lines: "Für den Künstler:", or labels side by side in columns.
bool is_label(const QString& line)
{
    return is_plain(line) && (line.trimmed().endsWith(u':') || pieces(line).size() > 1);
}

/// The blank lines a signature block holds at most between its labels and its lines, between its
/// lines and the names under them, and between two signatures set one under the other.
constexpr qsizetype kMostBlankLinesInBlock = 3;

/// The first line of the group of fill-in lines that ends with line `last`: fill-in lines with
/// only blank lines among them.
qsizetype fill_in_group_start(const QStringList& lines, qsizetype last)
{
    qsizetype first = last;
    for (qsizetype i = last - 1; i >= 0 && (is_blank(lines[i]) || is_fill_in(lines[i])); --i)
        if (is_fill_in(lines[i]))
            first = i;
    return first;
}

/// The last line of the names under the fill-in line `last` (after a few blank lines at most, up
/// to the next line that is no name); -1 when no names stand under it.
qsizetype names_end(const QStringList& lines, qsizetype last)
{
    qsizetype i = last + 1;
    while (i < lines.size() && is_blank(lines[i]) && i - last <= kMostBlankLinesInBlock)
        ++i;
    if (i == lines.size() || !is_plain(lines[i]))
        return -1;
    while (i + 1 < lines.size() && is_plain(lines[i + 1]))
        ++i;
    return i;
}

/// The last of the lines right under the fill-in line `last` that are no fill-in, gap or
/// section; -1 when the line under it is none.
qsizetype names_right_under(const QStringList& lines, qsizetype last)
{
    qsizetype i = last;
    while (i + 1 < lines.size() && is_plain(lines[i + 1]))
        ++i;
    return i == last ? -1 : i;
}

/// Whether `line` is a line to sign on alone: underscores, blanks and tabs, no label beside them.
bool is_signature_line(const QString& line)
{
    return is_fill_in(line) && std::all_of(line.begin(), line.end(), [](QChar c) { return c == u'_' || c.isSpace(); });
}

/// The first line of the labels right above line `first` (with the blank lines under them), or
/// `first` when there are none.
qsizetype labels_start(const QStringList& lines, qsizetype first)
{
    qsizetype i = first - 1;
    while (i >= 0 && is_blank(lines[i]) && first - i <= kMostBlankLinesInBlock)
        --i;
    qsizetype start = first;
    for (; i >= 0 && is_label(lines[i]); --i)
        start = i;
    return start;
}

/// The first line of the signature (labels, lines and names) whose names end with line `end`;
/// -1 when no signature ends there.
qsizetype signature_ending_at(const QStringList& lines, qsizetype end)
{
    if (!is_plain(lines[end]))
        return -1;
    qsizetype names = end;
    while (names > 0 && is_plain(lines[names - 1]))
        --names;
    qsizetype fill_in = names - 1;
    while (fill_in >= 0 && is_blank(lines[fill_in]))
        --fill_in;
    if (fill_in < 0 || !is_fill_in(lines[fill_in]) || names_end(lines, fill_in) != end)
        return -1;
    return labels_start(lines, fill_in_group_start(lines, fill_in));
}

/// The lines of the block: the last group of fill-in lines that has names under it, with the
/// labels right above it and the signatures set one under the other right above those.
LineRange block_lines(const QStringList& lines)
{
    LineRange block;
    for (qsizetype last = lines.size() - 1; last >= 0 && block.first < 0;) {
        while (last >= 0 && !is_fill_in(lines[last]))
            --last;
        if (last < 0)
            break;
        const qsizetype first = fill_in_group_start(lines, last);
        if (const qsizetype end = names_end(lines, last); end >= 0)
            block = {labels_start(lines, first), end};
        last = first - 1;
    }
    while (block.first > 0) {
        qsizetype above = block.first - 1;
        while (above > 0 && is_blank(lines[above]) && block.first - above <= kMostBlankLinesInBlock)
            --above;
        const qsizetype start = signature_ending_at(lines, above);
        if (start < 0)
            break;
        block.first = start;
    }
    return block;
}

/// The character columns the block's fill-in lines start their columns at: those of the lines
/// with the most columns, the leftmost where they differ. One column when the lines stand alone.
std::vector<qsizetype> column_starts(const QStringList& lines, LineRange block)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype i = block.first; i <= block.last; ++i) {
        if (!is_fill_in(lines[i]))
            continue;
        const std::vector<Piece> found = pieces(lines[i]);
        if (found.size() > starts.size())
            starts.assign(found.size(), std::numeric_limits<qsizetype>::max());
        if (found.size() == starts.size())
            for (std::size_t c = 0; c < found.size(); ++c)
                starts[c] = std::min(starts[c], found[c].column);
    }
    starts[0] = 0;
    return starts;
}

/// True when the block's lines part their columns with one tab each (and never with two): the
/// author set a tab stop at each column, as in a word processor, so a tab moves on to the next
/// column wherever the text before it ends. Lines aligned with several tabs show where they
/// stand in a text editor's columns of TAB_WIDTH instead.
bool one_tab_per_column(const QStringList& lines, LineRange block)
{
    bool tabbed = false;
    for (qsizetype i = block.first; i <= block.last; ++i) {
        const QString& line = lines[i];
        const std::vector<Piece> found = pieces(line);
        for (std::size_t p = 1; p < found.size(); ++p) {
            const qsizetype tabs = line.mid(found[p - 1].end, found[p].begin - found[p - 1].end).count(u'\t');
            if (tabs > 1)
                return false;
            tabbed = tabbed || tabs == 1;
        }
    }
    return tabbed;
}

/// The text of each column of a block line, its tabs moving on to `stops` (see after_tab()). A
/// line with a piece for every column fills them in order (the names under the lines, wherever a
/// long name pushed the next one); any other piece goes to the column whose start is nearest to
/// it, never left of the piece before it, so a line indented with blanks or tabs stands in its
/// column.
std::vector<QString> column_texts(const QString& line, const std::vector<qsizetype>& starts,
                                  const std::vector<qsizetype>& stops)
{
    const std::vector<Piece> found = pieces(line, stops);
    std::vector<Piece> spans(starts.size(), Piece{-1, -1, 0});
    std::size_t column = 0;
    for (std::size_t p = 0; p < found.size(); ++p) {
        if (found.size() == starts.size()) {
            column = p;
        } else {
            auto distance = [&](std::size_t c) { return std::abs(starts[c] - found[p].column); };
            for (std::size_t c = column + 1; c < starts.size(); ++c)
                if (distance(c) < distance(column))
                    column = c;
        }
        // Pieces that share a column keep the blanks between them.
        if (spans[column].begin < 0)
            spans[column].begin = found[p].begin;
        spans[column].end = found[p].end;
    }
    std::vector<QString> texts(starts.size());
    for (std::size_t c = 0; c < starts.size(); ++c)
        if (spans[c].begin >= 0)
            texts[c] = line.mid(spans[c].begin, spans[c].end - spans[c].begin);
    return texts;
}

} // namespace

LineKind line_kind(const QString& line)
{
    if (line.isEmpty())
        return LineKind::Gap;
    if (in_capitals(line) && !is_fill_in(line))
        return LineKind::Heading;
    if (line.startsWith(u'§'))
        return LineKind::Section;
    return LineKind::Text;
}

std::vector<LineKind> line_kinds(const QStringList& lines)
{
    std::vector<LineKind> kinds;
    kinds.reserve(std::size_t(lines.size()));
    for (const QString& line : lines)
        kinds.push_back(line_kind(line));
    // The names under a line to sign on ("JONAS BAUER", "TUI AG") are no headings. Under a
    // labelled fill-in ("Datum: ____") only the lines right under it are its own: a heading a
    // blank line further down ("ANLAGE 1") starts the next part of the text.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!is_fill_in(lines[i]))
            continue;
        const qsizetype end = is_signature_line(lines[i]) ? names_end(lines, i) : names_right_under(lines, i);
        for (qsizetype name = i + 1; name <= end; ++name)
            if (kinds[std::size_t(name)] == LineKind::Heading)
                kinds[std::size_t(name)] = LineKind::Text;
        i = std::max(i, end);
    }
    return kinds;
}

bool is_fill_in(const QString& line)
{
    return line.contains(QStringLiteral("___"));
}

SignatureBlock signature_block(const QStringList& lines)
{
    SignatureBlock block;
    block.lines = block_lines(lines);
    if (block.lines.empty())
        return block;
    block.columns = column_starts(lines, block.lines);
    const std::vector<qsizetype> stops =
        one_tab_per_column(lines, block.lines) ? block.columns : std::vector<qsizetype>{};
    for (qsizetype i = block.lines.first; i <= block.lines.last; ++i) {
        std::optional<std::vector<QString>> cells;
        if (block.columns.size() > 1 && (is_plain(lines[i]) || is_fill_in(lines[i]))) {
            cells = column_texts(lines[i], block.columns, stops);
            if (std::all_of(cells->begin() + 1, cells->end(), [](const QString& t) { return t.isEmpty(); }))
                cells.reset();
        }
        block.cells.push_back(std::move(cells));
    }
    return block;
}

} // namespace contract_text
