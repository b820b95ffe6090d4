#pragma once

// The page frame every PDF document of the program is built on: A4 pages with margins, a flow of
// paragraphs (with a small inline markup), spacers, horizontal rules, images and tables, laid
// out page by page and written as the pages are finished, an optional label stamped on every
// page with the page count ("Seite 2 von 3"), and a write that replaces the target file
// atomically.
//
// All lengths are points (1/72 inch); cm() converts. Text is set in a Helvetica-metric face
// asked for by name (font_families()), so page breaks are the same on every machine that has the
// fonts of scripts/install-deps.
//
// A document, for example:
//
//     using namespace pdf_frame;
//     Document doc(Margins{cm(2), cm(2), cm(2), cm(2)});
//     doc.add(Paragraph{QStringLiteral("<b>Title</b> ") + escape(user_text), Style{.size = 16, .leading = 20}});
//     doc.add(Spacer{cm(0.3)});
//     Table table({cm(4), cm(13)});
//     table.add_row({text(QStringLiteral("Header"), header_style), text(QStringLiteral("Value"), header_style)});
//     table.add_row({text(escape(a), Style{}), text(escape(b), Style{})});
//     table.repeat_rows(1).background({0, 0, -1, 0}, COL_DARK).grid({}, 0.5, QColor(0xe0, 0xe0, 0xe0));
//     doc.add(std::move(table));
//     doc.set_page_label([](int page, int pages) { return QStringLiteral("%1 / %2").arg(page).arg(pages); });
//     doc.write(path); // throws std::runtime_error naming the file
//
// Every value that comes from data goes through escape() before it is put into markup.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QPagedPaintDevice;

namespace pdf_frame {

/// Centimetres in points.
constexpr double cm(double centimetres)
{
    return centimetres * 72.0 / 2.54;
}

/// A4 portrait in points.
inline constexpr double PAGE_WIDTH = 595.2755905511812;
inline constexpr double PAGE_HEIGHT = 841.8897637795276;

/// Inner padding of the text frame on each side, inside the page margins.
inline constexpr double FRAME_PADDING = 6.0;

/// The colour set of the documents.
inline const QColor COL_DARK{0x1a, 0x23, 0x7e};  // titles, totals, table headers, heavy rules
inline const QColor COL_LIGHT{0xe8, 0xea, 0xf6}; // alternate rows, the grand-total row
inline const QColor COL_GREY{0x66, 0x66, 0x66};  // small print, footer, page label, thin rules

/// The font families asked for, in order: Helvetica-metric faces first, then faces with outlines
/// for what they lack (the check marks ✓ ☑ ☐, symbols and emoji such as 🎧, other scripts). A
/// character is printed in the first of them that has it; one that none has prints as the
/// replacement mark "\uFFFD", so that nothing typed is dropped without a trace.
QStringList font_families();

/// `text` made safe for paragraph markup: "&", "<" and ">" become entities, so data prints
/// exactly as typed.
QString escape(const QString& text);

/// A paragraph style. Sizes, leading and spaces in points.
struct Style {
    double size = 9;
    double leading = 13; ///< distance of successive baselines; the height of one line
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    Qt::Alignment align = Qt::AlignLeft; ///< AlignLeft, AlignRight or AlignHCenter
    double space_before = 0;
    double space_after = 0;
    /// false: the text stays on its lines (as <br/> breaks them) and may stand out of its width,
    /// for amounts that must never break.
    bool wrap = true;
    /// true: runs of blanks inside the text are kept as typed (columns laid out with blanks);
    /// leading blanks are still dropped, so a line never indents.
    bool keep_blanks = false;
};

/// `style` for amounts and other numbers: they never break over lines.
inline Style unbroken(Style style)
{
    style.wrap = false;
    return style;
}

/// Text with inline markup: <b>, <i>, <font size="10" color="#3949ab">, <br/> and the entities
/// &amp; &lt; &gt; &quot; &apos; &#N; &#xN;. Runs of white space flow as one blank (unless the
/// style keeps blanks); only <br/>
/// breaks a line. Anything else that looks like a tag prints as it stands. Lines wrap at word
/// boundaries within the width the paragraph is given; a word wider than that width breaks
/// inside the word.
struct Paragraph {
    QString markup;
    Style style;
};

/// The width (points) the paragraph's longest line takes unbroken, as laid out in a document.
double text_width(const Paragraph& paragraph);

/// An empty vertical gap. A gap that does not fit at the end of a page is dropped with the page
/// break, and so are the gaps right after it: blank lines never start the next page.
struct Spacer {
    double height = 0;
};

/// A horizontal line across the full width.
struct Rule {
    double thickness = 1;
    QColor color = Qt::black;
    double space_before = 1;
    double space_after = 1;
};

/// A raster image drawn at the given size (stretched when its proportions differ), aligned left
/// or right within the width it stands in.
struct Image {
    QImage image;
    double width = 0;
    double height = 0;
    Qt::Alignment align = Qt::AlignLeft;
};

struct Element;
/// Elements laid out top to bottom.
using Flow = std::vector<Element>;

enum class VAlign { Top, Middle, Bottom };

/// Cells of a table, inclusive; negative indexes count from the end (-1 = the last).
struct CellRange {
    int col0 = 0;
    int row0 = 0;
    int col1 = -1;
    int row1 = -1;
};

/// The table rows that the page breaks of the calling thread have gone through (measured,
/// summed or copied) since the thread began: about one per row and page when splitting tables
/// over pages is linear in their rows, however long the table.
std::uint64_t table_rows_handled_by_breaks();

/// Called on the calling thread each time a page of a document has been laid out: while the
/// pages are counted and, for a long document, once more while it is written; empty: nothing is
/// called. Lets a caller follow the work, or measure what the layout holds at a page's end.
using PageObserver = std::function<void()>;
void set_page_observer(PageObserver observer);

/// A column that gives room to the others in Table::fit_words(), down to `narrowest`.
struct Donor {
    std::size_t column = 0;
    double narrowest = 0;
};

/// A table with fixed column widths, centred in the width it stands in (also when it is wider).
/// Cells default to 6 pt left and right padding, 3 pt top and bottom padding, bottom alignment,
/// no background and no lines; the style calls below change them for a range of cells and apply
/// in the order they are made. A row moves to the next page whole when it does not fit under
/// what the page holds; only a row taller than a whole page is split, between the lines of its
/// cells (or, in a table whose rows split like text, any row where the page ends). A table that
/// continues on the next page repeats its first repeat_rows() rows there.
class Table {
  public:
    /// Makes the cells of row `index` (from 0) of a run of rows added with add_rows().
    using RowMaker = std::function<std::vector<Flow>(int index)>;

