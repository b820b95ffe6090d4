#include "services/pdf_frame.h"

#include "config.h"
#include "i18n.h"
#include "platform/owner_only.h"
#include "platform/save_file.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

namespace pdf_frame {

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

// Table rows the page breaks of this thread have gone through (see table_rows_handled_by_breaks).
thread_local std::uint64_t rows_handled_by_breaks = 0;

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

QFont make_font(const QStringList& families, double size, bool bold, bool italic)
{
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(size);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setKerning(true);
    return font;
}

// ---------------------------------------------------------------------------------------------
// Paragraph markup

struct RunState {
    bool bold = false;
    bool italic = false;
    std::optional<double> size;
    QColor color; // invalid: the style's colour
    bool operator==(const RunState&) const = default;
};

struct ParsedText {
    QString text;
    std::vector<RunState> states; // one per character of `text`
};

std::optional<char32_t> entity_char(const QString& name)
{
    static const std::pair<const char*, char32_t> named[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U'\u00a0'},
    };
    for (const auto& [n, c] : named)
        if (name == QLatin1String(n))
            return c;
    if (name.size() > 1 && name[0] == u'#') {
        bool ok = false;
        const uint code =
            (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
            return char32_t(code);
    }
    return std::nullopt;
}

// The value of attribute `name` in a tag's text (quoted with ' or ", or bare).
QString attribute(const QString& tag, const QString& name)
{
    const QString lower = tag.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf(name, at)) >= 0) {
        const bool starts_word = at == 0 || lower[at - 1].isSpace();
        qsizetype p = at + name.size();
        while (p < tag.size() && tag[p].isSpace())
            ++p;
        if (!starts_word || p >= tag.size() || tag[p] != u'=') {
            at += name.size();
            continue;
        }
        ++p;
        while (p < tag.size() && tag[p].isSpace())
            ++p;
        if (p < tag.size() && (tag[p] == u'"' || tag[p] == u'\'')) {
            const QChar quote = tag[p];
            const qsizetype end = tag.indexOf(quote, p + 1);
            return tag.mid(p + 1, end < 0 ? -1 : end - p - 1);
        }
        qsizetype end = p;
        while (end < tag.size() && !tag[end].isSpace())
            ++end;
        return tag.mid(p, end - p);
    }
    return {};
}

class MarkupParser {
  public:
    explicit MarkupParser(bool keep_blanks = false) : _keep_blanks(keep_blanks) {}

    ParsedText parse(const QString& markup)
    {
        qsizetype i = 0;
        while (i < markup.size()) {
            const QChar c = markup[i];
            if (c == u'<') {
                const qsizetype end = markup.indexOf(u'>', i + 1);
                if (end > i && tag(markup.mid(i + 1, end - i - 1))) {
                    i = end + 1;
                    continue;
                }
                put(c);
                ++i;
            } else if (c == u'&') {
                const qsizetype end = markup.indexOf(u';', i + 1);
                if (end > i && end - i <= 10) {
                    if (const auto ch = entity_char(markup.mid(i + 1, end - i - 1))) {
                        put_code(*ch);
                        i = end + 1;
                        continue;
                    }
                }
                put(c);
                ++i;
            } else if (c.isSpace() && c != QChar::Nbsp) {
                blank();
                ++i;
            } else {
                put(c);
                ++i;
            }
        }
        return std::move(_out);
    }

  private:
    // Handles a tag's inner text; false when it is not one of ours (it then prints as text).
    bool tag(const QString& inner)
    {
        const QString t = inner.trimmed();
        const QString name = t.section(u' ', 0, 0).toLower();
        if (name == u"br/" || name == u"br") {
            _out.text.append(QChar::LineSeparator);
            _out.states.push_back(_state);
            _pending_space = false;
            return true;
        }
        if (name == u"b" || name == u"strong" || name == u"i" || name == u"em" || name == u"font") {
            _stack.push_back({name, _state});
            if (name == u"b" || name == u"strong")
                _state.bold = true;
            else if (name == u"i" || name == u"em")
                _state.italic = true;
            else {
                bool ok = false;
                const double size = attribute(t, QStringLiteral("size")).toDouble(&ok);
                if (ok && size > 0 && std::isfinite(size))
                    _state.size = size;
                const QColor colour(attribute(t, QStringLiteral("color")));
                if (colour.isValid())
                    _state.color = colour;
            }
            return true;
        }
        if (name == u"/b" || name == u"/strong" || name == u"/i" || name == u"/em" || name == u"/font") {
            const QString open = name.mid(1);
            for (auto it = _stack.rbegin(); it != _stack.rend(); ++it) {
                if (it->first == open) {
                    _state = it->second;
                    _stack.erase(std::next(it).base(), _stack.end());
                    break;
                }
            }
            return true;
        }
        return false;
    }

