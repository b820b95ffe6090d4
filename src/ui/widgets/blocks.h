#pragma once

// The small building blocks the list and detail views share: the multi-line text field, the
// notes box that saves when it loses the focus, a clickable frame, the information tile, the
// status badge and colour bar, the exclusive filter-button row, and a few text and number
// helpers.

#include <QFrame>
#include <QLabel>
#include <QMargins>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

class QButtonGroup;
class QLayout;
class QPushButton;
class QAbstractButton;
class QAbstractItemView;
class QDialog;
class QPainter;
class QScreen;
class QScrollArea;
class QRect;
class QStyleOptionViewItem;
class QTextLayout;

namespace ui {

/// Removes every item of `layout`; widgets go with deleteLater, nested layouts are emptied too.
void clear_layout(QLayout* layout);

/// The first `n` code points of `text` (a character outside the BMP is never split).
QString cut_code_points(const QString& text, int n);

/// `text` for a button, check box, radio button, tab, menu entry or action: every "&" doubled, so
/// that "Drum & Bass" shows as typed instead of underlining a letter and taking its shortcut.
QString escape_ampersands(QString text);

/// `text` as a tooltip that shows exactly what was typed: a tooltip that looks like markup
/// ("<b>Bold</b>") would otherwise be drawn as rich text.
QString plain_tooltip(const QString& text);

/// Sizes a dialog whose form sits in `scroll` (a resizable scroll area) to what the form needs:
/// as wide as its widest row (at least the dialog's minimum width) and as tall as every row,
/// both within the available area of the dialog's screen. The form never scrolls sideways; it
/// scrolls down only when the screen is too low for it.
void fit_dialog_to_form(QDialog* dialog, QScrollArea* scroll);

/// The room a top-level window may take on `screen`: its available area less a usual title bar
/// and borders of the window manager (frame_allowance), which that area does not count.
/// Unbounded without a screen.
QSize window_room(const QScreen* screen);

/// What the window manager's frame takes around `window`, as this program counts it: on each
/// side the larger of the frames the platform reports for the window and for its parent's
/// window, but at least a usual title bar of 32 px and borders of 8 px. A window not yet shown
/// has no frame, and some platforms report none at all.
QMargins frame_allowance(const QWidget* window);

/// Keeps the top-level `window` (the main window or a dialog) with its frame, title bar included,
/// inside the available area of its screen: now and each time it is shown, a minimum size or a
/// size larger than that area gives way to it (the minimum holds wherever it fits); when shown,
/// a dialog is centred over its parent's window and any window moved as far as needed to lie
/// inside the area. Every dialog of the program calls it in its constructor.
void keep_on_screen(QWidget* window);

/// The size a window that asks for `wanted` opens at in `room`: `wanted` where it fits, else as
/// much of it as the room holds, and never less than `minimum`.
QSize size_within(const QSize& wanted, const QSize& minimum, const QSize& room);

/// Gives `widget` the style sheet `sheet`, whose "%1", "%2", ... stand for the text colours
/// `text_colors` as fixed for the light background: the light theme shows them as they are, the
/// dark theme their readable counterparts (theme::readable_text). Applied again on every theme
/// switch; a later call replaces the earlier one. A rich-text label's links take the new theme's
/// link colour on every switch too.
void set_themed_sheet(QWidget* widget, const QString& sheet, const QStringList& text_colors);

/// `value` rounded to a whole number, an exact half to the even neighbour (12.5 -> 12).
qint64 round_half_even(double value);

/// `value` with exactly `decimals` fraction digits and a decimal point, whatever the language
/// (sizes, km, coordinates).
QString point_decimal(double value, int decimals);

/// The longest word (a run of characters without a blank, tab or line break) that a text field
/// wraps at word boundaries. The toolkit wraps a longer word in time growing with the square of
/// its length (one line of a million letters never finishes); a field that shows one wraps
/// anywhere instead, which takes time in proportion to the text.
inline constexpr qsizetype LONG_WORD_CHARS = 2000;

/// Whether `text` holds a word longer than LONG_WORD_CHARS.
bool has_long_word(QStringView text);

/// Puts `text` into `field`, which wraps it anywhere when it holds a word longer than
/// LONG_WORD_CHARS and at word boundaries (the toolkit's default) otherwise. The mode changes
/// while the shorter words are shown, so neither text is laid out the slow way.
void set_wrapped_text(QPlainTextEdit* field, const QString& text);

/// `text` with every line longer than `max` characters cut into lines of `max`, for a read-only
/// view: it lays out each line on its own, and the lines it shows only, so a text of any shape
/// shows at once. Lines of `max` or fewer stay as they are.
QString with_bounded_lines(const QString& text, qsizetype max = 1000);

/// The program's multi-line text field; every editable one is this class (or derives from it).
/// Pasted and dropped data goes in as its plain text, exactly as copied (never rendered from
/// Markdown or HTML that comes with it). Data that carries no text is refused: the toolkit's own
/// paste reads the first format of the data without looking, and an empty clipboard (or X
/// selection) would end the program on Ctrl+V, Shift+Insert or a middle click.
/// A paste that makes a word longer than LONG_WORD_CHARS turns the field to wrapping anywhere
/// before it is laid out.
class PlainTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainTextField(QWidget* parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

/// A multi-line text field that tells when it has lost the keyboard focus (after its own focus
/// handling), so that its owner can save the text on the record it belongs to.
class NotesEdit : public PlainTextField {
    Q_OBJECT
public:
    explicit NotesEdit(QWidget* parent = nullptr);

Q_SIGNALS:
    void focusLost();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

/// A frame that emits clicked() on a left mouse press (or release, see Trigger) on itself.
class ClickableFrame : public QFrame {
    Q_OBJECT
public:
    enum class Trigger { Press, Release };
    explicit ClickableFrame(QWidget* parent = nullptr, Trigger trigger = Trigger::Press);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Trigger _trigger;
};

/// A plain-text label that wraps at word boundaries and, where a word is longer than the line,
/// inside the word, so that no part of its text is ever cut off; it asks for the height its
/// wrapped lines take at the width it gets.
class WrappingLabel : public QLabel {
    Q_OBJECT
  public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    /// Lays the text out in lines of `width` pixels; returns the height of all lines.
    qreal lay_out(QTextLayout& layout, qreal width) const;
    /// What frame, margins and padding take beside and above the text.
    QSize chrome() const;
};

/// An information tile (object name "InfoTile"): icon, optional title and a value, centred one
/// above the other. The value is plain text; an empty value shows the dash.
class InfoTile : public QFrame {
    Q_OBJECT
public:
    /// The value starts at 11 px, not bold; the title at 10 px in #888.
    InfoTile(const QString& icon, const QString& title, QWidget* parent = nullptr);
    void set_value(const QString& value);
    /// The value's font size, weight and colour (no colour: the theme's text colour).
    void set_value_style(int font_px, bool bold, const QString& color = {});
    void set_title_color(const QString& color);
    QString value() const;
    QLabel* value_label() const { return _value; }
    /// The tile is never narrower than `px`, nor than what its content needs (a fixed minimum
    /// width would let a layout squeeze a value that does not wrap).
    void set_width_floor(int px);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

private:
    void _restyle();

    QLabel* _title = nullptr;
    QLabel* _value;
    static inline const QString kDefaultTitleColor = QStringLiteral("#888");
    QString _title_color = kDefaultTitleColor;
    int _value_px = 11;
    bool _value_bold = false;
    QString _value_color;
    int _width_floor = 0;
};

/// Holds back the rebuild of a view's rows while a handler started from one of them runs. Such
/// a handler may open a modal box, whose event loop runs timers and the deletions a rebuild
/// leaves behind: the row, button or dialog the handler still stands on would be freed under
/// it. A rebuild asked for meanwhile runs once, after the outermost handler has returned.
class RebuildDeferral {
public:
    /// `rebuild` runs with `owner` as its context (never after the owner is gone).
    RebuildDeferral(QObject* owner, std::function<void()> rebuild);
    RebuildDeferral(const RebuildDeferral&) = delete;
    RebuildDeferral& operator=(const RebuildDeferral&) = delete;

    /// Rebuilds now, or once the handlers that hold it have returned.
    void request();
    /// Whether a handler holds it.
    bool held() const { return _holds > 0; }

    /// Keeps rebuilds waiting while it lives; made at the start of a row's handler.
    class Hold {
    public:
        explicit Hold(RebuildDeferral& deferral);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        RebuildDeferral& _deferral;
        QPointer<QObject> _owner;
    };

private:
    QPointer<QObject> _owner;
    std::function<void()> _rebuild;
    int _holds = 0;
    bool _pending = false;
};

/// Marks long work started by `button` (a backup, a cloud copy, a test message): while it lives
/// the button is disabled and shows `busy_text`, painted before the work starts; when it ends,
/// by return or by exception, the button is enabled again with `done_text`. A second click
/// cannot start the same work while the first runs.
class BusyButton {
public:
    BusyButton(QAbstractButton* button, const QString& busy_text, QString done_text);
    ~BusyButton();
    BusyButton(const BusyButton&) = delete;
    BusyButton& operator=(const BusyButton&) = delete;

private:
    // The button may go while the work's error box is open (a view rebuilt by a timer).
    QPointer<QAbstractButton> _button;
    QString _done_text;
};

/// A status badge: the label in white 10 px text on `color`, corners rounded by 8 px.
QLabel* status_badge(const QString& label, const QString& color, QWidget* parent = nullptr);

/// Gives `widget` the monospaced font of template and contract texts: "Courier New" (or the
/// system's fixed-width face) at `point_size`. It goes in through an inline style sheet too,
/// because the theme's sheet names a font family for every widget and would hide a plain setFont.
void use_monospace_font(QWidget* widget, int point_size);

/// A push button for deleting a record (object name "DangerButton"), its text red by the theme
/// (#c62828 on the light one).
QPushButton* danger_button(const QString& text, QWidget* parent = nullptr);

/// The settings every long record list shares: one selectable row at a time, rows of one height
/// (so a refresh measures nothing), no horizontal scroll bar, hover tracked, smooth scrolling.
void setup_record_list(QAbstractItemView* view);

/// Fills `rect` the way a record list marks its rows: indigo for the selected row, a faint veil
/// under the mouse, nothing otherwise; in the current theme.
void paint_row_background(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect);

/// The grey count line under a record list (object name `object_name`).
QLabel* list_count_label(const QString& text, const QString& object_name, QWidget* parent);

/// A quiet 1 px rule in the divider grey (object name `object_name`): across a panel with
/// Qt::Horizontal, between a list and its detail with Qt::Vertical.
QFrame* divider_line(const QString& object_name, Qt::Orientation orientation, QWidget* parent);

/// A vertical bar of `width` px in `color` (a record's status colour beside its row).
QFrame* status_color_bar(const QString& color, int width, QWidget* parent = nullptr);

/// The look of a FilterButtonRow: each list names its own sizes.
struct FilterRowStyle {
    int font_px = 10;
    QString padding = QStringLiteral("2px 5px");
    QMargins margins{6, 3, 6, 3};
    int spacing = 3;
    int button_height = 0; ///< 0: as high as the text needs
};

/// A row of flat checkable buttons of which exactly one is ticked (object name "FilterBar"),
/// followed by free room; buttons that do not fit go onto a further row. A click on the ticked
/// one keeps it ticked.
class FilterButtonRow : public QFrame {
    Q_OBJECT
public:
    /// `entries`: (key, label) in order; the first is ticked at start.
    explicit FilterButtonRow(const std::vector<std::pair<QString, QString>>& entries, QWidget* parent = nullptr,
                             const FilterRowStyle& style = {});

    QString current() const { return _current; }
    /// Ticks the button of `key` without emitting anything; unknown keys are ignored.
    void set_current(const QString& key);
    QAbstractButton* button(const QString& key) const;

Q_SIGNALS:
    void filter_changed(const QString& key);

private:
    QButtonGroup* _group;
    std::vector<QString> _keys;
    QString _current;
};

} // namespace ui
