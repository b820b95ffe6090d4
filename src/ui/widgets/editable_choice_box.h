#pragma once

// The drop-down one can type into, a field of the family of input_field.h: typing finds an
// entry, or writes a text of one's own where the box takes free text.

#include "ui/widgets/choice_box.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace ui {

/// A drop-down the user types into, to find an entry or to write a text of their own: the entries
/// that contain the typed text are offered in a list under the box, which Down and PageDown enter
/// at its first entry, Up and PageUp at its last. Over a typed text these keys (and the wheel)
/// never step to another entry of the box: with no entry to offer they leave the text as typed. Return (or Enter) takes
/// the typed text, or the suggestion chosen in the list, and stays in the box: in a dialog it would otherwise press the
/// default button and save a record that is still being filled in. Escape drops a typed text (the
/// entry shows again) before it goes on to the dialog. Entered by Tab or a click the whole text
/// is selected; after a further click typing replaces an entry shown whole, and edits a text
/// being typed where the click put the cursor.
class EditableChoiceBox : public ChoiceBox {
    Q_OBJECT
  public:
    /// What a typed text is.
    enum class Typed {
        Free,         ///< a text of its own where it spells no entry (a category)
        NamesAnEntry, ///< a way to find an entry (a contact): the one entry it names is taken,
                      ///< no text the first entry; any other text is refused
    };

    /// `matching`: whether case counts when the suggestions are found and when a typed text is
    /// taken for the entry it spells (as editing ends). With Qt::CaseSensitive a text that is
    /// no entry exactly stays as typed ("wedding" beside an entry "Wedding").
    explicit EditableChoiceBox(Qt::CaseSensitivity matching, Typed typed = Typed::Free, QWidget* parent = nullptr);

    /// With Typed::NamesAnEntry: the title and the message (given the typed text) of the warning
    /// a save shows for a text that names no single entry.
    void set_refusal(const QString& title, std::function<QString(const QString& typed)> message);

    /// With Typed::NamesAnEntry: the name each entry stands for where its text shows more (a
    /// contact's company behind the name), in the order of the entries: a typed text that is
    /// exactly one entry's name names that entry, also beside entries whose text contains it.
    void set_names(QStringList names);

    /// With Typed::NamesAnEntry: the text is an entry's, or one entry's name, or names exactly one
    /// entry (which becomes current), or is empty (the first entry becomes current); else marked
    /// and refused.
    Reading take_typed() override;
    QString refusal_message() const override;
    QString refusal_title() const override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    /// Opens the suggestions for the typed text with the first (or the last) one chosen; false
    /// when nothing contains it.
    bool _enter_suggestions(bool from_the_end = false);
    /// The entries whose text contains `text` as the suggestions find them.
    std::vector<int> _entries_containing(const QString& text) const;
    /// The entries whose name (set_names) is `text`.
    std::vector<int> _entries_named(const QString& text) const;
    /// Whether the box shows a text being typed, not the current entry's text whole.
    bool _shows_typed_text() const;

    Qt::CaseSensitivity _matching;
    Typed _typed;
    QString _refusal_title;
    std::function<QString(const QString&)> _refusal_message;
    QString _refused_text;
    QStringList _names;
};

} // namespace ui
