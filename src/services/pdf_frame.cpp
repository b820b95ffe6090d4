#include "services/pdf_frame.h"

#include "config.h"
#include "i18n.h"
#include "platform/owner_only.h"
#include "platform/save_file.h"
#include "services/pdf_text.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace pdf_frame {

using pdf_text::make_font;

namespace {

// Vertical metrics of the Helvetica-metric faces, as fractions of the font size. The line box of
// a paragraph line is its style's leading with the glyphs centred in it; taking the figures from
// here rather than from the font engine keeps every baseline independent of hinting and rounding.
constexpr double kAscent = 0.905;
constexpr double kDescent = 0.212;

// Images are embedded at no more than this resolution at their printed size.
constexpr double kImageDpi = 300.0;

// Layouts are compared with this tolerance so that rounding never pushes a fitting row over.
constexpr double kEpsilon = 1e-6;

/// The pages the count of a document's pages keeps laid out: a document of no more pages is laid
/// out once and written from them; a longer one is laid out again while it is written, so that
/// it never holds more than this many pages.
constexpr std::size_t kPagesKeptFromTheCount = 16;

/// What lines_without_layout() counts a character as, in ems: the most a narrow character prints
/// (pdf_text::narrow_glyph()) and room to spare for the kerning of its neighbours.
constexpr double kWidestGlyph = pdf_text::kNarrowGlyph + 0.05;

// Table rows the page breaks of this thread have gone through (see table_rows_handled_by_breaks).
thread_local std::uint64_t rows_handled_by_breaks = 0;

thread_local PageObserver page_observer;

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// ---------------------------------------------------------------------------------------------
// Laid-out boxes

class Box;
using BoxPtr = std::shared_ptr<const Box>;

/// What boxes are laid out for: the device whose fonts measure them, and whether they are only
/// measured (while the pages of a long document are counted, past the pages kept) or also drawn.
struct Target {
    QPaintDevice* device = nullptr;
    bool measure_only = false;
};

class Box {
  public:
    virtual ~Box() = default;
    /// Draws the box with `at` the top-left corner of the width it was laid out in.
    virtual void draw(QPainter& painter, QPointF at) const = 0;
    /// Two parts, the first of them no taller than `available`; nulls when it cannot split so. An
    /// open box gives a null second part when all of it fits. `page` is the height of a whole
    /// page's text, which only a part taller than it is split to.
    virtual std::pair<BoxPtr, BoxPtr> split(double /*available*/, double /*page*/) const { return {}; }
    /// The box without its last `lines` lines, and those lines; nulls when it cannot split so.
    virtual std::pair<BoxPtr, BoxPtr> split_last(int /*lines*/) const { return {}; }
    /// The lines of text the box holds, for keeping lines together; a table counts its rows, an
    /// image one.
    virtual int line_count() const { return 1; }
    /// The boxes a box kept together is made of, to flow one by one when it is taller than a
    /// page; empty for every other box.
    virtual std::vector<BoxPtr> parts() const { return {}; }

    double height = 0;
    double space_before = 0;
    double space_after = 0;
    bool is_spacer = false;
    /// Its height is not known until it is split (a table laid out as the pages reach its rows).
    bool open = false;
};

class ParagraphBox : public Box {
  public:
    ParagraphBox(std::shared_ptr<QTextLayout> layout, int first, int count, double leading, const Style& style)
        : _layout(std::move(layout)), _first(first), _count(count), _leading(leading)
    {
        height = count * leading;
        space_before = style.space_before;
        space_after = style.space_after;
    }

    void draw(QPainter& painter, QPointF at) const override
    {
        if (!_layout) // only measured
            return;
        const QPointF origin = at - QPointF(0, _first * _leading);
        for (int i = _first; i < _first + _count; ++i)
            _layout->lineAt(i).draw(&painter, origin);
    }

    std::pair<BoxPtr, BoxPtr> split(double available, double) const override
    {
        return split_after(int(std::floor((available + kEpsilon) / _leading)));
    }

    // Lines taken along to the next page leave no line of the paragraph alone on either page.
    std::pair<BoxPtr, BoxPtr> split_last(int lines) const override
    {
        if (lines < 2 || _count - lines < 2)
            return {};
        return split_after(_count - lines);
    }

    int line_count() const override { return _count; }

  private:
    // The first `fit` lines and the rest.
    std::pair<BoxPtr, BoxPtr> split_after(int fit) const
    {
        if (fit < 1 || fit >= _count)
            return {};
        auto first = std::make_shared<ParagraphBox>(*this);
        first->_count = fit;
        first->height = fit * _leading;
        first->space_after = 0;
        auto rest = std::make_shared<ParagraphBox>(*this);
        rest->_first = _first + fit;
        rest->_count = _count - fit;
        rest->height = rest->_count * _leading;
        rest->space_before = 0;
        return {first, rest};
    }

    std::shared_ptr<QTextLayout> _layout;
    int _first;
    int _count;
    double _leading;
};

class SpacerBox : public Box {
  public:
    explicit SpacerBox(double h)
    {
        height = h;
        is_spacer = true;
    }
    void draw(QPainter&, QPointF) const override {}
};

class RuleBox : public Box {
  public:
    RuleBox(const Rule& rule, double width) : _width(width), _colour(rule.color)
    {
        height = rule.thickness;
        space_before = rule.space_before;
        space_after = rule.space_after;
    }
    void draw(QPainter& painter, QPointF at) const override
    {
        painter.fillRect(QRectF(at.x(), at.y(), _width, height), _colour);
    }

