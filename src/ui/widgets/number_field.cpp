#include "ui/widgets/number_field.h"

#include "controllers/settings_controller.h"
#include "formatting.h"
#include "i18n.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace ui {
namespace {

bool is_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
bool is_mark(QChar c)
{
    return c == u'.' || c == u',';
}
/// A blank between the thousands ("1 800,50"), also the no-break ones a copied amount carries.
bool is_blank(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F);
}
bool groups_thousands(QChar c)
{
    return is_mark(c) || is_blank(c);
}
bool is_minus(QChar c)
{
    return c == u'-' || c == QChar(0x2212);
}
QChar other_mark(QChar mark)
{
    return mark == u'.' ? u',' : u'.';
}

/// The digits of `integer` (digits and grouping marks), when its marks group thousands: one kind
/// of mark (a point, a comma or a blank), none of them `decimal`, a first group of one to three
/// digits that is no leading zero, then groups of exactly three.
std::optional<QString> grouped_digits(QStringView integer, QChar decimal)
{
    const auto first_mark = std::find_if(integer.begin(), integer.end(), groups_thousands);
    if (first_mark == integer.end())
        return integer.toString();
    const QChar group = *first_mark;
    if (group == decimal)
        return std::nullopt;
    const QList<QStringView> groups = integer.split(group);
    QString digits;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QStringView g = groups[i];
        if (std::any_of(g.begin(), g.end(), groups_thousands))
            return std::nullopt; // another mark among the groups
        const bool fits =
            i == 0 ? g.size() >= 1 && g.size() <= 3 && !(g.size() > 0 && g.front() == u'0') : g.size() == 3;
        if (!fits)
            return std::nullopt;
        digits += g;
    }
    return digits;
}

/// Whether the last `mark` of `text` (at `at`, three digits behind it) is the decimal mark of a
/// field of three decimals.
bool three_digits_are_decimals(QStringView text, qsizetype at, QChar mark, const QLocale& locale)
{
    const QStringView before = text.first(at);
    if (before.contains(other_mark(mark)))
        return true; // "1.000,500"
    if (before.contains(mark))
        return false; // "1.000.500"
    // A lone mark: thousands only where they can stand ("1.500"), else the decimals ("0.001").
    if (before.isEmpty() || before.size() > 3 || before.front() == u'0')
        return true;
    return mark == locale.decimalPoint().front();
}

/// Whether `word`, written before or after an amount, names its currency: a currency sign ("€"),
/// a currency code ("EUR") or the currency text the program writes behind every amount.
bool is_currency(QStringView word)
{
    if (word.size() == 1 && word.front().category() == QChar::Symbol_Currency)
        return true;
    if (word.size() == 3 && std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; }))
        return true;
    const QString own = settings_controller::get_currency().trimmed();
    return !own.isEmpty() && word.compare(own, Qt::CaseInsensitive) == 0;
}

/// `text` without a currency written before or after the number ("1.800,50 €", "EUR 250,00"), as
/// an amount is copied from a document or a mail; any other word around it stays.
QStringView without_currency(QStringView text)
{
    const auto starts_number = [](QChar c) { return is_digit(c) || is_mark(c) || is_minus(c); };
    const auto first = std::find_if(text.begin(), text.end(), starts_number);
    if (first == text.end())
        return text;
    const auto last = std::find_if(text.rbegin(), text.rend(), [](QChar c) { return is_digit(c) || is_mark(c); });
    const qsizetype begin = first - text.begin();
    const qsizetype end = text.size() - (last - text.rbegin());
    const QStringView before = text.first(begin).trimmed();
    const QStringView after = text.sliced(end).trimmed();
    if ((!before.isEmpty() && !is_currency(before)) || (!after.isEmpty() && !is_currency(after)))
        return text;
    return text.sliced(begin, end - begin).trimmed();
}

QString message_number(double value, int decimals)
{
    QString text = formatting::fmt_number(value, decimals);
    if (decimals > 2) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u','))
            text.chop(1);
    }
    return text;
}

} // namespace