    explicit Table(std::vector<double> column_widths);

    /// Appends a row; one flow per column (usually one paragraph or one image). Missing cells
    /// stay empty.
    Table& add_row(std::vector<Flow> cells);
    /// Appends `count` rows whose cells `make` makes when the layout reaches them, so that a long
    /// table never holds all its cells at once. `make` must give the same cells every time.
    Table& add_rows(int count, RowMaker make);
    /// The first `count` rows are repeated at the top of every page the table continues on.
    Table& repeat_rows(int count);
    /// The last `count` rows (a totals row) never start a page: the row above them goes along.
    Table& keep_last_rows(int count);
    /// Its rows are lines of text set in columns (the names under the lines of a signature): a
    /// row that does not fit under what the page holds splits between its lines where the page
    /// ends, as a paragraph does, instead of moving to the next page whole.
    Table& split_rows_like_text();

    Table& background(CellRange range, const QColor& colour);
    /// Colours cycled over the rows of the range, starting with the first.
    Table& row_backgrounds(CellRange range, std::vector<QColor> colours);
    Table& valign(CellRange range, VAlign align);
    Table& padding_left(CellRange range, double points);
    Table& padding_right(CellRange range, double points);
    Table& padding_top(CellRange range, double points);
    Table& padding_bottom(CellRange range, double points);
    /// A line along the bottom (or top) edge of every cell of the range.
    Table& line_below(CellRange range, double thickness, const QColor& colour);
    Table& line_above(CellRange range, double thickness, const QColor& colour);
    /// Lines around every cell of the range.
    Table& grid(CellRange range, double thickness, const QColor& colour);

    /// Widens the columns so that every paragraph of the table stands whole in its cell, with
    /// the cell's padding: a text that does not wrap (Style::wrap false: numbers, amounts) on its
    /// lines, any other text with each of its words on one line, the headings too, in whatever
    /// language. The room is taken from the `donors` in their order (columns of text that
    /// wraps), each down to its `narrowest` for texts that do not wrap and never below what its
    /// own words need for words; the table keeps its width. Call it after the rows and the
    /// paddings are set. What no donor can give still breaks (a word) or stands out of its cell
    /// (a text that does not wrap).
    Table& fit_words(const std::vector<Donor>& donors);