  private:
    double _width;
    QColor _colour;
};

class ImageBox : public Box {
  public:
    ImageBox(const Image& image, double available_width)
        : _width(image.width), _x(image.align & Qt::AlignRight ? available_width - image.width : 0)
    {
        height = image.height;
        // No need to embed more pixels than the printed size can show.
        const QSize most(std::max(1, int(std::ceil(image.width / 72.0 * kImageDpi))),
                         std::max(1, int(std::ceil(image.height / 72.0 * kImageDpi))));
        _image = image.image.width() > most.width() || image.image.height() > most.height()
                     ? image.image.scaled(most, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     : image.image;
    }
    void draw(QPainter& painter, QPointF at) const override
    {
        painter.drawImage(QRectF(at.x() + _x, at.y(), _width, height), _image);
    }

  private:
    QImage _image;
    double _width;
    double _x;
};

/// How the flow's tables are laid out: all their rows at once (inside a cell or a group kept
/// together), or as the pages reach them.
enum class RowLayout { AtOnce, AsReached };

std::vector<BoxPtr> layout_flow(const Flow& flow, double width, const Target& target);

// Stacks boxes in a cell: the gap between two is the larger of the space after the one and the
// space before the next. Returns the top of each box and the total height.
std::pair<std::vector<double>, double> stack(const std::vector<BoxPtr>& boxes)
{
    std::vector<double> tops;
    double y = 0;
    double last_after = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (i > 0)
            y += std::max(last_after, boxes[i]->space_before);
        tops.push_back(y);
        y += boxes[i]->height;
        last_after = boxes[i]->space_after;
    }
    return {tops, y};
}

// Boxes stacked as in a cell, placed and moved as one box that never splits.
class KeptTogetherBox : public Box {
  public:
    explicit KeptTogetherBox(std::vector<BoxPtr> boxes) : _boxes(std::move(boxes))
    {
        std::tie(_tops, height) = stack(_boxes);
        if (!_boxes.empty()) {
            space_before = _boxes.front()->space_before;
            space_after = _boxes.back()->space_after;
        }
    }

    void draw(QPainter& painter, QPointF at) const override
    {
        for (std::size_t i = 0; i < _boxes.size(); ++i)
            _boxes[i]->draw(painter, at + QPointF(0, _tops[i]));
    }

    int line_count() const override
    {
        int lines = 0;
        for (const BoxPtr& box : _boxes)
            lines += box->is_spacer ? 0 : box->line_count();
        return std::max(lines, 1);
    }

    std::vector<BoxPtr> parts() const override { return _boxes; }