std::optional<double> read_number(QStringView text, int decimals, const QLocale& locale)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && is_minus(text.front())) {
        negative = true;
        text = text.sliced(1);
    }
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return is_digit(c) || groups_thousands(c); }))
        return std::nullopt;
    // Where blanks group the thousands, a mark can only be the decimal one.
    const bool blank_groups = std::any_of(text.begin(), text.end(), is_blank);
    qsizetype last = -1;
    for (qsizetype i = text.size() - 1; i >= 0 && last < 0; --i)
        if (is_mark(text[i]))
            last = i;
    QStringView integer = text;
    QStringView fraction;
    QChar decimal;
    if (last >= 0) {
        const qsizetype after = text.size() - last - 1;
        const QChar mark = text[last];
        bool is_decimal = false;
        if (after == 0 || std::any_of(text.begin() + last + 1, text.end(), is_blank))
            return std::nullopt;
        if (blank_groups && after > std::max(2, decimals))
            return std::nullopt;
        if (after <= 2 || blank_groups)
            is_decimal = true;
        else if (after == 3)
            is_decimal = decimals >= 3 && three_digits_are_decimals(text, last, mark, locale);
        else
            return std::nullopt;
        if (is_decimal) {
            integer = text.first(last);
            fraction = text.sliced(last + 1);
            decimal = mark;
        }
    }
    const std::optional<QString> digits = grouped_digits(integer, decimal);
    if (!digits || (digits->isEmpty() && fraction.isEmpty()))
        return std::nullopt;
    // Digits beyond the field's decimals are refused, but for zeros ("124,50" in a field of one).
    if (fraction.size() > decimals &&
        std::any_of(fraction.begin() + decimals, fraction.end(), [](QChar c) { return c != u'0'; }))
        return std::nullopt;
    QString plain = digits->isEmpty() ? QStringLiteral("0") : *digits;
    if (!fraction.isEmpty())
        plain += u'.' + fraction.toString();
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

