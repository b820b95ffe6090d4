#include "ui/widgets/record_views.h"

#include "ui/theme.h"
#include "ui/widgets/blocks.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

RecordTableModel::RecordTableModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), _headers(std::move(headers))
{
}

void RecordTableModel::set_rows(std::vector<RecordRow> rows)
{
    beginResetModel();
    _paged = false;
    _pages.reset({}, {});
    _rows = std::move(rows);
    endResetModel();
}

void RecordTableModel::set_paged_rows(std::vector<qint64> ids, PagedRows<RecordRow>::Fetch fetch)
{
    beginResetModel();
    _paged = true;
    _rows.clear();
    _pages.reset(std::move(ids), std::move(fetch));
    endResetModel();
}

int RecordTableModel::row_of(qint64 id) const
{
    if (_paged)
        return _pages.row_of(id);
    for (std::size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].id == id)
            return int(i);
    return -1;
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _paged ? _pages.size() : int(_rows.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_headers.size()); }

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == IdRole)
        return id_at(index.row());
    const RecordRow& row = row_at(index.row());
    if (index.column() >= int(row.cells.size()))
        return {};
    const RecordCell& cell = row.cells[std::size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::ToolTipRole:
        return plain_tooltip(cell.text);
    case Qt::ForegroundRole:
        return cell.color.isValid() ? QVariant(cell.color) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant(cell.align);
    default:
        return {};
    }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= _headers.size())
        return {};
    if (role == Qt::DisplayRole)
        return _headers[section];
    // A heading stands over its column's text: left over names, right over amounts.
    if (role == Qt::TextAlignmentRole) {
        Qt::Alignment side = Qt::AlignLeft;
        if (rowCount() > 0 && section < int(row_at(0).cells.size()))
            side = row_at(0).cells[std::size_t(section)].align & Qt::AlignHorizontal_Mask;
        return QVariant::fromValue(side | Qt::AlignVCenter);
    }
    return {};
}

namespace {

/// Draws a cell's own colour (a status, an overdue amount), fixed for the light background, in
/// its readable counterpart while the dark theme is on; chosen at paint time, so a theme
/// switch follows at once.
class ReadableColorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant color = index.data(Qt::ForegroundRole);
        if (color.canConvert<QColor>())
            option->palette.setColor(QPalette::Text, theme::readable_text(color.value<QColor>()));
    }
};

} // namespace

void use_readable_cell_colors(QAbstractItemView* view)
{
    view->setItemDelegate(new ReadableColorDelegate(view));
}

void setup_record_table(QTableView* view, const std::vector<int>& widths, int stretch, int row_height)
{
    use_readable_cell_colors(view);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(row_height);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setMinimumSectionSize(24);
    // Columns sized to their contents measure a bounded number of rows, so long lists stay fast.
    view->horizontalHeader()->setResizeContentsPrecision(200);
    for (int col = 0; col < int(widths.size()); ++col) {
        if (col == stretch) {
            view->horizontalHeader()->setSectionResizeMode(col, QHeaderView::Stretch);
        } else if (widths[std::size_t(col)] > 0) {
            view->horizontalHeader()->setSectionResizeMode(col, QHeaderView::Fixed);
            view->setColumnWidth(col, widths[std::size_t(col)]);
        } else {
            view->horizontalHeader()->setSectionResizeMode(col, QHeaderView::ResizeToContents);
        }
    }
}

int item_width(const QTableView* view, const QString& text)
{
    // As the item delegate measures a cell (its size hint), for texts no row needs to hold.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.text = text;
    return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width();
}

int cell_width(const QTableView* view, int column, const QStringList& texts)
{
    int widest = view->horizontalHeader()->sectionSizeHint(column);
    for (const QString& text : texts)
        widest = std::max(widest, item_width(view, text));
    return widest;
}

int digit_cell_width(const QTableView* view, int column, const QStringList& texts)
{
    // Texts of one form (digits, separators, sign and currency alike) need the same room.
    QStringList forms;
    for (QString form : texts) {
        for (QChar& c : form)
            if (c.isDigit())
                c = u'0';
        if (!forms.contains(form))
            forms << form;
    }
    QStringList variants;
    for (const QString& form : std::as_const(forms)) {
        for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
            QString variant = form;
            variant.replace(u'0', QChar(digit));
            variants << variant;
        }
    }
    // One pixel more for the kerning that a mix of digits may bring beside the separators.
    return cell_width(view, column, variants) + (variants.isEmpty() ? 0 : 1);
}

void fit_digit_column(QTableView* view, int column, const QStringList& texts, int floor)
{
    view->setColumnWidth(column, std::max(floor, digit_cell_width(view, column, texts)));
}