    void put_code(char32_t code)
    {
        const char32_t buf[1] = {code};
        for (QChar ch : QString::fromUcs4(buf, 1))
            put(ch);
    }

    // One blank of the text: collapsed into the next word's single blank, or kept as it stands
    // when the style keeps blanks (never at the start of a line).
    void blank()
    {
        if (!_keep_blanks) {
            _pending_space = true;
            return;
        }
        if (_out.text.isEmpty() || _out.text.back() == QChar::LineSeparator)
            return;
        _out.text.append(u' ');
        _out.states.push_back(_state);
    }

    void put(QChar c)
    {
        if (_pending_space && !_out.text.isEmpty() && _out.text.back() != QChar::LineSeparator) {
            _out.text.append(u' ');
            _out.states.push_back(_state);
        }
        _pending_space = false;
        _out.text.append(c);
        _out.states.push_back(_state);
    }

    ParsedText _out;
    RunState _state;
    std::vector<std::pair<QString, RunState>> _stack;
    bool _pending_space = false;
    bool _keep_blanks = false;
};

// ---------------------------------------------------------------------------------------------
// Laid-out boxes

class Box;
using BoxPtr = std::shared_ptr<const Box>;

class Box {
  public:
    virtual ~Box() = default;
    /// Draws the box with `at` the top-left corner of the width it was laid out in.
    virtual void draw(QPainter& painter, QPointF at) const = 0;
    /// Two parts, the first of them no taller than `available`; nulls when it cannot split so.
    virtual std::pair<BoxPtr, BoxPtr> split(double /*available*/) const { return {}; }
    /// The lines of text the box holds, for keeping lines together; a table or image counts one.
    virtual int line_count() const { return 1; }
    /// The boxes a box kept together is made of, to flow one by one when it is taller than a
    /// page; empty for every other box.
    virtual std::vector<BoxPtr> parts() const { return {}; }