namespace detail {

template <class Spin> TypedNumberEdit<Spin>::TypedNumberEdit(QWidget* parent) : Spin(parent)
{
    // Entered by Tab or by a click, the whole text is selected: typing replaces the old value
    // instead of joining it ("0,00" + "1500" must not give "15.000,00").
    select_all_on_focus(this);
    take_wheel_only_with_focus(this);
    // A refused text keeps its mark until it is edited or the field shows a value again.
    unmark_when_edited(this, this->lineEdit());
    QObject::connect(this, &Spin::valueChanged, this, [this] {
        set_refused_mark(this, false);
        if (!this->hasFocus())
            _entry = this->value(); // set by the program: the value a refused text leaves
    });
}

template <class Spin> int TypedNumberEdit<Spin>::_decimals() const
{
    if constexpr (std::is_same_v<Spin, QDoubleSpinBox>)
        return this->decimals();
    else
        return 0;
}

template <class Spin> QString TypedNumberEdit<Spin>::label() const
{
    return _label.isEmpty() ? form_label(this) : _label;
}

template <class Spin> QString TypedNumberEdit<Spin>::_number_part(const QString& text) const
{
    QString core = text;
    const QString prefix = this->prefix();
    const QString suffix = this->suffix();
    if (!prefix.isEmpty() && core.startsWith(prefix))
        core.remove(0, prefix.size());
    else if (!prefix.trimmed().isEmpty() && core.trimmed().startsWith(prefix.trimmed()))
        core = core.trimmed().mid(prefix.trimmed().size());
    if (!suffix.isEmpty() && core.endsWith(suffix))
        core.chop(suffix.size());
    else if (!suffix.trimmed().isEmpty() && core.trimmed().endsWith(suffix.trimmed()))
        core = core.trimmed().chopped(suffix.trimmed().size());
    return without_currency(core).toString();
}

template <class Spin> bool TypedNumberEdit<Spin>::_means_special(const QString& text) const
{
    const QString special = this->specialValueText();
    return !special.isEmpty() && (text.trimmed() == special || _number_part(text).isEmpty());
}

template <class Spin> QString TypedNumberEdit<Spin>::_text_of(Value value) const
{
    if (!this->specialValueText().isEmpty() && value == this->minimum())
        return this->specialValueText();
    return this->prefix() + this->textFromValue(value) + this->suffix();
}

template <class Spin> QString TypedNumberEdit<Spin>::_own_text() const
{
    return _text_of(this->value());
}

template <class Spin> void TypedNumberEdit<Spin>::_refuse_keeping_text()
{
    // While the text is typed the value follows each number it spells ("1,2" of "1,2,3"), so
    // that sums and totals follow the typing; a text refused as a whole leaves the value the
    // field had when it was entered.
    if (this->value() != _entry) {
        const QString typed = this->lineEdit()->displayText();
        this->setValue(_entry);
        const QSignalBlocker block(this->lineEdit());
        this->lineEdit()->setText(typed);
    }
    set_refused_mark(this, true);
}

template <class Spin> void TypedNumberEdit<Spin>::_show_value()
{
    this->lineEdit()->setText(_own_text());
    set_refused_mark(this, false);
}

template <class Spin> QValidator::State TypedNumberEdit<Spin>::validate(QString& input, int&) const
{
    if (_means_special(input))
        return QValidator::Acceptable;
    const std::optional<double> number = read_number(_number_part(input), _decimals(), this->locale());
    if (!number) {
        // Kept as typed or pasted, a minus sign and a letter too: a text that is no number is
        // refused when it is read, never dropped key by key or whole without a word.
        return QValidator::Intermediate;
    }
    if (*number > this->maximum()) {
        // More digits only make it larger: the keystroke is refused, with its message once it
        // has been undone.
        if (!_refusing) {
            _refusing = true;
            auto* self = const_cast<TypedNumberEdit*>(this);
            const double typed = *number;
            QMetaObject::invokeMethod(
                self, [self, typed] { self->_refuse_typed(typed); }, Qt::QueuedConnection);
        }
        return QValidator::Invalid;
    }
    // Below the minimum more typing may still reach it ("0" of "0,50").
    return *number < this->minimum() ? QValidator::Intermediate : QValidator::Acceptable;
}

template <class Spin> void TypedNumberEdit<Spin>::fixup(QString&) const
{
    // A text that is no value stays as typed until the field shows its value again.
}

template <class Spin>
typename TypedNumberEdit<Spin>::Value TypedNumberEdit<Spin>::valueFromText(const QString& text) const
{
    if (_means_special(text))
        return this->minimum();
    const std::optional<double> number = read_number(_number_part(text), _decimals(), this->locale());
    if (!number || *number < this->minimum() || *number > this->maximum())
        return this->value();
    if constexpr (std::is_same_v<Value, int>)
        return int(std::llround(*number));
    else
        return *number;
}

template <class Spin> InputField::Reading TypedNumberEdit<Spin>::take_typed()
{
    const QString text = this->lineEdit()->displayText();
    if (_means_special(text)) {
        this->setValue(this->minimum());
        if (this->lineEdit()->displayText() != _own_text())
            _show_value();
        set_refused_mark(this, false);
        return Reading::Taken;
    }
    const std::optional<double> number = read_number(_number_part(text), _decimals(), this->locale());
    _out_of_range = false;
    if (!number) {
        _refuse_keeping_text();
        return Reading::Unreadable;
    }
    if (*number < this->minimum() || *number > this->maximum()) {
        _refused = *number;
        _out_of_range = true;
        _refuse_keeping_text();
        return Reading::OutOfRange;
    }
    if constexpr (std::is_same_v<Value, int>)
        this->setValue(int(std::llround(*number)));
    else
        this->setValue(*number);
    // Also the same value typed anew ("1.800" over 1800) shows as the field writes it.
    if (this->lineEdit()->displayText() != _own_text())
        _show_value();
    set_refused_mark(this, false);
    return Reading::Taken;
}

template <class Spin> QString TypedNumberEdit<Spin>::refusal_message() const
{
    if (!_out_of_range)
        return {}; // an unreadable text: the mark says it
    const int decimals = _decimals();
    return i18n::_("invdlg_value_refused_body", {{"label", label()},
                                                 {"value", message_number(_refused, decimals)},
                                                 {"x", message_number(this->minimum(), decimals)},
                                                 {"y", message_number(this->maximum(), decimals)}});
}

template <class Spin> void TypedNumberEdit<Spin>::_refuse_typed(double typed)
{
    this->setValue(_entry);
    _show_value();
    _refused = typed;
    _out_of_range = true;
    _refusing = false;
    show_refusal(this, Reading::OutOfRange);
    set_refused_mark(this, false); // the field shows its value again: nothing of it is refused
}

template <class Spin> void TypedNumberEdit<Spin>::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const Reading reading = take_typed();
        if (reading != Reading::Taken) {
            // Return goes no further: a dialog would otherwise be saved with another value.
            event->accept();
            show_refusal(this, reading);
            return;
        }
    }
    if (escapes_typing(event, this->lineEdit(), _text_of(_entry))) {
        // A typed text is dropped first (the value it had when entered comes back); the next
        // Escape goes on to the dialog.
        this->setValue(_entry);
        _show_value();
        this->selectAll();
        event->accept();
        return;
    }
    Spin::keyPressEvent(event);
}

