#include "ui/widgets/blocks.h"

#include "platform/number_text.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

/// Has a rich-text label with a link lay its text out anew: the link colour is fixed in the
/// laid-out text, which would keep the colour of the theme it was first shown in.
void renew_link_colour(QLabel* label)
{
    const QString text = label->text();
    const bool rich =
        label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich || !text.contains(QLatin1String("<a"), Qt::CaseInsensitive))
        return;
    label->clear(); // setting the same text again changes nothing
    label->setText(text);
}

} // namespace

void clear_layout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* child = item->layout()) {
            clear_layout(child);
        }
        delete item;
    }
}

QString cut_code_points(const QString& text, int n)
{
    const QList<uint> points = text.toUcs4();
    if (points.size() <= n)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), n);
}

QString escape_ampersands(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

QString plain_tooltip(const QString& text)
{
    // Only a text that Qt would take for markup changes: escaped into a paragraph of its own,
    // it shows as typed, line breaks included.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void fit_dialog_to_form(QDialog* dialog, QScrollArea* scroll)
{
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* form = scroll->widget();
    QLayout* outer = dialog->layout();
    outer->activate();
    // Room for the vertical bar is kept in any case, so that a bar appearing on a low screen
    // never pushes the form's right edge out of sight.
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    const int frame = 2 * scroll->frameWidth();
    const QMargins margins = outer->contentsMargins();
    const int side_room = bar + frame + margins.left() + margins.right();
    const int below_room = outer->sizeHint().height() - scroll->sizeHint().height();

    const QSize available = window_room(dialog->parentWidget() ? dialog->parentWidget()->screen() : dialog->screen());

    const int needed_width = std::max(form->sizeHint().width(), form->minimumSizeHint().width()) + side_room;
    const int minimum_width = std::min(form->minimumSizeHint().width() + side_room, available.width());
    dialog->setMinimumWidth(std::max(dialog->minimumWidth(), minimum_width));
    const int width = std::clamp(needed_width, dialog->minimumWidth(), std::max(dialog->minimumWidth(), available.width()));
    const int form_width = width - side_room;
    const int form_height = form->hasHeightForWidth() ? form->heightForWidth(form_width) : form->sizeHint().height();
    const int height = std::min(form_height + frame + below_room, available.height());
    dialog->resize(width, std::max(height, dialog->minimumHeight()));
}

namespace {

/// A title bar and borders as window managers draw them (Windows: 8, 31, 8, 8; GNOME and KDE
/// less), counted where a window has no frame yet.
const QMargins kUsualFrame(8, 32, 8, 8);

QMargins reported_frame(const QWidget* window)
{
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle ? handle->frameMargins() : QMargins();
}

QMargins wider(const QMargins& a, const QMargins& b)
{
    return {std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
            std::max(a.bottom(), b.bottom())};
}

/// The screen `window` opens on: its parent window's, else its own.
QScreen* screen_of(const QWidget* window)
{
    const QWidget* anchor = window->parentWidget() ? window->parentWidget()->window() : window;
    return anchor->screen();
}

/// Bounds the minimum and the size of `window` by the room of its screen; with `place`, puts its
/// frame inside the available area (a dialog centred over its parent's window).
void fit_to_screen(QWidget* window, bool place)
{
    const QScreen* screen = screen_of(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frame_allowance(window);
    const QSize room = area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize least = window->minimumSize().boundedTo(room);
    if (least != window->minimumSize())
        window->setMinimumSize(least);
    // A window nobody has sized yet takes its size when it is shown.
    if (!place && !window->testAttribute(Qt::WA_Resized))
        return;
    const QSize size = window->size().boundedTo(room).expandedTo(least);
    if (size != window->size())
        window->resize(size);
    if (!place)
        return;
    // pos() is the frame's corner, where window managers place a window.
    QRect framed(window->pos(), size.grownBy(frame));
    if (qobject_cast<QDialog*>(window)) {
        const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        framed.moveCenter(parent && parent->isVisible() ? parent->frameGeometry().center() : area.center());
    }
    framed.moveLeft(std::clamp(framed.left(), area.left(), std::max(area.left(), area.right() + 1 - framed.width())));
    framed.moveTop(std::clamp(framed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - framed.height())));
    if (framed.topLeft() != window->pos() || qobject_cast<QDialog*>(window))
        window->move(framed.topLeft());
}

/// Fits its window to the screen each time the window is shown (before it appears).
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget* window) : QObject(window), _window(window)
    {
        setObjectName(QStringLiteral("ScreenKeeper"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before the dialog's own show handling, which would centre it by a guess of the frame.
        if (watched == _window && event->type() == QEvent::Show && !event->spontaneous())
            fit_to_screen(_window, true);
        return false;
    }

private:
    QWidget* _window;
};

} // namespace

QSize window_room(const QScreen* screen)
{
    return screen ? screen->availableGeometry().size().shrunkBy(kUsualFrame) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

QMargins frame_allowance(const QWidget* window)
{
    QMargins frame = wider(kUsualFrame, reported_frame(window));
    if (window && window->parentWidget())
        frame = wider(frame, reported_frame(window->parentWidget()->window()));
    return frame;
}

void keep_on_screen(QWidget* window)
{
    fit_to_screen(window, false);
    if (!window->findChild<ScreenKeeper*>(QStringLiteral("ScreenKeeper"), Qt::FindDirectChildrenOnly))
        new ScreenKeeper(window);
}

QSize size_within(const QSize& wanted, const QSize& minimum, const QSize& room)
{
    return wanted.boundedTo(room).expandedTo(minimum);
}

void set_themed_sheet(QWidget* widget, const QString& sheet, const QStringList& text_colors)
{
    const auto fill = [widget, sheet, text_colors] {
        QString filled = sheet;
        for (const QString& color : text_colors)
            filled = filled.arg(theme::readable_text_name(color));
        widget->setStyleSheet(filled);
    };
    fill();
    // One follower per widget, which goes with the widget or with the next call.
    static const QString kFollower = QStringLiteral("ThemedSheetFollower");
    delete widget->findChild<QObject*>(kFollower, Qt::FindDirectChildrenOnly);
    auto* label = qobject_cast<QLabel*>(widget);
    if (text_colors.isEmpty() && !label)
        return; // a sheet without colours reads the same in both themes
    auto* follower = new QObject(widget);
    follower->setObjectName(kFollower);
    QObject::connect(&theme::theme_switch(), &theme::Switch::switched, follower, [fill, label, text_colors] {
        if (!text_colors.isEmpty())
            fill();
        if (label)
            renew_link_colour(label);
    });
}

qint64 round_half_even(double value) { return static_cast<qint64>(std::nearbyint(value)); }

QString point_decimal(double value, int decimals) { return platform::fixed_float_text(value, decimals); }

// --- PlainTextField ----------------------------------------------------------------------------

bool has_long_word(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool breaks = u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == QChar::LineSeparator ||
                            u == QChar::ParagraphSeparator;
        run = breaks ? 0 : run + 1;
        if (run > LONG_WORD_CHARS)
            return true;
    }
    return false;
}

void set_wrapped_text(QPlainTextEdit* field, const QString& text)
{
    if (has_long_word(text)) {
        field->setWordWrapMode(QTextOption::WrapAnywhere);
        field->setPlainText(text);
    } else {
        field->setPlainText(text);
        field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
}

QString with_bounded_lines(const QString& text, qsizetype max)
{
    QString shown;
    shown.reserve(text.size() + text.size() / max);
    qsizetype line_length = 0;
    for (const QChar c : text) {
        if (c == u'\n') {
            line_length = 0;
        } else if (line_length == max) {
            shown += u'\n';
            line_length = 1;
        } else {
            ++line_length;
        }
        shown += c;
    }
    return shown;
}

PlainTextField::PlainTextField(QWidget* parent) : QPlainTextEdit(parent) {}

bool PlainTextField::canInsertFromMimeData(const QMimeData* source) const
{
    return source && !source->formats().isEmpty() && QPlainTextEdit::canInsertFromMimeData(source);
}

void PlainTextField::insertFromMimeData(const QMimeData* source)
{
    // Paste and middle click come here without asking canInsertFromMimeData first.
    if (!canInsertFromMimeData(source))
        return;
    // The line the text lands in is laid out again as it is inserted: its wrapping is decided
    // first, from the words it will hold with what stands before and after the selection.
    if (wordWrapMode() != QTextOption::WrapAnywhere) {
        QTextCursor first(document());
        first.setPosition(textCursor().selectionStart());
        QTextCursor last(document());
        last.setPosition(textCursor().selectionEnd());
        if (has_long_word(first.block().text().left(first.positionInBlock()) + source->text() +
                          last.block().text().mid(last.positionInBlock())))
            setWordWrapMode(QTextOption::WrapAnywhere);
    }
    // The plain text goes in as copied: the toolkit renders a clipboard that offers Markdown
    // first (as editors and browsers do), and "# Titel" would be stored as "Titel".
    insertPlainText(source->text());
    ensureCursorVisible();
}

// --- NotesEdit ---------------------------------------------------------------------------------

NotesEdit::NotesEdit(QWidget* parent) : PlainTextField(parent) {}

void NotesEdit::focusOutEvent(QFocusEvent* event)
{
    PlainTextField::focusOutEvent(event);
    Q_EMIT focusLost();
}

// --- ClickableFrame ----------------------------------------------------------------------------

ClickableFrame::ClickableFrame(QWidget* parent, Trigger trigger) : QFrame(parent), _trigger(trigger) {}

void ClickableFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        if (_trigger == Trigger::Press)
            Q_EMIT clicked();
        return;
    }
    QFrame::mousePressEvent(event);
}

void ClickableFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _trigger == Trigger::Release && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

// --- WrappingLabel -----------------------------------------------------------------------------

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

qreal WrappingLabel::lay_out(QTextLayout& layout, qreal width) const
{
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(shown);
    layout.setFont(font());
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

QSize WrappingLabel::chrome() const
{
    const QRect inner = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    return size() - inner.size();
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout;
    const QSize extra = chrome();
    return int(std::ceil(lay_out(layout, std::max(1, width - extra.width())))) + extra.height();
}

QSize WrappingLabel::sizeHint() const
{
    // One line as long as the text, where the room allows it.
    QTextLayout layout;
    lay_out(layout, QWIDGETSIZE_MAX);
    qreal natural = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        natural = std::max(natural, layout.lineAt(i).naturalTextWidth());
    const int width = int(std::ceil(natural)) + chrome().width();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    const int width = 8 * fontMetrics().averageCharWidth() + chrome().width();
    return {width, fontMetrics().height() + chrome().height()};
}

void WrappingLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event); // the frame and background a style sheet gives
    const QRect inner = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    QTextLayout layout;
    lay_out(layout, inner.width());
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, inner.topLeft());
}