  private:
    std::vector<BoxPtr> _boxes;
    std::vector<double> _tops;
};

// ---------------------------------------------------------------------------------------------
// Tables

struct Cell {
    std::vector<BoxPtr> content;
    std::vector<double> tops;
    double content_height = 0;
    Table::CellStyle style;
};

/// A laid-out row, or a piece of a row split over pages.
struct Row {
    int index = 0; ///< the table's row it shows
    std::vector<Cell> cells;
    double height = 0;
    bool piece = false; ///< a piece of a row split between its lines
};
using RowPtr = std::shared_ptr<const Row>;

void finish_row(Row& row)
{
    row.height = 0;
    for (Cell& cell : row.cells) {
        std::tie(cell.tops, cell.content_height) = stack(cell.content);
        row.height = std::max(row.height, cell.content_height + cell.style.pad_top + cell.style.pad_bottom);
    }
}

/// A row taller than a page split where `available` ends: each cell's content between its
/// lines, the pieces aligned to their tops so that the text runs on. Nulls when no line fits.
std::pair<RowPtr, RowPtr> split_row(const Row& row, double available, double page)
{
    auto head = std::make_shared<Row>();
    auto tail = std::make_shared<Row>();
    head->index = tail->index = row.index;
    bool any = false;
    for (const Cell& cell : row.cells) {
        Cell top{{}, {}, 0, cell.style}, rest{{}, {}, 0, cell.style};
        top.style.valign = rest.style.valign = VAlign::Top;
        const double room = available - cell.style.pad_top - cell.style.pad_bottom;
        bool broken = false;
        for (std::size_t i = 0; i < cell.content.size(); ++i) {
            const BoxPtr& box = cell.content[i];
            if (!broken && cell.tops[i] + box->height <= room + kEpsilon) {
                top.content.push_back(box);
                continue;
            }
            if (!broken) {
                broken = true;
                if (auto [first, second] = box->split(room - cell.tops[i], page); first) {
                    top.content.push_back(first);
                    rest.content.push_back(second);
                    continue;
                }
            }
            rest.content.push_back(box);
        }
        any = any || !top.content.empty();
        head->cells.push_back(std::move(top));
        tail->cells.push_back(std::move(rest));
    }
    if (!any)
        return {};
    head->piece = tail->piece = true;
    finish_row(*head);
    finish_row(*tail);
    return {head, tail};
}

/// The lines of text a cell holds, gaps left out.
int cell_lines(const Cell& cell)
{
    int lines = 0;
    for (const BoxPtr& box : cell.content)
        lines += box->is_spacer ? 0 : box->line_count();
    return lines;
}

/// The cell of a row with the most lines of text; null for a row without cells.
const Cell* fullest_cell(const Row& row)
{
    const auto most = std::max_element(row.cells.begin(), row.cells.end(),
                                       [](const Cell& a, const Cell& b) { return cell_lines(a) < cell_lines(b); });
    return most == row.cells.end() ? nullptr : &*most;
}

/// The lines of text a row holds: those of its cell with the most.
int row_lines(const Row& row)
{
    const Cell* fullest = fullest_cell(row);
    return fullest ? cell_lines(*fullest) : 0;
}

/// `row` split so that its last `lines` lines (of the cell with the most) make the second piece,
/// the other cells cut at the same height; nulls when that leaves either piece empty.
std::pair<RowPtr, RowPtr> split_last_lines(const Row& row, int lines)
{
    const Cell* fullest = fullest_cell(row);
    if (!fullest || cell_lines(*fullest) <= lines)
        return {};
    // The top of the first line that goes, in the fullest cell.
    double cut = fullest->content_height;
    for (std::size_t i = fullest->content.size(); i-- > 0 && lines > 0;) {
        const BoxPtr& box = fullest->content[i];
        if (box->is_spacer)
            continue;
        const int count = box->line_count();
        const int stay = std::max(0, count - lines);
        cut = fullest->tops[i] + box->height * stay / count;
        lines -= count - stay;
    }
    if (cut <= kEpsilon)
        return {};
    auto [head, tail] = split_row(row, cut + fullest->style.pad_top + fullest->style.pad_bottom,
                                  std::numeric_limits<double>::infinity());
    if (!head || std::all_of(tail->cells.begin(), tail->cells.end(), [](const Cell& c) { return c.content.empty(); }))
        return {};
    return {head, tail};
}

/// What all parts of one table share: its columns, the rows repeated on every page (laid out
/// once), and the table itself, whose other rows are laid out as the parts reach them.
struct TableRows {
    TableRows(const Table& t, double available_width, const Target& laid_for)
        : table(&t), widths(t.column_widths()), count(t.row_count()), keep_last(t.kept_last_rows()),
          split_like_text(t.rows_split_like_text()), target(&laid_for)
    {
        double total = 0;
        for (double w : widths)
            total += w;
        x = (available_width - total) / 2;
        repeat = std::clamp(t.repeated_rows(), 0, count);
        for (int r = 0; r < repeat; ++r) {
            repeated.push_back(lay_out(r));
            repeat_height += repeated.back()->height;
        }
    }

    RowPtr lay_out(int index) const
    {
        auto row = std::make_shared<Row>();
        row->index = index;
        const std::vector<Flow> cells = table->row(index);
        const std::vector<Table::CellStyle> styles = table->row_styles(index);
        for (std::size_t c = 0; c < widths.size(); ++c) {
            Cell cell;
            cell.style = styles[c];
            if (c < cells.size())
                cell.content = layout_flow(cells[c], widths[c] - cell.style.pad_left - cell.style.pad_right, *target);
            row->cells.push_back(std::move(cell));
        }
        finish_row(*row);
        return row;
    }

    const Table* table; ///< read while rows are laid out; a part laid out at once no longer reads it
    std::vector<double> widths;
    int count = 0;
    int keep_last = 0;
    bool split_like_text = false;
    const Target* target; ///< read when a row is laid out, so a count that stops keeping pages measures on
    double x = 0;
    int repeat = 0;
    std::vector<RowPtr> repeated;
    double repeat_height = 0;
};

/// A table, or the part of it that one page shows: the repeated rows and the part's own rows.
/// The rows of an open part past the ones it holds are laid out only when a split reaches them,
/// and a part that is drawn and let go of takes its rows along: a long table holds a page of
/// rows at a time.
class TableBox : public Box {
  public:
    TableBox(const Table& table, double available_width, const Target& target, RowLayout rows)
        : _src(std::make_shared<TableRows>(table, available_width, target)), _next(_src->repeat)
    {
        open = rows == RowLayout::AsReached;
        if (!open) {
            for (; _next < _src->count; ++_next)
                _rows.push_back(_src->lay_out(_next));
            height = own_height();
        }
    }

    void draw(QPainter& painter, QPointF at) const override
    {
        std::vector<const Row*> shown;
        for (const RowPtr& row : _src->repeated)
            shown.push_back(row.get());
        for (const RowPtr& row : _rows)
            shown.push_back(row.get());
        const auto& widths = _src->widths;
        // Backgrounds first, then contents, then lines, so that no background covers half of a
        // line drawn along the edge of the row above it.
        for (int pass = 0; pass < 3; ++pass) {
            double y = at.y();
            for (const Row* row : shown) {
                double x = at.x() + _src->x;
                for (std::size_t c = 0; c < row->cells.size(); ++c) {
                    const QRectF rect(x, y, widths[c], row->height);
                    if (pass == 0)
                        draw_background(painter, row->cells[c], rect);
                    else if (pass == 1)
                        draw_content(painter, row->cells[c], rect);
                    else
                        draw_edges(painter, row->cells[c], rect);
                    x += widths[c];
                }
                y += row->height;
            }
        }
    }