template <class Spin> void TypedNumberEdit<Spin>::wheelEvent(QWheelEvent* event)
{
    if (!pass_wheel_on(this, event))
        Spin::wheelEvent(event);
}

template <class Spin> void TypedNumberEdit<Spin>::focusInEvent(QFocusEvent* event)
{
    _entry = this->value();
    Spin::focusInEvent(event);
}

template <class Spin> void TypedNumberEdit<Spin>::showEvent(QShowEvent* event)
{
    show_keeping_refused_text(this, this->lineEdit(), [this, event] { Spin::showEvent(event); });
}

template <class Spin> void TypedNumberEdit<Spin>::focusOutEvent(QFocusEvent* event)
{
    leave_field(*this, this->lineEdit(), event->reason(), [this, event] { Spin::focusOutEvent(event); });
}

template <class Spin> void TypedNumberEdit<Spin>::stepBy(int steps)
{
    // A typed value is stepped from; a text that is none gives way to the value.
    if (take_typed() != Reading::Taken)
        _show_value();
    Spin::stepBy(steps);
}

template class TypedNumberEdit<QDoubleSpinBox>;
template class TypedNumberEdit<QSpinBox>;

} // namespace detail

NumberField::NumberField(QWidget* parent) : TypedNumberEdit(parent) {}

NumberField::NumberField(double minimum, double maximum, int decimals, QWidget* parent) : TypedNumberEdit(parent)
{
    setDecimals(decimals);
    setRange(minimum, maximum);
}

void NumberField::set_value_whole(double value)
{
    if (std::isfinite(value)) {
        if (value > maximum())
            setMaximum(value);
        if (value < minimum())
            setMinimum(value);
    }
    setValue(value);
}

QString NumberField::textFromValue(double value) const
{
    QString text = QDoubleSpinBox::textFromValue(value);
    if (_least_decimals < 0)
        return text;
    const QString point = locale().decimalPoint();
    const qsizetype at = text.lastIndexOf(point);
    if (at < 0)
        return text;
    while (text.size() - at - point.size() > _least_decimals && text.endsWith(u'0'))
        text.chop(1);
    return text;
}

WholeNumberField::WholeNumberField(QWidget* parent) : TypedNumberEdit(parent) {}

WholeNumberField::WholeNumberField(int minimum, int maximum, QWidget* parent) : TypedNumberEdit(parent)
{
    setRange(minimum, maximum);
}

} // namespace ui