// --- InfoTile ----------------------------------------------------------------------------------

InfoTile::InfoTile(const QString& icon, const QString& title, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("InfoTile"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(2);
    auto add = [&](const QString& text, const QString& name) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        return label;
    };
    add(icon, QStringLiteral("InfoTileIcon"));
    if (!title.isEmpty())
        _title = add(title, QStringLiteral("InfoTileTitle"));
    _value = add(QStringLiteral("–"), QStringLiteral("InfoTileValue"));
    _value->setWordWrap(true);
    // Tiles in a row grow to the tallest value: the labels stay at the top, so the icons and
    // titles of neighbouring tiles stand on one line.
    layout->addStretch(1);
    _restyle();
}

void InfoTile::set_value_style(int font_px, bool bold, const QString& color)
{
    _value_px = font_px;
    _value_bold = bold;
    _value_color = color;
    _restyle();
}

void InfoTile::set_title_color(const QString& color)
{
    _title_color = color;
    _restyle();
}

void InfoTile::_restyle()
{
    // Each label carries its own look: a caller's sheet on the tile sets its background and
    // never reaches the labels, whose colours come from the setters above.
    if (auto* icon = findChild<QLabel*>(QStringLiteral("InfoTileIcon"), Qt::FindDirectChildrenOnly))
        icon->setStyleSheet(QStringLiteral("font-size:16px; background:transparent;"));
    // The default grey stands on the theme's tile and gets its dark counterpart; a colour the
    // caller sets goes with a fill of the caller's own, the same in both themes.
    const QString title_sheet = QStringLiteral("color:%1; font-size:10px; background:transparent;");
    if (_title && _title_color == kDefaultTitleColor)
        set_themed_sheet(_title, title_sheet, {_title_color});
    else if (_title)
        set_themed_sheet(_title, title_sheet.arg(_title_color), {});
    const QString color = _value_color.isEmpty() ? QString() : QStringLiteral(" color:%1;").arg(_value_color);
    _value->setStyleSheet(QStringLiteral("font-size:%1px; font-weight:%2; background:transparent;%3")
                              .arg(_value_px)
                              .arg(_value_bold ? QStringLiteral("bold") : QStringLiteral("normal"), color));
}