    // The rows that fit, each gone through once; the first row that does not fit goes into the
    // rest as it is laid out. A page never ends with the repeated rows alone, nor starts with the
    // rows kept last alone; a row taller than a page (or any row that splits like text) is split
    // where the page ends.
    std::pair<BoxPtr, BoxPtr> split(double available, double page) const override
    {
        const bool at_top = available + kEpsilon >= page;
        double used = _src->repeat_height;
        if (used > available + kEpsilon && !at_top)
            return {};
        std::vector<RowPtr> fitting;
        std::deque<RowPtr> rest(_rows.begin(), _rows.end());
        int next = _next;
        auto pull = [&]() -> RowPtr {
            if (rest.empty() && open && next < _src->count)
                rest.push_back(_src->lay_out(next++));
            if (rest.empty())
                return nullptr;
            ++rows_handled_by_breaks;
            return rest.front();
        };
        while (const RowPtr row = pull()) {
            if (used + row->height > available + kEpsilon)
                break;
            used += row->height;
            fitting.push_back(row);
            rest.pop_front();
        }
        if (rest.empty())
            return {part(std::move(fitting), _src->count, false), nullptr};
        const RowPtr blocked = rest.front();
        if (blocked->height > page - _src->repeat_height + kEpsilon || splits(*blocked)) {
            if (auto [head, tail] = split_row(*blocked, available - used, page); head) {
                fitting.push_back(head);
                rest.front() = tail;
            }
        } else {
            // The rows kept last take the row above them along.
            const int kept_from = _src->count - _src->keep_last;
            while (_src->keep_last > 0 && !fitting.empty() && rest.front()->index >= kept_from) {
                rest.push_front(fitting.back());
                fitting.pop_back();
            }
        }
        if (fitting.empty()) {
            if (!at_top)
                return {};
            // Nothing fits an empty page (an image taller than it): it is placed as it is.
            fitting.push_back(rest.front());
            rest.pop_front();
        }
        BoxPtr first = part(std::move(fitting), _src->count, false);
        if (rest.empty() && next >= _src->count)
            return {first, nullptr};
        return {first, part({rest.begin(), rest.end()}, next, open)};
    }

    // Whole rows, or the last lines of a last row that splits like text.
    std::pair<BoxPtr, BoxPtr> split_last(int lines) const override
    {
        if (open || _rows.empty())
            return {};
        if (splits(*_rows.back()) && row_lines(*_rows.back()) > lines) {
            auto [head, tail] = split_last_lines(*_rows.back(), lines);
            if (!head)
                return {};
            std::vector<RowPtr> kept(_rows.begin(), _rows.end() - 1);
            kept.push_back(head);
            return {part(std::move(kept), _next, false), part({tail}, _next, false)};
        }
        if (lines >= int(_rows.size()))
            return {};
        const auto cut = _rows.end() - lines;
        return {part({_rows.begin(), cut}, _next, false), part({cut, _rows.end()}, _next, false)};
    }

    // Its rows; a last row that splits like text counts its lines.
    int line_count() const override
    {
        if (_rows.empty())
            return 1;
        const int last = splits(*_rows.back()) ? std::max(1, row_lines(*_rows.back())) : 1;
        return int(_rows.size()) - 1 + last;
    }

  private:
    TableBox() = default;

    // Whether `row` splits between its lines wherever a page ends: in a table whose rows split
    // like text, or a piece of a row already split over pages.
    bool splits(const Row& row) const { return _src->split_like_text || row.piece; }

    // A part of the same table holding `rows` and, when open, the rows from `next` on.
    BoxPtr part(std::vector<RowPtr> rows, int next, bool is_open) const
    {
        auto box = std::shared_ptr<TableBox>(new TableBox());
        box->_src = _src;
        box->_rows = std::move(rows);
        box->_next = next;
        box->open = is_open;
        box->height = is_open ? 0 : box->own_height();
        return box;
    }

    double own_height() const
    {
        double h = _src->repeat_height;
        for (const RowPtr& row : _rows)
            h += row->height;
        return h;
    }

    static void draw_background(QPainter& painter, const Cell& cell, const QRectF& rect)
    {
        if (cell.style.background.isValid())
            painter.fillRect(rect, cell.style.background);
    }

    static void draw_content(QPainter& painter, const Cell& cell, const QRectF& rect)
    {
        const auto& s = cell.style;
        const double inner_height = rect.height() - s.pad_top - s.pad_bottom;
        double top = rect.top() + s.pad_top;
        if (s.valign == VAlign::Middle)
            top += (inner_height - cell.content_height) / 2;
        else if (s.valign == VAlign::Bottom)
            top += inner_height - cell.content_height;
        for (std::size_t i = 0; i < cell.content.size(); ++i)
            cell.content[i]->draw(painter, QPointF(rect.left() + s.pad_left, top + cell.tops[i]));
    }

