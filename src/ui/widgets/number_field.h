#pragma once

// The number and amount fields of every view: fees, payments, prices, quantities, kilometres,
// rates, BPM, counters, sizes and the other whole numbers. Every amount the program shows carries
// a decimal comma, so users type one in either language; the toolkit's fields read only the
// locale's marks ("7,50" is 750 in English, "7.50" is 750 in German). These fields read a number
// the same way in both languages (read_number), also as amounts are written and copied elsewhere
// (with a currency, or with blanks between the thousands), and keep the contract of
// input_field.h: a text they cannot read is kept as typed or pasted and marked, a value beyond
// the range is refused with a message (as it is typed, or as the field is left), never cut; after
// the focus leaves, the field shows the value in the locale's own form again.

#include "ui/widgets/input_field.h"

#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>
#include <QStringView>

#include <optional>
#include <utility>

class QLineEdit;

namespace ui {

/// The number `text` stands for in a field of `decimals` fraction digits, in either language:
/// a "," or "." followed by one or two digits at the end is the decimal mark; the other mark, or
/// a mark followed by exactly three digits, groups thousands ("7,50" = "7.50" = 7.5; "1.800,50" =
/// "1,800.50" = "1800,50" = 1800.5; "1.800" = "1,800" = 1800). In a field of three decimals a lone
/// mark before three digits is the decimal mark of `locale` ("1,500" is 1.5 in German and 1500
/// in English), or a decimal mark where no thousands can stand ("0.001", "1234.500"). More fraction
/// digits than the field has are refused unless they are zeros. Blanks may group the thousands
/// instead of a mark ("1 800,50"; a mark then is the decimal one); blanks around the number and a
/// leading minus sign are allowed; nothing when the text is no such number.
std::optional<double> read_number(QStringView text, int decimals, const QLocale& locale);

namespace detail {

/// What NumberField and WholeNumberField share, on top of the toolkit's `Spin`. The value follows
/// each number the text spells while it is typed (sums and totals follow the typing) and is taken
/// as a whole when the text is done; a text refused then leaves the value the field had when it
/// was entered.
template <class Spin> class TypedNumberEdit : public Spin, public InputField {
  public:
    using Value = decltype(std::declval<const Spin&>().value());

    explicit TypedNumberEdit(QWidget* parent);

    Reading take_typed() override;
    QString refusal_message() const override;

    /// The field's name in messages; its form label unless set ("Position 1, Menge").
    void set_label(const QString& label) { _label = label; }
    QString label() const;

    /// The line edit the text is typed into.
    QLineEdit* text_field() const { return this->lineEdit(); }

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    Value valueFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void stepBy(int steps) override;

  private:
    int _decimals() const;
    /// `text` without the prefix, the suffix, a currency written with the number ("€", "EUR")
    /// and the blanks around it.
    QString _number_part(const QString& text) const;
    bool _means_special(const QString& text) const;
    /// The text the field shows for `value`, and for its value.
    QString _text_of(Value value) const;
    QString _own_text() const;
    /// Marks a text refused as a whole, keeping it as typed with the value of the entry.
    void _refuse_keeping_text();
    /// Shows the value again in place of a typed text, without the mark.
    void _show_value();
    /// After a keystroke that made the text a number beyond the range: the value the field had
    /// when it was entered comes back, and the message tells what was refused.
    void _refuse_typed(double typed);

    QString _label;
    mutable bool _refusing = false;
    Value _entry{};             ///< the value when the field was entered
    double _refused{};          ///< the number of the last refusal
    bool _out_of_range = false; ///< whether the last refusal was a number beyond the range
};

extern template class TypedNumberEdit<QDoubleSpinBox>;
extern template class TypedNumberEdit<QSpinBox>;

} // namespace detail

/// A decimal field: an amount, a quantity, kilometres, a rate, BPM.
class NumberField : public detail::TypedNumberEdit<QDoubleSpinBox> {
    Q_OBJECT
  public:
    explicit NumberField(QWidget* parent = nullptr);
    /// `decimals` first: a range set before them is rounded to the two a new box has.
    NumberField(double minimum, double maximum, int decimals, QWidget* parent = nullptr);

    /// Sets `value`, widening the range where the value lies outside it. A stored value beyond
    /// the range a field offers for typing (from an import, an older version, or written by a
    /// rule directly) is shown and saved as it is: moved to the nearest bound, a save of the
    /// unchanged record would change it.
    void set_value_whole(double value);

    /// Shows at least `n` fraction digits and drops the further zeros ("1,00", "0,001" in a field
    /// of three decimals); all of them unless set.
    void set_least_decimals(int n) { _least_decimals = n; }

  protected:
    QString textFromValue(double value) const override;

  private:
    int _least_decimals = -1;
};

/// A whole-number field: a year, a count, a port, a size in millimetres.
class WholeNumberField : public detail::TypedNumberEdit<QSpinBox> {
    Q_OBJECT
  public:
    explicit WholeNumberField(QWidget* parent = nullptr);
    WholeNumberField(int minimum, int maximum, QWidget* parent = nullptr);
};

} // namespace ui
