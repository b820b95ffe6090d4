#pragma once

// The date and time fields of every view. The toolkit's fields edit a date section by section:
// a typed digit lands in the section under the cursor, a typed point jumps to the next one, and
// "05.03.1990" typed into the day of 01.01.2000 gives 01.03.1990. These fields read the whole
// typed text instead, in the order of their display format's parts: "05.03.1990", "5.3.1990",
// "05/03/1990" and "05031990" are each 5 March 1990 in a day-first format, and "2030", "20:30"
// and "8:05" are times. Value, range, display format, calendar pop-up, special value text and
// signals stay the toolkit's; the arrow keys and the wheel step the part under the cursor.

#include <QDateEdit>
#include <QTimeEdit>

#include <optional>

namespace ui {

namespace detail {

/// The typing that DateField and TimeField share, on top of the toolkit's field `Edit`.
///
/// The value takes the typed text when it is done: at Return, when the field loses the focus,
/// before a step. A text that is no value in the field's range is not taken: the field keeps
/// its value and shows it again (Return in such a text goes no further). With a special value
/// text the empty text stands for the minimum, so clearing the field moves it there.
template <class Edit>
class TypedDateTimeEdit : public Edit {
public:
    explicit TypedDateTimeEdit(QWidget* parent);

    /// Empties the text (what Ctrl+U does), without the toolkit's clearing of one section.
    void clear() override;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void stepBy(int steps) override;
    QAbstractSpinBox::StepEnabled stepEnabled() const override;

private:
    /// Whether the trimmed `text` stands for the minimum: the special value text, or no text
    /// in a field that has one.
    bool _means_minimum(const QString& text) const;
    /// The value the trimmed `text` stands for, when it is a whole value within the range.
    std::optional<QDateTime> _read(const QString& text) const;
    /// Takes a readable text as the value, or shows the value again; true for a readable text.
    bool _commit_text();
    /// The index of the format's part that the arrow keys step: under the cursor, the first
    /// when the whole text is selected or the field has no focus.
    int _part_to_step() const;
    QDateTime _stepped(int part, int steps) const;
};

extern template class TypedDateTimeEdit<QDateEdit>;
extern template class TypedDateTimeEdit<QTimeEdit>;

} // namespace detail

/// A date field; by default with the calendar pop-up and the format dd.MM.yyyy.
class DateField : public detail::TypedDateTimeEdit<QDateEdit> {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);
    DateField(const QDate& date, QWidget* parent = nullptr);
};

/// A time field; by default with the format HH:mm.
class TimeField : public detail::TypedDateTimeEdit<QTimeEdit> {
    Q_OBJECT
public:
    explicit TimeField(QWidget* parent = nullptr);
    TimeField(const QTime& time, QWidget* parent = nullptr);
};

} // namespace ui
