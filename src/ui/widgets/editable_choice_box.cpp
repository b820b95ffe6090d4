#include "ui/widgets/editable_choice_box.h"

#include "ui/theme.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

#include <algorithm>

namespace ui {

EditableChoiceBox::EditableChoiceBox(Qt::CaseSensitivity matching, Typed typed, QWidget* parent)
    : ChoiceBox(parent), _matching(matching), _typed(typed)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    QCompleter* suggestions = completer();
    suggestions->setCaseSensitivity(matching);
    suggestions->setFilterMode(Qt::MatchContains);
    suggestions->setCompletionMode(QCompleter::PopupCompletion);
    // The suggestions' window has no parent, so the main window's sheet does not reach it. It
    // gets its look while the box is still empty: styled once it lists thousands of entries, it
    // would lay out every one of them.
    suggestions->popup()->setStyleSheet(theme::popup_list_style());
    // A click into the search replaces the text shown ("no organizer") instead of typing after it.
    select_all_on_focus(this, AfterSecondClick::ReplaceEntry);
    unmark_when_edited(this, lineEdit());
    connect(this, &QComboBox::currentIndexChanged, this, [this] { set_refused_mark(this, false); });
}

void EditableChoiceBox::set_refusal(const QString& title, std::function<QString(const QString&)> message)
{
    _refusal_title = title;
    _refusal_message = std::move(message);
}

void EditableChoiceBox::set_names(QStringList names)
{
    _names = std::move(names);
}

std::vector<int> EditableChoiceBox::_entries_containing(const QString& text) const
{
    std::vector<int> found;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).contains(text, _matching))
            found.push_back(i);
    return found;
}

std::vector<int> EditableChoiceBox::_entries_named(const QString& text) const
{
    std::vector<int> found;
    const QString name = text.trimmed();
    if (name.isEmpty())
        return found;
    for (int i = 0; i < std::min(count(), int(_names.size())); ++i)
        if (_names[i].compare(name, _matching) == 0)
            found.push_back(i);
    return found;
}

bool EditableChoiceBox::_shows_typed_text() const
{
    const QString text = lineEdit()->text();
    return !text.isEmpty() && text != itemText(currentIndex());
}

InputField::Reading EditableChoiceBox::take_typed()
{
    if (_typed == Typed::Free)
        return Reading::Taken;
    const QString text = lineEdit()->text();
    int entry = -1;
    if (text.trimmed().isEmpty())
        entry = 0;
    else if (currentIndex() >= 0 && itemText(currentIndex()) == text)
        entry = currentIndex();
    else if (const int exact =
                 findText(text, Qt::MatchFixedString |
                                    (_matching == Qt::CaseSensitive ? Qt::MatchCaseSensitive : Qt::MatchFlags()));
             exact >= 0)
        entry = exact;
    else if (const std::vector<int> named = _entries_named(text); named.size() == 1)
        entry = named.front(); // "Anna Berg" for "Anna Berg (Agentur)" beside "Anna Bergmann"
    else if (const std::vector<int> found = _entries_containing(text); found.size() == 1)
        entry = found.front(); // the one suggestion the text shows
    if (entry < 0 || entry >= count()) {
        _refused_text = text;
        set_refused_mark(this, true);
        return Reading::Unreadable;
    }
    if (entry != currentIndex())
        setCurrentIndex(entry);
    else if (lineEdit()->text() != itemText(entry))
        lineEdit()->setText(itemText(entry));
    set_refused_mark(this, false);
    return Reading::Taken;
}

QString EditableChoiceBox::refusal_message() const
{
    return _refusal_message ? _refusal_message(_refused_text) : QString();
}

QString EditableChoiceBox::refusal_title() const
{
    return _refusal_title.isEmpty() ? ChoiceBox::refusal_title() : _refusal_title;
}

void EditableChoiceBox::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool suggesting = completer()->popup()->isVisible();
    const int key = event->key();
    const bool steps = key == Qt::Key_Down || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_PageUp;
    if (plain && !suggesting && steps && _shows_typed_text()) {
        // These keys step from the current entry, which the typed text has left: they would
        // replace what was typed by the entry next to the one chosen before. They move in the
        // suggestions instead, which they open; with none to offer the text stays as typed.
        _enter_suggestions(key == Qt::Key_Up || key == Qt::Key_PageUp);
        event->accept();
        return;
    }
    if (plain && !suggesting && event->key() == Qt::Key_Escape && currentIndex() >= 0 &&
        lineEdit()->text() != itemText(currentIndex())) {
        // A typed text is dropped first (the entry shows again); the next Escape goes on to the
        // dialog. With the suggestions open, Escape closes them.
        lineEdit()->setText(itemText(currentIndex()));
        lineEdit()->selectAll();
        set_refused_mark(this, false);
        event->accept();
        return;
    }
    ChoiceBox::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The typed text names its entry now; one that names none keeps its mark for the save.
        take_typed();
        // Return has ended the editing and the box has taken the typed text (or the entry it
        // spells): the key goes no further, to the dialog's default button. While the
        // suggestions are open the completer hands the key here first and takes the chosen
        // suggestion after, only for a key still unhandled; it keeps the key from the dialog
        // itself.
        if (!suggesting)
            event->accept();
    }
}

void EditableChoiceBox::wheelEvent(QWheelEvent* event)
{
    // The wheel steps from the current entry as those keys do: over a typed text it changes
    // nothing.
    if (hasFocus() && _shows_typed_text()) {
        event->accept();
        return;
    }
    ChoiceBox::wheelEvent(event);
}

void EditableChoiceBox::focusOutEvent(QFocusEvent* event)
{
    ChoiceBox::focusOutEvent(event);
    // Leaving the box ends the typing; the suggestions opening (a pop-up) or another window
    // taking the focus does not.
    if (leaves_field(event->reason()))
        take_typed();
}

bool EditableChoiceBox::_enter_suggestions(bool from_the_end)
{
    const QString typed = lineEdit()->text();
    QCompleter* suggestions = completer();
    suggestions->setCompletionPrefix(typed);
    const int found = suggestions->completionCount();
    if (found == 0)
        return false;
    suggestions->complete();
    suggestions->popup()->setCurrentIndex(suggestions->completionModel()->index(from_the_end ? found - 1 : 0, 0));
    return true;
}

} // namespace ui
