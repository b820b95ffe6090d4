#pragma once

// The typing the date field (date_field.h) and the time field (time_field.h) share. The
// toolkit's fields edit a date section by section: a typed digit lands in the section under the
// cursor, a typed point jumps to the next one, and "05.03.1990" typed into the day of 01.01.2000
// gives 01.03.1990. These fields read the whole typed text instead, in the order of their
// display format's parts: "05.03.1990", "5.3.1990", "05/03/1990" and "05031990" are each 5 March
// 1990 in a day-first format, "5.3.90" and "050390" too (a two-digit year, see TwoDigitYears),
// and "2030", "20:30" and "8:05" are times. Value, range, display format, calendar pop-up,
// special value text and signals stay the toolkit's; the arrow keys and the wheel (while the
// field has the focus) step the part under the cursor.

#include "ui/widgets/input_field.h"

#include <QDateEdit>
#include <QTimeEdit>

#include <optional>

class QLineEdit;

namespace ui {

/// How a date field reads a year typed with two digits.
enum class TwoDigitYears {
    AroundToday,   ///< the date within 50 years of today ("5.3.27" in 2026 is 2027, "5.3.90" 1990)
    NotAfterToday, ///< the latest such date not after today (a birthday: "5.3.27" is 1927)
};

namespace detail {

/// The typing DateField and TimeField share, on top of the toolkit's field `Edit`, and their
/// part of the contract of input_field.h.
///
/// The value takes the typed text when it is done: at Return, when the field loses the focus,
/// before a step and when its dialog saves. A text that is no value in the field's range is not
/// taken: the field keeps its value, shows the typed text marked (Return goes no further) until
/// the text is edited, Escape drops it or the value is set. With a special value text the empty
/// text stands for the minimum, so clearing the field moves it there.
template <class Edit>
class TypedDateTimeEdit : public Edit, public InputField {
public:
    explicit TypedDateTimeEdit(QWidget* parent);

    /// Empties the text (what Ctrl+U does), without the toolkit's clearing of one section.
    void clear() override;

    Reading take_typed() override;

    /// Shows the value again in place of a typed text, without the mark.
    void show_value();

    /// The line edit the text is typed into (its textEdited tells a change by the user).
    QLineEdit* text_field() const { return this->lineEdit(); }

    /// How a two-digit year is read (dates only); AroundToday unless set.
    void set_two_digit_years(TwoDigitYears rule) { _two_digit_years = rule; }

protected:
    /// Called when a text the user typed (or pasted) has been taken as the value, also when it
    /// is the value the field had.
    virtual void typed_value_taken() {}

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void stepBy(int steps) override;
    QAbstractSpinBox::StepEnabled stepEnabled() const override;

private:
    /// Whether the trimmed `text` stands for the minimum: the special value text, or no text
    /// in a field that has one.
    bool _means_minimum(const QString& text) const;
    /// The value the trimmed `text` stands for, when it is a whole value within the range.
    std::optional<QDateTime> _read(const QString& text) const;
    /// The text the field shows for its value.
    QString _own_text() const;
    /// The index of the format's part that the arrow keys step: under the cursor, the first
    /// when the whole text is selected or the field has no focus.
    int _part_to_step() const;
    QDateTime _stepped(int part, int steps) const;

    TwoDigitYears _two_digit_years = TwoDigitYears::AroundToday;
    bool _edited = false; ///< the text was typed since the field last showed its value
};

extern template class TypedDateTimeEdit<QDateEdit>;
extern template class TypedDateTimeEdit<QTimeEdit>;

} // namespace detail

} // namespace ui
