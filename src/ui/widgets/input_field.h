#pragma once

// What the input fields of every view share: the date and time fields, the number and amount
// fields, the drop-downs and the drop-downs one can type into (one file each beside this one).
// Each keeps one contract for every way a person enters and leaves it:
//
// - Entered by Tab, by a click or when its dialog opens, it selects its whole text, so that
//   typing replaces the old value; after a further click into it (the field has the focus
//   already) the next typed character (or a paste) replaces the whole text too. The focus coming
//   back from a pop-up (the suggestions of a drop-down, a message box) leaves the text and cursor
//   as they are.
// - The typed text is read when it is done: at Tab, at Return, when the field loses the focus and
//   when the dialog or panel saves (take_typed_values). A text the field cannot read is never
//   taken: the field keeps its value and shows the typed (or pasted) text with a red mark, no key
//   of it dropped; Return goes no further, and a save stops with the focus on the field, brought
//   into view. A number beyond the field's range is refused with a message, never cut.
// - Escape drops a typed text that is not the field's value (it shows the value again); with
//   nothing typed it goes on to the dialog, which closes.
// - The wheel changes a field only while it has the keyboard focus; over any other field it
//   scrolls the form around it (or does nothing). Neither the wheel nor a key that steps puts an
//   entry of a drop-down in place of a text typed into it.

#include <QString>

#include <functional>

class QKeyEvent;
class QLineEdit;
class QWheelEvent;
class QWidget;

namespace ui {

/// The part of the contract every field of the family answers.
class InputField {
  public:
    /// What reading the typed text gave.
    enum class Reading {
        Taken,      ///< the text is the value (also when nothing was typed)
        Unreadable, ///< no value of this field: kept as typed, marked
        OutOfRange, ///< a value beyond the field's range: kept as typed, marked, with a message
    };

    virtual ~InputField() = default;

    /// Reads the shown text and takes it as the value when it is one; otherwise leaves the value,
    /// keeps the text and marks the field. Shows nothing.
    virtual Reading take_typed() = 0;

    /// The message that tells why the last refused text was refused; empty where the mark says
    /// enough (a date that is none). Shown in a warning box titled refusal_title().
    virtual QString refusal_message() const { return {}; }
    virtual QString refusal_title() const;

  protected:
    InputField() = default;
    InputField(const InputField&) = default;
    InputField& operator=(const InputField&) = default;
};

/// Asks every field of the family inside `root` (shown with it, enabled and editable), in the
/// order of the focus chain, to take its typed text. At the first that cannot: the focus goes
/// there with its text selected, it keeps its mark, and its refusal message (a value out of
/// range, a text that names no entry) is told in a warning box. Returns false then, and every save of a dialog or a
/// panel stores nothing.
bool take_typed_values(QWidget* root);

/// What a refused reading of `field` (a field of the family) shows: the focus goes to the field,
/// scrolled into view (in the scroll areas around it, and in a table whose cell it is), with its
/// text selected and the mark; a warning box tells the field's
/// refusal_message() when it has one.
void show_refusal(QWidget* field, InputField::Reading reading);

/// Marks `field` as holding a text it refused (a red border), or removes the mark.
void set_refused_mark(QWidget* field, bool refused);
bool has_refused_mark(const QWidget* field);

/// The field's label in its form ("Zahlungsbetrag", without the colon), for messages; empty
/// when it stands in no form row.
QString form_label(const QWidget* field);

/// Keeps the wheel from `field` while it has no keyboard focus: the wheel then scrolls the form
/// it stands in, and passing over it never gives it the focus.
void take_wheel_only_with_focus(QWidget* field);

/// For the fields' wheelEvent: true (the event ignored, so the form around scrolls) when the
/// field has no keyboard focus.
bool pass_wheel_on(const QWidget* field, QWheelEvent* event);

/// For a typed field's focusOutEvent: when the user leaves the field (Tab, a click, a shortcut,
/// the program moving the focus) it takes the typed text of `line`; it runs the toolkit's own
/// focus-out handling `toolkit` (which shows the value again) and puts a text not taken back as
/// it was typed, so that the save that follows (a click on its button takes the focus) finds it.
/// A pop-up opening or the window losing the focus (or closing) leaves the typing alone.
void leave_field(InputField& field, QLineEdit* line, Qt::FocusReason reason, const std::function<void()>& toolkit);

/// Whether the focus leaving for `reason` is the user leaving the field, not a pop-up opening or
/// the window losing the focus.
bool leaves_field(Qt::FocusReason reason);

/// For a typed field's showEvent: runs the toolkit's own handling `toolkit` (which shows the
/// value again) and keeps a text the field refused (it has the mark) as it was typed.
void show_keeping_refused_text(QWidget* field, QLineEdit* line, const std::function<void()>& toolkit);

/// Whether `event` is Escape over a typed text: `line` shows another text than `own_text`, the
/// field's own for its value. The field then drops the text; otherwise Escape goes on.
bool escapes_typing(const QKeyEvent* event, const QLineEdit* line, const QString& own_text);

/// Removes the mark of `field` whenever the user edits the text of its `line`.
void unmark_when_edited(QWidget* field, QLineEdit* line);

/// What a click into a field that already has the focus does to the next typed character.
enum class AfterSecondClick {
    ReplaceAll,   ///< a value field: the next typed character (or paste) replaces the whole text
    ReplaceEntry, ///< a drop-down one types into: it replaces an entry's text shown whole, and
                  ///< goes where the click put the cursor into a text being typed
};

/// Makes `field` (a spin box, a line edit that holds a number, or an editable drop-down: the
/// focus arrives at the box, never at its line edit) select its whole text each time it takes the
/// keyboard focus by Tab, a click, a shortcut or a call; the focus coming back from a pop-up
/// leaves it as it was. Calling it again for the same field changes nothing.
void select_all_on_focus(QWidget* field, AfterSecondClick second_click = AfterSecondClick::ReplaceAll);

} // namespace ui