    double height = 0;
    double space_before = 0;
    double space_after = 0;
    bool is_spacer = false;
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
        const QPointF origin = at - QPointF(0, _first * _leading);
        for (int i = _first; i < _first + _count; ++i)
            _layout->lineAt(i).draw(&painter, origin);
    }

    std::pair<BoxPtr, BoxPtr> split(double available) const override
    {
        const int fit = int(std::floor((available + kEpsilon) / _leading));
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

    int line_count() const override { return _count; }

  private:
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

std::vector<BoxPtr> layout_flow(const Flow& flow, double width, QPaintDevice* device);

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

class TableBox : public Box {
  public:
    struct Cell {
        std::vector<BoxPtr> content;
        std::vector<double> tops;
        double content_height = 0;
        Table::CellStyle style;
    };
    struct Row {
        std::vector<Cell> cells;
        double height = 0;
    };

    TableBox(const Table& table, double available_width, QPaintDevice* device)
    {
        auto laid = std::make_shared<Laid>();
        laid->widths = table.column_widths();
        double total = 0;
        for (double w : laid->widths)
            total += w;
        laid->x = (available_width - total) / 2;
        const auto styles = table.cell_styles();
        const auto& rows = table.rows();
        laid->bottoms.reserve(rows.size() + 1);
        laid->bottoms.push_back(0);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            Row row;
            for (std::size_t c = 0; c < laid->widths.size(); ++c) {
                Cell cell;
                cell.style = styles[r][c];
                const double inner = laid->widths[c] - cell.style.pad_left - cell.style.pad_right;
                if (c < rows[r].size())
                    cell.content = layout_flow(rows[r][c], inner, device);
                std::tie(cell.tops, cell.content_height) = stack(cell.content);
                row.height = std::max(row.height, cell.content_height + cell.style.pad_top + cell.style.pad_bottom);
                row.cells.push_back(std::move(cell));
            }
            laid->bottoms.push_back(laid->bottoms.back() + row.height);
            laid->rows.push_back(std::move(row));
        }
        laid->repeat = std::clamp(table.repeated_rows(), 0, int(laid->rows.size()));
        _body_from = laid->repeat;
        _body_end = int(laid->rows.size());
        height = laid->bottoms.back();
        _laid = std::move(laid);
    }

    void draw(QPainter& painter, QPointF at) const override
    {
        const auto rows = shown_rows();
        const auto& widths = _laid->widths;
        // Backgrounds first, then contents, then lines, so that no background covers half of a
        // line drawn along the edge of the row above it.
        for (int pass = 0; pass < 3; ++pass) {
            double y = at.y();
            for (const Row* row : rows) {
                double x = at.x() + _laid->x;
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

    // Both parts share the laid-out rows and hold only their range, so that a break costs the
    // rows of its page alone, however long the rest of the table is.
    std::pair<BoxPtr, BoxPtr> split(double available) const override
    {
        const auto& rows = _laid->rows;
        double used = repeat_height();
        int end = _body_from;
        while (end < _body_end && used + rows[end].height <= available + kEpsilon)
            used += rows[end++].height;
        rows_handled_by_breaks += std::uint64_t(end - _body_from + 1);
        if (end == _body_from || end == _body_end)
            return {};
        auto first = std::make_shared<TableBox>(*this);
        first->_body_end = end;
        first->height = used;
        first->space_after = 0;
        auto rest = std::make_shared<TableBox>(*this);
        rest->_body_from = end;
        rest->height = repeat_height() + (_laid->bottoms[_body_end] - _laid->bottoms[end]);
        rest->space_before = 0;
        return {first, rest};
    }

  private:
    /// The rows of a table laid out once, shared by all its parts.
    struct Laid {
        std::vector<double> widths;
        std::vector<Row> rows;
        /// The bottom edge of each row from the table's top, after a 0 for the top.
        std::vector<double> bottoms;
        int repeat = 0;
        double x = 0;
    };

    double repeat_height() const { return _laid->bottoms[std::size_t(_laid->repeat)]; }

    // The repeated rows (on every part) and this part's own rows. The first part shows the
    // repeated rows as its first rows; later parts repeat them.
    std::vector<const Row*> shown_rows() const
    {
        std::vector<const Row*> shown;
        for (int r = 0; r < _laid->repeat; ++r)
            shown.push_back(&_laid->rows[r]);
        for (int r = _body_from; r < _body_end; ++r)
            shown.push_back(&_laid->rows[r]);
        return shown;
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

    std::shared_ptr<const Laid> _laid;
    int _body_from = 0;
    int _body_end = 0;
};

// The paragraph's text with the faces and colours of its runs, not yet broken into lines.
std::shared_ptr<QTextLayout> text_layout(const Paragraph& paragraph, QPaintDevice* device)
{
    const Style& style = paragraph.style;
    ParsedText parsed = MarkupParser(style.keep_blanks).parse(paragraph.markup);
    while (!parsed.text.isEmpty() && parsed.text.back() == u' ') {
        parsed.text.chop(1);
        parsed.states.pop_back();
    }
    const QStringList families = font_families();
    auto layout =
        std::make_shared<QTextLayout>(parsed.text, make_font(families, style.size, style.bold, style.italic), device);
    QList<QTextLayout::FormatRange> ranges;
    for (qsizetype i = 0; i < parsed.text.size();) {
        qsizetype end = i + 1;
        while (end < parsed.text.size() && parsed.states[end] == parsed.states[i])
            ++end;
        const RunState& run = parsed.states[i];
        QTextCharFormat format;
        format.setFont(
            make_font(families, run.size.value_or(style.size), style.bold || run.bold, style.italic || run.italic));
        format.setForeground(run.color.isValid() ? run.color : style.color);
        ranges.append({int(i), int(end - i), format});
        i = end;
    }
    layout->setFormats(ranges);
    return layout;
}

BoxPtr layout_paragraph(const Paragraph& paragraph, double width, QPaintDevice* device)
{
    const Style& style = paragraph.style;
    const std::shared_ptr<QTextLayout> layout = text_layout(paragraph, device);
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

std::vector<BoxPtr> layout_flow(const Flow& flow, double width, QPaintDevice* device)
{
    std::vector<BoxPtr> boxes;
    for (const Element& element : flow) {
        std::visit(
            [&](const auto& item) {
                using T = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<T, Paragraph>)
                    boxes.push_back(layout_paragraph(item, width, device));
                else if constexpr (std::is_same_v<T, Spacer>)
                    boxes.push_back(std::make_shared<SpacerBox>(item.height));
                else if constexpr (std::is_same_v<T, Rule>)
                    boxes.push_back(std::make_shared<RuleBox>(item, width));
                else if constexpr (std::is_same_v<T, Image>)
                    boxes.push_back(std::make_shared<ImageBox>(item, width));
                else if constexpr (std::is_same_v<T, KeepTogether>)
                    boxes.push_back(std::make_shared<KeptTogetherBox>(layout_flow(item.flow, width, device)));
                else
                    boxes.push_back(std::make_shared<TableBox>(item, width, device));
            },
            element.item);
    }
    return boxes;
}

struct Placed {
    BoxPtr box;
    double y;
};
using Page = std::vector<Placed>;

/// Lines of the body a closing block takes with it when it would stand alone on a page.
constexpr int kLinesKeptWithClosing = 2;

// Moves the last `lines` lines of text on `page` (with the gaps among them) to the front of
// `queue`, splitting a paragraph between its lines where that is enough. Something always stays
// on the page.
void take_last_lines(Page& page, std::deque<BoxPtr>& queue, int lines)
{
    std::vector<BoxPtr> moved; // last box first
    while (lines > 0 && !page.empty()) {
        const BoxPtr box = page.back().box;
        const int count = box->is_spacer ? 0 : box->line_count();
        if (count > lines) {
            auto [first, rest] = box->split(box->height * (count - lines) / count);
            if (first && rest) {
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

// Fills pages from top to bottom. A box that does not fit is split where it can (paragraphs
// between lines, tables between rows) or moved to the next page; a gap that does not fit ends
// the page and goes with the break, as do the gaps right after it, so that blank lines never
// start a page. Boxes kept together that are taller than a quarter of the page's text (a form to
// fill in, say) would leave too wide a hole where they move: they flow on one by one from where
// they stand. Any other box taller than an empty page that cannot split is placed anyway, so
// that the layout always ends. The boxes from `closing_from` on form the closing block: when it
// does not fit under the body, the body's last lines go to the next page with it.
std::vector<Page> paginate(std::vector<BoxPtr> boxes, double top, double bottom,
                           std::optional<std::size_t> closing_from = std::nullopt)
{
    std::vector<Page> pages(1);
    const std::size_t body_end = closing_from ? std::min(*closing_from, boxes.size()) : boxes.size();
    std::deque<BoxPtr> queue(boxes.begin(), boxes.begin() + std::ptrdiff_t(body_end));
    const std::vector<BoxPtr> closing(boxes.begin() + std::ptrdiff_t(body_end), boxes.end());
    const double tallest_kept_together = (bottom - top) / 4 + kEpsilon;
    double y = top;
    bool at_top = true;
    bool page_ended = false; // a gap did not fit: the page takes nothing more
    double last_after = 0;
    auto new_page = [&] {
        pages.emplace_back();
        y = top;
        at_top = true;
        page_ended = false;
        last_after = 0;
    };
    auto fill = [&] {
        while (!queue.empty()) {
            BoxPtr box = queue.front();
            queue.pop_front();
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
            if (y + gap + box->height <= bottom + kEpsilon) {
                pages.back().push_back({box, y + gap});
                y += gap + box->height + box->space_after;
                last_after = box->space_after;
                at_top = false;
                continue;
            }
            if (box->is_spacer) {
                page_ended = true;
                continue;
            }
            auto [first, rest] = box->split(bottom - y - gap);
            if (first) {
                pages.back().push_back({first, y + gap});
                queue.push_front(rest);
                new_page();
            } else if (at_top) {
                pages.back().push_back({box, y});
                new_page();
            } else {
                queue.push_front(box);
                new_page();
            }
        }
    };
    fill();
    if (!closing.empty()) {
        double needed = 0;
        double after = last_after;
        for (const BoxPtr& box : closing) {
            needed += std::max(0.0, box->space_before - after) + box->height;
            after = box->space_after;
        }
        if (!at_top && (page_ended || y + needed > bottom + kEpsilon)) {
            take_last_lines(pages.back(), queue, kLinesKeptWithClosing);
            new_page();
        }
        queue.insert(queue.end(), closing.begin(), closing.end());
        fill();
    }
    if (pages.size() > 1 && pages.back().empty())
        pages.pop_back();
    return pages;
}

QPageLayout a4_layout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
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

QStringList font_families()
{
    return {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"),
            QStringLiteral("Arial"),           QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI Symbol"),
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
    _rows.push_back(std::move(cells));
    return *this;
}

Table& Table::repeat_rows(int count)
{
    _repeat = count;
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

std::vector<std::vector<Table::CellStyle>> Table::cell_styles() const
{
    const int rows = int(_rows.size());
    const int cols = int(_widths.size());
    std::vector<std::vector<CellStyle>> styles{std::size_t(rows), std::vector<CellStyle>(std::size_t(cols))};
    auto resolve = [](int index, int count) { return index < 0 ? count + index : index; };
    for (const Command& command : _commands) {
        const int r0 = std::max(0, resolve(command.range.row0, rows));
        const int r1 = std::min(rows - 1, resolve(command.range.row1, rows));
        const int c0 = std::max(0, resolve(command.range.col0, cols));
        const int c1 = std::min(cols - 1, resolve(command.range.col1, cols));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                command.apply(styles[std::size_t(r)][std::size_t(c)], r - r0);
    }
    return styles;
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

std::vector<Page> lay_out(const Flow& flow, const Margins& margins, double width, QPaintDevice* device,
                         std::optional<std::size_t> closing_from)
{
    return paginate(layout_flow(flow, width, device), margins.top + FRAME_PADDING,
                    PAGE_HEIGHT - margins.bottom - FRAME_PADDING, closing_from);
}

void prepare(QPdfWriter& writer)
{
    // 72 dots per inch: one device unit is one point, the unit of every length here.
    writer.setResolution(72);
    writer.setPageLayout(a4_layout());
}

} // namespace

double text_width(const Paragraph& paragraph)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    prepare(writer);
    const std::shared_ptr<QTextLayout> layout = text_layout(paragraph, &writer);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    layout->beginLayout();
    double width = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(1e6);
        width = std::max(width, line.naturalTextWidth());
    }
    layout->endLayout();
    return width;
}

std::vector<double> fit_headings(std::vector<double> widths, const std::vector<Paragraph>& headings, double padding,
                                 std::size_t donor)
{
    if (donor >= widths.size())
        return widths;
    // The widest word of each heading, with the cell's padding and a point to spare.
    std::vector<double> needed(widths.size(), 0.0);
    for (std::size_t c = 0; c < widths.size() && c < headings.size(); ++c) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList words = headings[c].markup.split(blanks, Qt::SkipEmptyParts);
        for (const QString& word : words)
            needed[c] = std::max(needed[c], text_width(Paragraph{word, headings[c].style}) + padding + 1);
    }
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (c == donor || widths[c] >= needed[c])
            continue;
        const double taken = std::min(needed[c] - widths[c], std::max(0.0, widths[donor] - needed[donor]));
        widths[c] += taken;
        widths[donor] -= taken;
    }
    return widths;
}

int Document::page_count() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    prepare(writer);
    return int(lay_out(_flow, _margins, frame_width(), &writer, _closing_from).size());
}

QByteArray Document::render() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        prepare(writer);
        const std::vector<Page> pages = lay_out(_flow, _margins, frame_width(), &writer, _closing_from);
        QPainter painter;
        if (!painter.begin(&writer))
            fail(i18n::_("pdf_err_output_begin"));
        const double x = _margins.left + FRAME_PADDING;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0 && !writer.newPage())
                fail(i18n::_("pdf_err_output_page"));
            for (const Placed& placed : pages[i])
                placed.box->draw(painter, QPointF(x, placed.y));
            if (_label)
                draw_page_label(painter, &writer, _label(int(i) + 1, int(pages.size())));
        }
        if (!painter.end())
            fail(i18n::_("pdf_err_output_finish"));
    }
    return buffer.data();
}

void Document::write(const QString& path) const
{
    const QByteArray bytes = render();
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // Documents kept in the data folder are the user's private papers, like everything there.
    const bool private_file = config::inside_data_dir(info.absoluteFilePath());
    if (private_file)
        platform::make_private_path(config::DATA_DIR(), folder);
    else
        platform::make_folder(folder);
    platform::save_file(info.absoluteFilePath(), bytes,
                        private_file ? platform::Access::OwnerOnly : platform::Access::Usual);
}

} // namespace pdf_frame