    static void draw_edges(QPainter& painter, const Cell& cell, const QRectF& rect)
    {
        const auto& s = cell.style;
        // Each line is centred on the cell's edge and runs over the corners, so that lines of
        // neighbouring cells meet without gaps.
        auto horizontal = [&](const Table::Edge& e, double y) {
            if (e.thickness > 0)
                painter.fillRect(QRectF(rect.left() - s.left.thickness / 2, y - e.thickness / 2,
                                        rect.width() + (s.left.thickness + s.right.thickness) / 2, e.thickness),
                                 e.colour);
        };
        auto vertical = [&](const Table::Edge& e, double x) {
            if (e.thickness > 0)
                painter.fillRect(QRectF(x - e.thickness / 2, rect.top(), e.thickness, rect.height()), e.colour);
        };
        vertical(s.left, rect.left());
        vertical(s.right, rect.right());
        horizontal(s.top, rect.top());
        horizontal(s.bottom, rect.bottom());
    }

    std::shared_ptr<const TableRows> _src;
    std::vector<RowPtr> _rows; ///< this part's own rows, laid out
    int _next = 0;             ///< when open: the table's row after them
};

// ---------------------------------------------------------------------------------------------
// Paragraphs and flows

// The lines a paragraph takes, found without laying it out where that is sure: plain text (no
// markup, no line separator) of narrow characters (measured from the faces), which either does
// not wrap or is surely narrower than `width`. None where only the layout can tell.
std::optional<int> lines_without_layout(const Paragraph& paragraph, double width, QPaintDevice* device)
{
    qsizetype characters = 0;
    bool printed = false;
    for (const QChar c : paragraph.markup) {
        const char16_t u = c.unicode();
        if (u == u'<' || u == u'&' || u == 0x2028 || u == 0x2029 || !pdf_text::narrow_glyph(c, device))
            return std::nullopt;
        // A run of white space collapses (or is dropped at the ends); a no-break space prints.
        printed = printed || !c.isSpace() || c == QChar::Nbsp;
        ++characters;
    }
    if (!printed)
        return 0;
    if (!paragraph.style.wrap || double(characters) * paragraph.style.size * kWidestGlyph <= width)
        return 1;
    return std::nullopt;
}

BoxPtr layout_paragraph(const Paragraph& paragraph, double width, const Target& target)
{
    const Style& style = paragraph.style;
    if (target.measure_only)
        if (const std::optional<int> lines = lines_without_layout(paragraph, width, target.device))
            return std::make_shared<ParagraphBox>(nullptr, 0, *lines, style.leading, style);
    const std::shared_ptr<QTextLayout> layout =
        pdf_text::make_layout(pdf_text::parse(paragraph.markup, style.keep_blanks), style, target.device);
    QTextOption option(style.align);
    // Words break at their boundaries; a word wider than the line breaks inside, so that it never
    // runs over the next column.
    option.setWrapMode(style.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);

    // The glyphs sit centred in each line box of `leading` height.
    const double baseline = (style.leading - (kAscent + kDescent) * style.size) / 2 + kAscent * style.size;
    int count = 0;
    layout->beginLayout();
    if (!layout->text().isEmpty()) {
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, count * style.leading + baseline - line.ascent()));
            ++count;
        }
    }
    layout->endLayout();
    return std::make_shared<ParagraphBox>(std::move(layout), 0, count, style.leading, style);
}

BoxPtr layout_element(const Element& element, double width, const Target& target, RowLayout rows)
{
    return std::visit(
        [&](const auto& item) -> BoxPtr {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, Paragraph>)
                return layout_paragraph(item, width, target);
            else if constexpr (std::is_same_v<T, Spacer>)
                return std::make_shared<SpacerBox>(item.height);
            else if constexpr (std::is_same_v<T, Rule>)
                return std::make_shared<RuleBox>(item, width);
            else if constexpr (std::is_same_v<T, Image>)
                return std::make_shared<ImageBox>(item, width);
            else if constexpr (std::is_same_v<T, KeepTogether>)
                return std::make_shared<KeptTogetherBox>(layout_flow(item.flow, width, target));
            else
                return std::make_shared<TableBox>(item, width, target, rows);
        },
        element.item);
}

std::vector<BoxPtr> layout_flow(const Flow& flow, double width, const Target& target)
{
    std::vector<BoxPtr> boxes;
    for (const Element& element : flow)
        boxes.push_back(layout_element(element, width, target, RowLayout::AtOnce));
    return boxes;
}

// ---------------------------------------------------------------------------------------------
// Pages

struct Placed {
    BoxPtr box;
    double y;
};
using Page = std::vector<Placed>;
using PageSink = std::function<void(Page&&)>;

/// Lines of the body a closing block takes with it when it would stand alone on a page.
constexpr int kLinesKeptWithClosing = 2;

// Moves the last `lines` lines of text on `page` (with the gaps among them) to the front of
// `queue`, splitting a paragraph between its lines, or a table between its rows, where that is
// enough. Something always stays on the page.
void take_last_lines(Page& page, std::deque<BoxPtr>& queue, int lines)
{
    std::vector<BoxPtr> moved; // last box first
    while (lines > 0 && !page.empty()) {
        const BoxPtr box = page.back().box;
        const int count = box->is_spacer ? 0 : box->line_count();
        if (count > lines) {
            if (auto [first, rest] = box->split_last(lines); first && rest) {
                page.back().box = first;
                moved.push_back(rest);
                break;
            }
        }
        if (page.size() == 1)
            break;
        moved.push_back(box);
        page.pop_back();
        lines -= count;
    }
    for (const BoxPtr& box : moved)
        queue.push_front(box);
}