    // Read by the layout.
    struct Edge {
        double thickness = 0; ///< 0: no line
        QColor colour;
    };
    struct CellStyle {
        double pad_left = 6, pad_right = 6, pad_top = 3, pad_bottom = 3;
        VAlign valign = VAlign::Bottom;
        QColor background; ///< invalid: none
        Edge top, bottom, left, right;
    };
    const std::vector<double>& column_widths() const { return _widths; }
    int row_count() const { return _count; }
    /// The cells of row `index`, one flow per column.
    std::vector<Flow> row(int index) const;
    /// The style of every cell of row `index`, after all style calls.
    std::vector<CellStyle> row_styles(int index) const;
    int repeated_rows() const { return _repeat; }
    int kept_last_rows() const { return _keep_last; }
    bool rows_split_like_text() const { return _split_like_text; }

  private:
    struct Command {
        CellRange range;
        std::function<void(CellStyle&, int row_in_range)> apply;
    };
    /// Rows added one by one (`make` empty) or as a run made on demand.
    struct Rows {
        int first = 0;
        int count = 0;
        std::vector<std::vector<Flow>> stored;
        RowMaker make;
    };
    Table& style(CellRange range, std::function<void(CellStyle&, int row_in_range)> apply);

    std::vector<double> _widths;
    std::vector<Rows> _rows;
    int _count = 0;
    std::vector<Command> _commands;
    int _repeat = 0;
    int _keep_last = 0;
    bool _split_like_text = false;
};

/// Elements that stand on one page together (a signature block): when they do not fit under
/// what the page already holds, they move to the next page whole. A group taller than a quarter
/// of the page's text frame is not kept together (moving it would leave too wide a hole): it
/// flows on like the elements it is made of.
struct KeepTogether {
    Flow flow;
};

/// One element of a flow.
struct Element {
    Element(Paragraph p) : item(std::move(p)) {}
    Element(Spacer s) : item(s) {}
    Element(Rule r) : item(std::move(r)) {}
    Element(Image i) : item(std::move(i)) {}
    Element(Table t) : item(std::move(t)) {}
    Element(KeepTogether k) : item(std::move(k)) {}
    std::variant<Paragraph, Spacer, Rule, Image, Table, KeepTogether> item;
};

/// A cell of one paragraph.
inline Flow text(const QString& markup, const Style& style)
{
    return Flow{Paragraph{markup, style}};
}

/// Page margins in points.
struct Margins {
    double left = cm(2);
    double right = cm(2);
    double top = cm(2);
    double bottom = cm(2);
};

/// The text of the label stamped on page `page` (from 1) of `pages`.
using PageLabel = std::function<QString(int page, int pages)>;

/// The label's place: right-aligned ending 2.0 cm from the right edge of the page, baseline
/// 1.2 cm above the bottom edge, Helvetica 7.5 pt in COL_GREY.
inline constexpr double PAGE_LABEL_RIGHT = cm(19.0);
inline constexpr double PAGE_LABEL_BASELINE = PAGE_HEIGHT - cm(1.2);

/// A document: A4 portrait pages with the given margins and the text frame inside them (less
/// FRAME_PADDING on each side), a flow, and an optional page label.
class Document {
  public:
    explicit Document(Margins margins);

    Document& add(Element element);
    /// Adds the block that closes the document (a rule and the sender's line, say). A page never
    /// holds it alone: when it does not fit under the body, the body's last lines (or the group
    /// kept together that ends the body, whole) go to the next page with it. Add it last, once.
    Document& add_closing(Flow block);
    /// Stamps `label` on every page, a single page too; none by default.
    Document& set_page_label(PageLabel label);

    /// The width available to the flow: the page less the margins and the frame padding.
    double frame_width() const;

    /// Lays the whole flow out and returns the number of pages; writes nothing.
    int page_count() const;

    /// Lays the flow out and writes the PDF at `path`, making its folder (with missing parents)
    /// first. The pages are written as they are laid out and let go of, so a document of any
    /// length holds a few pages at a time. With page labels, the pages are counted first; a
    /// document longer than the pages the count keeps is measured on (text that surely fits
    /// its line is not set) and laid out again while it is written. The file is replaced in one
    /// step: on any failure no partial file is left and an existing file stays as it was. Throws
    /// std::runtime_error naming the file.
    void write(const QString& path) const;

    /// The PDF's bytes, laid out and painted in memory.
    QByteArray render() const;

  private:
    Margins _margins;
    Flow _flow;
    /// Where the closing block begins in the flow; none when there is none.
    std::optional<std::size_t> _closing_from;
    PageLabel _label;
};

} // namespace pdf_frame
