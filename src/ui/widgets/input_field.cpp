#include "ui/widgets/input_field.h"

#include "i18n.h"
#include "ui/prompter.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVariant>
#include <QWheelEvent>

#include <vector>

namespace ui {
namespace {

constexpr const char* kMarked = "tarvello_refused";
constexpr const char* kUnmarkedSheet = "tarvello_unmarked_sheet";

QLineEdit* line_of(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line;
    if (auto* choice = qobject_cast<QComboBox*>(field))
        return choice->lineEdit();
    if (qobject_cast<QAbstractSpinBox*>(field))
        return field->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

void select_whole_text(QWidget* field)
{
    if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
        box->selectAll();
    else if (QLineEdit* line = line_of(field))
        line->selectAll();
}

/// Whether a focus that arrives for `reason` is the user (or the program for the user) entering
/// the field. The focus coming back from a pop-up or to the window is no entering: selecting the
/// text then would let the next key replace what was being typed.
bool enters(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:
        return false;
    }
}

/// Whether `event` types into the text: a character, or a paste.
bool types_into_text(const QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste))
        return true;
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = event->text();
    return !(event->modifiers() & commands) && !text.isEmpty() && text.front().isPrint();
}

bool is_modifier_key(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

/// Selects the watched field's text when the focus arrives. A click sets the cursor where it
/// landed after the focus event, so then the text is selected once more when the click has been
/// handled; keys are never delayed like that, so fast typing cannot be overtaken. In a value
/// field every click arms the next typed character (or paste) to replace the whole text (a further click
/// only puts the cursor somewhere), unless the click dragged a selection of its own; a key that
/// moves the cursor or edits in place disarms it. A drop-down one types into is armed so while it
/// shows an entry whole.
class SelectAllOnFocus : public QObject {
  public:
    SelectAllOnFocus(QWidget* field, AfterSecondClick second_click)
        : QObject(field), _field(field), _line(line_of(field)), _second_click(second_click)
    {
        field->installEventFilter(this);
        if (_line && _line != field)
            _line->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched == _field)
                _focus_in(static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == _field)
                _armed = false;
            break;
        case QEvent::MouseButtonRelease:
            if (watched == _line && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                _armed = _second_click == AfterSecondClick::ReplaceAll || _shows_an_entry();
            break;
        case QEvent::MouseButtonDblClick:
            if (watched == _line)
                _armed = false;
            break;
        case QEvent::KeyPress:
            if (watched == _field && _armed) {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (types_into_text(key) && _line && !_line->hasSelectedText())
                    select_whole_text(_field);
                if (!is_modifier_key(key->key()))
                    _armed = false;
            }
            break;
        default:
            break;
        }
        return false;
    }

  private:
    /// Whether the drop-down shows its current entry's text whole, not a text being typed.
    bool _shows_an_entry() const
    {
        const auto* choice = qobject_cast<const QComboBox*>(_field);
        return choice && _line && choice->currentIndex() >= 0 &&
               _line->text() == choice->itemText(choice->currentIndex());
    }

    void _focus_in(Qt::FocusReason reason)
    {
        _armed = false;
        if (!enters(reason))
            return;
        // Selected before the field's own focus handling, which keeps a selection it finds.
        select_whole_text(_field);
        if (reason == Qt::MouseFocusReason) {
            QTimer::singleShot(0, _field, [guard = QPointer<QWidget>(_field)] {
                if (guard && guard->hasFocus())
                    select_whole_text(guard);
            });
        }
    }

    QWidget* _field;
    QLineEdit* _line;
    AfterSecondClick _second_click;
    bool _armed = false; ///< the next typed character replaces the whole text
};

/// The fields inside `root` in the order of the focus chain.
std::vector<QWidget*> fields_in_focus_order(QWidget* root)
{
    std::vector<QWidget*> fields;
    const qsizetype bound = root->window()->findChildren<QWidget*>().size() + 2;
    QWidget* w = root;
    for (qsizetype i = 0; i < bound; ++i) {
        w = w->nextInFocusChain();
        if (!w || w == root)
            break;
        if (root->isAncestorOf(w) && dynamic_cast<InputField*>(w))
            fields.push_back(w);
    }
    if (dynamic_cast<InputField*>(root))
        fields.insert(fields.begin(), root);
    return fields;
}

bool asks_for_text(QWidget* field, QWidget* root)
{
    if (!field->isEnabled() || (field != root && !field->isVisibleTo(root)))
        return false;
    if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
        return !box->isReadOnly();
    return true;
}

/// Scrolls `view` to the cell whose widget holds `field` (a number in a table of items).
void show_cell(QAbstractItemView* view, QWidget* field)
{
    QWidget* cell = field;
    while (cell && cell->parentWidget() != view->viewport())
        cell = cell->parentWidget();
    if (!cell)
        return;
    // The cell widget stands where its cell is, also outside the visible part of the view.
    const QModelIndex index = view->indexAt(cell->geometry().center());
    if (index.isValid() && view->indexWidget(index) == cell)
        view->scrollTo(index);
}

/// Brings `field` into view: the cell of every item view that holds it, and every scroll area
/// around it, from the innermost out.
void show_field(QWidget* field)
{
    for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            show_cell(view, field);
        else if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(field);
    }
}