/// What the layout of a document needs besides its flow.
struct Frame {
    double width = 0;  ///< of the text
    double top = 0;    ///< of the text on every page
    double bottom = 0; ///< of the text on every page
    Target* target = nullptr;
};

// Fills pages from top to bottom, laying the flow's elements out as they are reached and handing
// each finished page to `sink`; returns the number of pages. A box that does not fit is split
// where it can (paragraphs between lines, tables between rows) or moved to the next page; a gap
// that does not fit ends the page and goes with the break, as do the gaps right after it, so that
// blank lines never start a page. Boxes kept together that are taller than a quarter of the
// page's text (a form to fill in, say) would leave too wide a hole where they move: they flow on
// one by one from where they stand. Any other box taller than an empty page that cannot split is
// placed anyway, so that the layout always ends. The elements from `closing_from` on form the
// closing block: when it does not fit under the body, the body's last lines go to the next page
// with it.
int paginate(const Flow& flow, std::optional<std::size_t> closing_from, const Frame& frame, const PageSink& sink)
{
    const std::size_t body_end = closing_from ? std::min(*closing_from, flow.size()) : flow.size();
    std::size_t next_element = 0;
    std::deque<BoxPtr> queue;
    const double page_height = frame.bottom - frame.top;
    const double tallest_kept_together = page_height / 4 + kEpsilon;
    Page page;
    int pages = 0;
    double y = frame.top;
    bool at_top = true;
    bool page_ended = false; // a gap did not fit: the page takes nothing more
    double last_after = 0;
    auto finish_page = [&] {
        sink(std::move(page));
        page = {};
        ++pages;
        if (page_observer)
            page_observer();
    };
    auto new_page = [&] {
        finish_page();
        y = frame.top;
        at_top = true;
        page_ended = false;
        last_after = 0;
    };
    auto place = [&](const BoxPtr& box, double gap) {
        page.push_back({box, y + gap});
        y += gap + box->height + box->space_after;
        last_after = box->space_after;
        at_top = false;
    };
    // The body's elements are laid out one at a time, when the queue runs empty.
    auto next_box = [&]() -> BoxPtr {
        if (queue.empty() && next_element < body_end)
            queue.push_back(layout_element(flow[next_element++], frame.width, *frame.target, RowLayout::AsReached));
        if (queue.empty())
            return nullptr;
        BoxPtr box = queue.front();
        queue.pop_front();
        return box;
    };
    auto fill = [&] {
        while (BoxPtr box = next_box()) {
            if (const auto parts = box->parts(); !parts.empty() && box->height > tallest_kept_together) {
                queue.insert(queue.begin(), parts.begin(), parts.end());
                continue;
            }
            if (page_ended) {
                if (box->is_spacer)
                    continue;
                new_page();
            }
            const double gap = at_top ? 0 : std::max(0.0, box->space_before - last_after);
            if (!box->open && y + gap + box->height <= frame.bottom + kEpsilon) {
                place(box, gap);
                continue;
            }
            if (box->is_spacer) {
                page_ended = true;
                continue;
            }
            auto [first, rest] = box->split(frame.bottom - y - gap, page_height);
            if (first) {
                place(first, gap);
                if (rest) {
                    queue.push_front(rest);
                    new_page();
                }
            } else if (at_top) {
                place(box, 0);
                new_page();
            } else {
                queue.push_front(box);
                new_page();
            }
        }
    };
    fill();
    if (closing_from) {
        Flow block(flow.begin() + std::ptrdiff_t(body_end), flow.end());
        const std::vector<BoxPtr> closing = layout_flow(block, frame.width, *frame.target);
        double needed = 0;
        double after = last_after;
        for (const BoxPtr& box : closing) {
            needed += std::max(0.0, box->space_before - after) + box->height;
            after = box->space_after;
        }
        if (!at_top && (page_ended || y + needed > frame.bottom + kEpsilon)) {
            take_last_lines(page, queue, kLinesKeptWithClosing);
            new_page();
        }
        queue.insert(queue.end(), closing.begin(), closing.end());
        fill();
    }
    if (!page.empty() || pages == 0)
        finish_page();
    return pages;
}

QPageLayout a4_layout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

void prepare(QPdfWriter& writer)
{
    // 72 dots per inch: one device unit is one point, the unit of every length here.
    writer.setResolution(72);
    writer.setPageLayout(a4_layout());
}

void draw_page_label(QPainter& painter, QPaintDevice* device, const QString& text)
{
    // Laid out like a right-aligned paragraph line that ends at the label's right edge.
    QTextLayout layout(text, make_font(font_families(), 7.5, false, false), device);
    QTextOption option(Qt::AlignRight);
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(PAGE_LABEL_RIGHT);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    painter.setPen(COL_GREY);
    layout.draw(&painter, QPointF(0, PAGE_LABEL_BASELINE - line.ascent()));
}

} // namespace

std::uint64_t table_rows_handled_by_breaks()
{
    return rows_handled_by_breaks;
}

void set_page_observer(PageObserver observer)
{
    page_observer = std::move(observer);
}