RecordHeader::RecordHeader(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("RecordHeader"));
    setStyleSheet(QStringLiteral("QFrame#RecordHeader { background:#1a237e; border-radius:8px; }"
                                 "QFrame#RecordHeader QLabel { background:transparent; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(2);
    _title = new QLabel(this);
    _title->setStyleSheet(QStringLiteral("color:white; font-size:16px; font-weight:bold;"));
    _subtitle = new QLabel(this);
    _subtitle->setStyleSheet(QStringLiteral("color:#c5cae9; font-size:12px;"));
    _status = new QLabel(this);
    _status->setStyleSheet(QStringLiteral("color:#82b1ff; font-size:11px;"));
    for (QLabel* label : {_title, _subtitle, _status}) {
        label->setTextFormat(Qt::PlainText);
        // A long contact name or a large amount takes a further line instead of running out of
        // the header at the right.
        label->setWordWrap(true);
        layout->addWidget(label);
    }
}

void RecordHeader::set_lines(const QString& title, const QString& subtitle, const QString& status)
{
    _title->setText(title);
    _subtitle->setText(subtitle);
    _status->setText(status);
}

namespace {

QWidget* page_around(QSplitter* splitter, QWidget* left, QWidget* right, int left_width, int right_width,
                     QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    splitter->setParent(page);
    splitter->setHandleWidth(8);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({left_width, right_width});
    layout->addWidget(splitter);
    return page;
}

/// The width below which `widget` is cut: its own minimum, else its layout's.
int least_width(const QWidget* widget)
{
    return widget->minimumWidth() > 0 ? widget->minimumWidth() : widget->minimumSizeHint().width();
}

/// The splitter of list_detail_page(): it moves its handle only where the list would be narrower
/// than it asks for, or the detail narrower than it needs.
class ListDetailSplitter : public QSplitter {
public:
    ListDetailSplitter() : QSplitter(Qt::Horizontal) {}

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QSplitter::event(event);
        if (event->type() == QEvent::LayoutRequest)
            keep_both();
        return handled;
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        keep_both();
    }

private:
    void keep_both()
    {
        const QList<int> now = sizes();
        const int room = width() - handleWidth();
        if (count() != 2 || now.size() != 2 || room <= 0)
            return;
        // Both ask for a width (their size hints) and need a least one. Where both wanted widths
        // do not fit, the list gives way first, down to its least width, then the detail down to
        // its own. Within the bounds this leaves, the handle stays where the user put it.
        const int list_least = least_width(widget(0));
        const int list_wanted = std::max(list_least, widget(0)->sizeHint().width());
        const int detail_wanted = std::max(least_width(widget(1)), widget(1)->sizeHint().width());
        const int floor = std::max(list_least, std::min(list_wanted, room - detail_wanted));
        const int list = std::clamp(now[0], floor, std::max(floor, room - detail_wanted));
        if (list != now[0])
            setSizes({list, room - list});
    }
};

} // namespace

QWidget* split_page(QWidget* left, QWidget* right, int left_width, int right_width, QWidget* parent)
{
    return page_around(new QSplitter(Qt::Horizontal), left, right, left_width, right_width, parent);
}

QWidget* list_detail_page(QWidget* list, QWidget* detail, int list_width, int detail_width, QWidget* parent)
{
    return page_around(new ListDetailSplitter, list, detail, list_width, detail_width, parent);
}

namespace {

// Control, format and line characters (a line break, a zero-width blank, a byte-order mark, the
// right-to-left override that shows "fdp.exe" for "exe.pdf") and the characters Windows refuses.
// The zero-width joiner and non-joiner are format characters too, but they are part of what the
// user wrote: a family emoji is joined by them, and Persian words need the non-joiner.
bool refused_in_file_names(char32_t c)
{
    if (c == 0x200C || c == 0x200D)
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return c < 0x80 && QStringLiteral("/\\:*?\"<>|").contains(QLatin1Char(char(c)));
    }
}

// A soft hyphen only marks where a word may break; it shows nothing, so it is left out.
constexpr char32_t kSoftHyphen = 0x00AD;

QString without_trailing_dots_and_blanks(QString name)
{
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))))
        name.chop(1);
    return name;
}

bool reserved_on_windows(const QString& name)
{
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

bool only_dots_and_blanks(const QString& name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'.' || c.isSpace(); });
}

} // namespace

QString safe_file_name(const QString& name, const QString& extension)
{
    QString out;
    out.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        if (c != kSoftHyphen)
            out += refused_in_file_names(c) ? QStringView(u"-") : QStringView(QChar::fromUcs4(c));
    }
    const qsizetype room = kMaxFileNameBytes - extension.toUtf8().size();
    out = without_trailing_dots_and_blanks(platform::utf8_start(out, room));
    if (out.isEmpty() || reserved_on_windows(out)) {
        // The "_" in front takes a byte of the room too.
        out = without_trailing_dots_and_blanks(platform::utf8_start(out, room - 1));
        out.prepend(QLatin1Char('_'));
    }
    return out + extension;
}

QString record_file_name(const QString& kind, const QString& name, qint64 number, const QString& extension)
{
    // Every name typed gives kind + "_" + …; the record's number follows a "-" instead, so no
    // name a user types (a setlist called "1") gives the file of a record without one.
    if (only_dots_and_blanks(name))
        return safe_file_name(kind + u'-' + QString::number(number), extension);
    return safe_file_name(kind + u'_' + name, extension);
}

} // namespace ui