/// The text of a form label as a field's name: without the mnemonic marker and the colon.
QString label_text(const QLabel* label)
{
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

bool layout_holds(QLayoutItem* item, const QWidget* widget)
{
    if (!item)
        return false;
    if (item->widget() == widget)
        return true;
    if (QLayout* layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i)
            if (layout_holds(layout->itemAt(i), widget))
                return true;
    }
    return false;
}

} // namespace

QString InputField::refusal_title() const
{
    return i18n::_("invdlg_value_refused_title");
}

bool take_typed_values(QWidget* root)
{
    if (!root)
        return true;
    for (QWidget* widget : fields_in_focus_order(root)) {
        if (!asks_for_text(widget, root))
            continue;
        auto* field = dynamic_cast<InputField*>(widget);
        const InputField::Reading reading = field->take_typed();
        if (reading == InputField::Reading::Taken)
            continue;
        show_refusal(widget, reading);
        return false;
    }
    return true;
}

void show_refusal(QWidget* widget, InputField::Reading reading)
{
    if (reading == InputField::Reading::Taken)
        return;
    show_field(widget);
    widget->setFocus(Qt::OtherFocusReason);
    select_whole_text(widget);
    set_refused_mark(widget, true);
    const auto* field = dynamic_cast<const InputField*>(widget);
    const QString message = field ? field->refusal_message() : QString();
    if (message.isEmpty())
        return;
    const QPointer<QWidget> guard(widget);
    prompter().warning(widget, field->refusal_title(), message);
    // The box took the focus; the field gets it back with its text selected, to be typed over.
    if (guard) {
        guard->setFocus(Qt::OtherFocusReason);
        select_whole_text(guard);
    }
}

void set_refused_mark(QWidget* field, bool refused)
{
    if (!field || field->property(kMarked).toBool() == refused)
        return;
    field->setProperty(kMarked, refused);
    if (!refused) {
        field->setStyleSheet(field->property(kUnmarkedSheet).toString());
        return;
    }
    const QString own = field->styleSheet();
    field->setProperty(kUnmarkedSheet, own);
    // Scoped to the field's own kind: the sheet cascades into its line edit and its pop-ups.
    const char* kind = qobject_cast<QAbstractSpinBox*>(field) ? "QAbstractSpinBox"
                       : qobject_cast<QComboBox*>(field)      ? "QComboBox"
                                                              : "QLineEdit";
    field->setStyleSheet(own + QStringLiteral(" %1 { border:1px solid red; }").arg(QLatin1String(kind)));
}

bool has_refused_mark(const QWidget* field)
{
    return field && field->property(kMarked).toBool();
}

QString form_label(const QWidget* field)
{
    for (const QWidget* w = field; w && w->parentWidget(); w = w->parentWidget()) {
        for (const QFormLayout* form : w->parentWidget()->findChildren<QFormLayout*>()) {
            for (int row = 0; row < form->rowCount(); ++row) {
                if (!layout_holds(form->itemAt(row, QFormLayout::FieldRole), w))
                    continue;
                const QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
                if (const auto* text = label ? qobject_cast<QLabel*>(label->widget()) : nullptr)
                    return label_text(text);
                return {};
            }
        }
        if (w->isWindow())
            break;
    }
    return {};
}

bool leaves_field(Qt::FocusReason reason)
{
    return enters(reason);
}

void leave_field(InputField& field, QLineEdit* line, Qt::FocusReason reason, const std::function<void()>& toolkit)
{
    const QString typed = line->displayText();
    const bool taken = leaves_field(reason) && field.take_typed() == InputField::Reading::Taken;
    toolkit();
    if (!taken && line->displayText() != typed) {
        const QSignalBlocker block(line);
        line->setText(typed);
    }
}

void show_keeping_refused_text(QWidget* field, QLineEdit* line, const std::function<void()>& toolkit)
{
    const QString shown = line->displayText();
    toolkit();
    if (has_refused_mark(field) && line->displayText() != shown) {
        const QSignalBlocker block(line);
        line->setText(shown);
    }
}

bool escapes_typing(const QKeyEvent* event, const QLineEdit* line, const QString& own_text)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return event->key() == Qt::Key_Escape && plain && line->displayText() != own_text;
}

void unmark_when_edited(QWidget* field, QLineEdit* line)
{
    QObject::connect(line, &QLineEdit::textEdited, field, [field] { set_refused_mark(field, false); });
}

void take_wheel_only_with_focus(QWidget* field)
{
    // A field that takes the focus from the wheel would take the wheel the moment it passes
    // under the pointer.
    field->setFocusPolicy(Qt::StrongFocus);
}

bool pass_wheel_on(const QWidget* field, QWheelEvent* event)
{
    if (field->hasFocus())
        return false;
    event->ignore();
    return true;
}

void select_all_on_focus(QWidget* field, AfterSecondClick second_click)
{
    static const char* const kMark = "tarvello_selects_on_focus";
    if (!field || field->property(kMark).toBool())
        return;
    field->setProperty(kMark, true);
    new SelectAllOnFocus(field, second_click);
}

} // namespace ui