QStringList font_families()
{
    // Outlines only: a colour emoji face prints nothing in a PDF.
    return {QStringLiteral("Liberation Sans"),     QStringLiteral("Nimbus Sans"),
            QStringLiteral("Helvetica"),           QStringLiteral("Arial"),
            QStringLiteral("DejaVu Sans"),         QStringLiteral("Symbola"),
            QStringLiteral("Noto Sans Symbols 2"), QStringLiteral("Noto Sans Symbols"),
            QStringLiteral("Droid Sans Fallback"), QStringLiteral("Segoe UI Symbol"),
            QStringLiteral("Apple Symbols")};
}

QString escape(const QString& text)
{
    QString out = text;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Table

Table::Table(std::vector<double> column_widths) : _widths(std::move(column_widths)) {}

Table& Table::add_row(std::vector<Flow> cells)
{
    cells.resize(_widths.size());
    if (_rows.empty() || _rows.back().make)
        _rows.push_back({_count, 0, {}, {}});
    _rows.back().stored.push_back(std::move(cells));
    ++_rows.back().count;
    ++_count;
    return *this;
}

Table& Table::add_rows(int count, RowMaker make)
{
    if (count > 0) {
        _rows.push_back({_count, count, {}, std::move(make)});
        _count += count;
    }
    return *this;
}

std::vector<Flow> Table::row(int index) const
{
    const auto it =
        std::upper_bound(_rows.begin(), _rows.end(), index, [](int i, const Rows& rows) { return i < rows.first; });
    if (it == _rows.begin() || index >= _count || index < 0)
        return std::vector<Flow>(_widths.size());
    const Rows& rows = *std::prev(it);
    std::vector<Flow> cells = rows.make ? rows.make(index - rows.first) : rows.stored[std::size_t(index - rows.first)];
    cells.resize(_widths.size());
    return cells;
}

Table& Table::repeat_rows(int count)
{
    _repeat = count;
    return *this;
}

Table& Table::keep_last_rows(int count)
{
    _keep_last = count;
    return *this;
}

Table& Table::split_rows_like_text()
{
    _split_like_text = true;
    return *this;
}

Table& Table::style(CellRange range, std::function<void(CellStyle&, int)> apply)
{
    _commands.push_back({range, std::move(apply)});
    return *this;
}

Table& Table::background(CellRange range, const QColor& colour)
{
    return style(range, [colour](CellStyle& s, int) { s.background = colour; });
}

Table& Table::row_backgrounds(CellRange range, std::vector<QColor> colours)
{
    if (colours.empty())
        return *this;
    return style(range,
                 [colours](CellStyle& s, int row) { s.background = colours[std::size_t(row) % colours.size()]; });
}

Table& Table::valign(CellRange range, VAlign align)
{
    return style(range, [align](CellStyle& s, int) { s.valign = align; });
}

Table& Table::padding_left(CellRange range, double points)
{
    return style(range, [points](CellStyle& s, int) { s.pad_left = points; });
}

Table& Table::padding_right(CellRange range, double points)
{
    return style(range, [points](CellStyle& s, int) { s.pad_right = points; });
}

Table& Table::padding_top(CellRange range, double points)
{
    return style(range, [points](CellStyle& s, int) { s.pad_top = points; });
}

Table& Table::padding_bottom(CellRange range, double points)
{
    return style(range, [points](CellStyle& s, int) { s.pad_bottom = points; });
}

Table& Table::line_below(CellRange range, double thickness, const QColor& colour)
{
    return style(range, [e = Edge{thickness, colour}](CellStyle& s, int) { s.bottom = e; });
}

Table& Table::line_above(CellRange range, double thickness, const QColor& colour)
{
    return style(range, [e = Edge{thickness, colour}](CellStyle& s, int) { s.top = e; });
}

Table& Table::grid(CellRange range, double thickness, const QColor& colour)
{
    return style(range, [e = Edge{thickness, colour}](CellStyle& s, int) { s.top = s.bottom = s.left = s.right = e; });
}

std::vector<Table::CellStyle> Table::row_styles(int index) const
{
    const int cols = int(_widths.size());
    std::vector<CellStyle> styles(std::size_t(cols), CellStyle{});
    auto resolve = [](int i, int count) { return i < 0 ? count + i : i; };
    for (const Command& command : _commands) {
        const int r0 = std::max(0, resolve(command.range.row0, _count));
        const int r1 = std::min(_count - 1, resolve(command.range.row1, _count));
        if (index < r0 || index > r1)
            continue;
        const int c0 = std::max(0, resolve(command.range.col0, cols));
        const int c1 = std::min(cols - 1, resolve(command.range.col1, cols));
        for (int c = c0; c <= c1; ++c)
            command.apply(styles[std::size_t(c)], index - r0);
    }
    return styles;
}

Table& Table::fit_words(const std::vector<Donor>& donors)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    prepare(writer);
    pdf_text::Widths widths(&writer);
    // What each column needs: for its texts that do not wrap, and for the words of the others;
    // each with the cell's padding and a point to spare.
    const std::size_t columns = _widths.size();
    std::vector<double> whole(columns, 0.0), words(columns, 0.0);
    for (int r = 0; r < _count; ++r) {
        const std::vector<Flow> cells = row(r);
        const std::vector<CellStyle> styles = row_styles(r);
        for (std::size_t c = 0; c < columns; ++c) {
            const double padding = styles[c].pad_left + styles[c].pad_right + 1;
            // A word surely narrower than the column at its narrowest is not measured.
            double narrowest = _widths[c];
            for (const Donor& d : donors)
                if (d.column == c)
                    narrowest = std::min(narrowest, d.narrowest);
            for (const Element& element : cells[c]) {
                const auto* paragraph = std::get_if<Paragraph>(&element.item);
                if (!paragraph)
                    continue;
                if (!paragraph->style.wrap)
                    whole[c] = std::max(whole[c], widths.unbroken(*paragraph) + padding);
                else if (const double word = widths.widest_word(*paragraph, narrowest - padding); word > 0)
                    words[c] = std::max(words[c], word + padding);
            }
        }
    }
    // Texts that do not wrap first: a number never breaks, a word may where it must.
    auto widen = [&](std::size_t c, double needed, bool for_words) {
        for (const Donor& d : donors) {
            if (_widths[c] + kEpsilon >= needed)
                return;
            if (d.column == c || d.column >= columns)
                continue;
            double floor = std::max(d.narrowest, whole[d.column]);
            if (for_words)
                floor = std::max(floor, words[d.column]);
            const double given = std::min(needed - _widths[c], std::max(0.0, _widths[d.column] - floor));
            _widths[c] += given;
            _widths[d.column] -= given;
        }
    };
    for (std::size_t c = 0; c < columns; ++c)
        widen(c, whole[c], false);
    for (std::size_t c = 0; c < columns; ++c)
        widen(c, words[c], true);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Document

Document::Document(Margins margins) : _margins(margins) {}

Document& Document::add(Element element)
{
    _flow.push_back(std::move(element));
    return *this;
}

Document& Document::add_closing(Flow block)
{
    _closing_from = _flow.size();
    _flow.insert(_flow.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    return *this;
}

Document& Document::set_page_label(PageLabel label)
{
    _label = std::move(label);
    return *this;
}

double Document::frame_width() const
{
    return PAGE_WIDTH - _margins.left - _margins.right - 2 * FRAME_PADDING;
}

namespace {

Frame frame_of(const Margins& margins, double width, Target* target)
{
    return {width, margins.top + FRAME_PADDING, PAGE_HEIGHT - margins.bottom - FRAME_PADDING, target};
}

/// Lays `flow` out and paints its pages on `writer`, each page as it is finished, with its label.
void paint_pages(QPdfWriter& writer, const Flow& flow, std::optional<std::size_t> closing_from, const Margins& margins,
                 double width, const PageLabel& label)
{
    Target target{&writer};
    const Frame frame = frame_of(margins, width, &target);
    // The labels need the page count: the pages are counted first, and kept while they are few.
    // Past them the count only measures, and the pages are laid out again as they are written.
    std::vector<Page> kept;
    bool all_kept = true;
    int pages = 0;
    if (label) {
        pages = paginate(flow, closing_from, frame, [&](Page&& page) {
            if (all_kept && kept.size() < kPagesKeptFromTheCount) {
                kept.push_back(std::move(page));
            } else {
                all_kept = false;
                target.measure_only = true;
                kept.clear();
            }
        });
        target.measure_only = false;
    }

    QPainter painter;
    if (!painter.begin(&writer))
        fail(i18n::_("pdf_err_output_begin"));
    const double x = margins.left + FRAME_PADDING;
    int painted = 0;
    auto paint = [&](Page&& page) {
        if (painted > 0 && !writer.newPage())
            fail(i18n::_("pdf_err_output_page"));
        for (const Placed& placed : page)
            placed.box->draw(painter, QPointF(x, placed.y));
        page.clear(); // the page's layout is let go of as soon as it is painted
        ++painted;
        if (label)
            draw_page_label(painter, &writer, label(painted, pages));
    };
    if (label && all_kept) {
        for (Page& page : kept)
            paint(std::move(page));
    } else {
        paginate(flow, closing_from, frame, paint);
    }
    if (!painter.end())
        fail(i18n::_("pdf_err_output_finish"));
}

} // namespace

double text_width(const Paragraph& paragraph)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    prepare(writer);
    return pdf_text::natural_width(pdf_text::parse(paragraph.markup, paragraph.style.keep_blanks), paragraph.style,
                                   &writer);
}

int Document::page_count() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    prepare(writer);
    Target target{&writer, true};
    return paginate(_flow, _closing_from, frame_of(_margins, frame_width(), &target), [](Page&&) {});
}

QByteArray Document::render() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        prepare(writer);
        paint_pages(writer, _flow, _closing_from, _margins, frame_width(), _label);
    }
    return buffer.data();
}

void Document::write(const QString& path) const
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // Documents kept in the data folder are the user's private papers, like everything there.
    const bool private_file = config::inside_data_dir(info.absoluteFilePath());
    if (private_file)
        platform::make_private_path(config::DATA_DIR(), folder);
    else
        platform::make_folder(folder);
    // The pages go to the file as they are painted; it replaces the old one only when complete.
    QSaveFile file(info.absoluteFilePath());
    platform::open_for_writing(file, private_file ? platform::Access::OwnerOnly : platform::Access::Usual);
    {
        QPdfWriter writer(&file);
        prepare(writer);
        paint_pages(writer, _flow, _closing_from, _margins, frame_width(), _label);
    }
    platform::commit_checked(file);
}

} // namespace pdf_frame