void InfoTile::set_value(const QString& value) { _value->setText(value.isEmpty() ? QStringLiteral("–") : value); }

QString InfoTile::value() const { return _value->text(); }

void InfoTile::set_width_floor(int px)
{
    _width_floor = px;
    updateGeometry();
}

QSize InfoTile::minimumSizeHint() const
{
    const QSize hint = QFrame::minimumSizeHint();
    return {std::max(hint.width(), _width_floor), hint.height()};
}

QSize InfoTile::sizeHint() const
{
    const QSize hint = QFrame::sizeHint();
    return {std::max(hint.width(), _width_floor), hint.height()};
}

// --- Badges and bars ---------------------------------------------------------------------------

QLabel* status_badge(const QString& label, const QString& color, QWidget* parent)
{
    auto* badge = new QLabel(label, parent);
    badge->setObjectName(QStringLiteral("StatusBadge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel#StatusBadge { background:%1; color:white; font-size:10px;"
                                        " border-radius:8px; padding:2px 7px; }")
                             .arg(color));
    return badge;
}

void use_monospace_font(QWidget* widget, int point_size)
{
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(point_size);
    widget->setFont(mono);
    widget->setStyleSheet(widget->styleSheet() +
                          QStringLiteral("font-family: \"Courier New\", \"Liberation Mono\", \"DejaVu Sans Mono\", "
                                         "monospace; font-size: %1pt;")
                              .arg(point_size));
}

QPushButton* danger_button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(escape_ampersands(text), parent);
    button->setObjectName(QStringLiteral("DangerButton"));
    return button;
}

void setup_record_list(QAbstractItemView* view)
{
    if (auto* list = qobject_cast<QListView*>(view))
        list->setUniformItemSizes(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setMouseTracking(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void paint_row_background(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect)
{
    const bool dark = theme::is_dark();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(rect, QColor(99, 102, 241, dark ? 51 : 36));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(rect, dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10));
}

QLabel* list_count_label(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setStyleSheet(QStringLiteral("color:#888; font-size:11px; padding:4px 8px;"));
    return label;
}

QFrame* divider_line(const QString& object_name, Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(object_name);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("QFrame#%1 { background:rgba(128,128,128,0.25); border:none; }").arg(object_name));
    return line;
}

QFrame* status_color_bar(const QString& color, int width, QWidget* parent)
{
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("StatusColorBar"));
    bar->setFixedWidth(width);
    bar->setStyleSheet(QStringLiteral("QFrame#StatusColorBar { background:%1; border-radius:2px; }").arg(color));
    return bar;
}

// --- FilterButtonRow ---------------------------------------------------------------------------

FilterButtonRow::FilterButtonRow(const std::vector<std::pair<QString, QString>>& entries, QWidget* parent,
                                 const FilterRowStyle& style)
    : QFrame(parent), _group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("FilterBar"));
    _group->setExclusive(true);
    // The buttons stand on one row with the free room behind them; where a narrow list cannot hold
    // them all, the last ones go onto a further row instead of every label being cut.
    auto* row = new FlowLayout(this, style.spacing);
    row->setContentsMargins(style.margins);
    // Scoped by name, so that the theme's general button padding does not cut the labels.
    const QString sheet = QStringLiteral("QPushButton#FilterButton { font-size:%1px; padding:%2; border-radius:8px; min-width:0; }")
                              .arg(style.font_px)
                              .arg(style.padding);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* button = new QPushButton(escape_ampersands(entries[i].second), this);
        button->setObjectName(QStringLiteral("FilterButton"));
        button->setFlat(true);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(sheet);
        if (style.button_height > 0)
            button->setFixedHeight(style.button_height);
        _group->addButton(button, int(i));
        _keys.push_back(entries[i].first);
        row->addWidget(button);
    }
    if (!_keys.empty()) {
        _current = _keys.front();
        _group->button(0)->setChecked(true);
    }
    connect(_group, &QButtonGroup::idClicked, this, [this](int id) {
        _current = _keys[std::size_t(id)];
        Q_EMIT filter_changed(_current);
    });
}

void FilterButtonRow::set_current(const QString& key)
{
    for (std::size_t i = 0; i < _keys.size(); ++i)
        if (_keys[i] == key) {
            _current = key;
            _group->button(int(i))->setChecked(true);
        }
}

QAbstractButton* FilterButtonRow::button(const QString& key) const
{
    for (std::size_t i = 0; i < _keys.size(); ++i)
        if (_keys[i] == key)
            return _group->button(int(i));
    return nullptr;
}

BusyButton::BusyButton(QAbstractButton* button, const QString& busy_text, QString done_text)
    : _button(button), _done_text(std::move(done_text))
{
    _button->setEnabled(false);
    _button->setText(busy_text);
    // The work runs on the GUI thread and blocks the event loop: paint the busy state now.
    _button->repaint();
}

BusyButton::~BusyButton()
{
    if (!_button)
        return;
    _button->setText(_done_text);
    _button->setEnabled(true);
}

// --- RebuildDeferral ---------------------------------------------------------------------------

RebuildDeferral::RebuildDeferral(QObject* owner, std::function<void()> rebuild) : _owner(owner), _rebuild(std::move(rebuild)) {}

void RebuildDeferral::request()
{
    if (_holds > 0) {
        _pending = true;
        return;
    }
    _rebuild();
}

RebuildDeferral::Hold::Hold(RebuildDeferral& deferral) : _deferral(deferral), _owner(deferral._owner)
{
    ++_deferral._holds;
}

RebuildDeferral::Hold::~Hold()
{
    if (!_owner) // the view went with its deferral
        return;
    if (--_deferral._holds > 0 || !_deferral._pending)
        return;
    _deferral._pending = false;
    // Queued: the row whose handler ends here is still on the stack until the event returns.
    RebuildDeferral* deferral = &_deferral;
    QTimer::singleShot(0, _owner.data(), [deferral] { deferral->request(); });
}

} // namespace ui
