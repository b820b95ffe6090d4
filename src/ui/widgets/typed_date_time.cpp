#include "ui/widgets/typed_date_time.h"

#include "platform/clock.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <numeric>
#include <vector>

namespace ui {
namespace {

/// The parts of a date or time that are typed as numbers.
enum class Kind { Day, Month, Year, Hour, Minute, Second };

struct Part {
    Kind kind;
    bool shown_as_digits; ///< false for a month shown by its name ("MMM"), typed as a number all the same
};

/// The parts of `format` in their order ("dd.MM.yyyy": day, month, year). Quoted text and the
/// names of weekdays ("ddd") are no parts to type.
std::vector<Part> parts_of(const QString& format)
{
    std::vector<Part> parts;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        i += run;
        if (c == u'\'') {
            quoted = run % 2 ? !quoted : quoted; // '' is a quote character, not a quote
            continue;
        }
        if (quoted)
            continue;
        switch (c.unicode()) {
        case u'd':
            if (run <= 2)
                parts.push_back({Kind::Day, true});
            break;
        case u'M':
            parts.push_back({Kind::Month, run <= 2});
            break;
        case u'y':
            parts.push_back({Kind::Year, true});
            break;
        case u'H':
        case u'h':
            parts.push_back({Kind::Hour, true});
            break;
        case u'm':
            parts.push_back({Kind::Minute, true});
            break;
        case u's':
            parts.push_back({Kind::Second, true});
            break;
        default:
            break;
        }
    }
    return parts;
}

/// The most digits a part takes: a year four (or two, TwoDigitYears), every other part two.
int widest(Part part)
{
    return part.kind == Kind::Year ? 4 : 2;
}

/// Whether `length` digits may stand for `part`. A day, month or hour may drop its leading zero
/// ("5.3.1990", "8:05"), minutes and seconds may not ("8:5" could be 8:50); a year takes four
/// digits or two: one typed with three ("5.3.199") is refused rather than read as the year 199.
bool fits(Part part, qsizetype length)
{
    switch (part.kind) {
    case Kind::Year:
        return length == 4 || length == 2;
    case Kind::Minute:
    case Kind::Second:
        return length == 2;
    default:
        return length >= 1 && length <= 2;
    }
}

bool is_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

/// What may stand between the parts: the separators of German and English dates and times.
bool is_separator(QChar c)
{
    return c == u'.' || c == u'/' || c == u'-' || c == u':' || c == u',' || c == u' ';
}

struct DigitRun {
    qsizetype start;
    qsizetype end; ///< one past the last digit
};

std::vector<DigitRun> digit_runs(const QString& text)
{
    std::vector<DigitRun> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (!is_digit(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && is_digit(text[i]))
            ++i;
        runs.push_back({start, i});
    }
    return runs;
}

/// Whether `text` is made of digits and separators only, as every value the field reads is.
bool may_become_value(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return is_digit(c) || is_separator(c); });
}

/// The numbers typed for the parts, in the parts' order, and whether the year was typed with
/// two digits.
struct Typed {
    std::vector<int> numbers;
    bool short_year = false;
};

/// `digits` (a text of digits only) cut into the parts at the given widths, the first part
/// taking what is left; nothing when a part does not fit.
std::optional<std::vector<QStringView>> cut_digits(QStringView digits, const std::vector<Part>& parts,
                                                   const std::vector<int>& widths)
{
    const int rest = std::accumulate(widths.begin() + 1, widths.end(), 0);
    const qsizetype first = digits.size() - rest;
    if (first < 1 || !fits(parts.front(), first))
        return std::nullopt;
    std::vector<QStringView> typed{digits.first(first)};
    qsizetype at = first;
    for (std::size_t i = 1; i < parts.size(); at += widths[i], ++i)
        typed.push_back(digits.sliced(at, widths[i]));
    return typed;
}

/// The numbers typed for each part, or nothing when `text` is no whole value yet. Without
/// separators the digits fill the parts from the end at their full widths, so the first part
/// takes what is left ("5031990": 5, 03, 1990; "830": 8, 30), a year of four digits before one of
/// two ("050390": 05, 03, 90); a time of one or two digits is the hour alone ("20").
std::optional<Typed> numbers_in(const QString& text, const std::vector<Part>& parts)
{
    if (parts.empty() || !may_become_value(text))
        return std::nullopt;
    const std::vector<DigitRun> runs = digit_runs(text);
    std::vector<QStringView> typed;
    if (runs.size() == 1 && runs.front().start == 0 && runs.front().end == text.size() && parts.size() > 1) {
        const QStringView digits(text);
        if (parts.front().kind == Kind::Hour && digits.size() <= widest(parts.front())) {
            typed.push_back(digits);
            while (typed.size() < parts.size())
                typed.push_back(u"0");
        } else {
            for (const int year_width : {4, 2}) {
                std::vector<int> widths;
                for (Part p : parts)
                    widths.push_back(p.kind == Kind::Year ? year_width : widest(p));
                if (auto cut = cut_digits(digits, parts, widths)) {
                    typed = std::move(*cut);
                    break;
                }
            }
            if (typed.empty())
                return std::nullopt;
        }
    } else {
        if (runs.size() != parts.size())
            return std::nullopt;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const qsizetype length = runs[i].end - runs[i].start;
            if (!fits(parts[i], length))
                return std::nullopt;
            typed.push_back(QStringView(text).sliced(runs[i].start, length));
        }
    }
    Typed result;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        result.numbers.push_back(typed[i].toInt());
        if (parts[i].kind == Kind::Year && typed[i].size() == 2)
            result.short_year = true;
    }
    return result;
}

/// The year of the date `day`.`month`.`two_digits` (a year given by its last two digits) as
/// `rule` reads it, when there is such a date.
std::optional<int> full_year(int two_digits, int month, int day, TwoDigitYears rule)
{
    const QDate today = platform::clock::today();
    const int century = today.year() / 100 * 100;
    std::optional<int> found;
    for (int c = century - 200; c <= century + 100; c += 100) {
        const QDate date(c + two_digits, month, day);
        if (!date.isValid())
            continue;
        // Within 50 years of today; a date exactly 50 years ahead counts, one 50 years back not.
        const bool taken = rule == TwoDigitYears::NotAfterToday
                               ? date <= today
                               : date > today.addYears(-50) && date <= today.addYears(50);
        if (taken)
            found = c + two_digits; // the latest that fits
    }
    return found;
}

/// `from` with the typed numbers put into its parts; nothing when they make no date or time.
std::optional<QDateTime> with_numbers(const QDateTime& from, const std::vector<Part>& parts, const Typed& typed,
                                      TwoDigitYears rule)
{
    int year = from.date().year(), month = from.date().month(), day = from.date().day();
    int hour = from.time().hour(), minute = from.time().minute(), second = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int n = typed.numbers[i];
        switch (parts[i].kind) {
        case Kind::Day:
            day = n;
            break;
        case Kind::Month:
            month = n;
            break;
        case Kind::Year:
            year = n;
            break;
        case Kind::Hour:
            hour = n;
            break;
        case Kind::Minute:
            minute = n;
            break;
        case Kind::Second:
            second = n;
            break;
        }
    }
    if (typed.short_year) {
        const auto full = full_year(year, month, day, rule);
        if (!full)
            return std::nullopt;
        year = *full;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime value = from;
    value.setDate(date);
    value.setTime(time);
    return value;
}

/// The part whose digits form the `run`-th run of digits in the shown text (a month shown by
/// its name has none); the last part for a run beyond them.
std::size_t part_of_run(const std::vector<Part>& parts, std::size_t run)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].shown_as_digits && seen++ == run)
            return i;
    return parts.size() - 1;
}

/// The run of digits in the shown text that shows the `part`-th part, if it is shown as digits.
std::optional<std::size_t> run_of_part(const std::vector<Part>& parts, std::size_t part)
{
    if (part >= parts.size() || !parts[part].shown_as_digits)
        return std::nullopt;
    return std::size_t(
        std::count_if(parts.begin(), parts.begin() + qsizetype(part), [](const Part& p) { return p.shown_as_digits; }));
}

/// `date` moved to `year` and `month`: the same day, or the last of a shorter month.
QDate moved(const QDate& date, int year, int month)
{
    return QDate(year, month, std::min(date.day(), QDate(year, month, 1).daysInMonth()));
}

} // namespace

namespace detail {

template <class Edit> TypedDateTimeEdit<Edit>::TypedDateTimeEdit(QWidget* parent) : Edit(parent)
{
    // The toolkit snaps the cursor to a section and reads the text section by section whenever
    // the cursor moves, which turns a text typed as a whole into another date.
    QObject::disconnect(this->lineEdit(), &QLineEdit::cursorPositionChanged, this, nullptr);
    // The start of a text is often a value of its own ("2" of "25:00" is 02:00): the value is
    // taken when the text is done, by Return, by leaving the field or by a step.
    this->setKeyboardTracking(false);
    // Entered by Tab or by a click, the whole text is selected: what is typed replaces it.
    select_all_on_focus(this);
    take_wheel_only_with_focus(this);
    // A refused text keeps its mark until it is edited or the field shows a value again.
    unmark_when_edited(this, this->lineEdit());
    QObject::connect(this->lineEdit(), &QLineEdit::textEdited, this, [this] { _edited = true; });
    QObject::connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        _edited = false;
        set_refused_mark(this, false);
    });
}

template <class Edit> void TypedDateTimeEdit<Edit>::clear()
{
    this->lineEdit()->selectAll();
    this->lineEdit()->del(); // an edit like the user's: the empty text is read as typed
}

template <class Edit> QValidator::State TypedDateTimeEdit<Edit>::validate(QString& input, int&) const
{
    const QString text = input.trimmed();
    if (_means_minimum(text) || _read(text))
        return QValidator::Acceptable;
    // Kept as typed or pasted, a letter or a digit too many as well: a text that is no value is
    // refused when it is done, never dropped key by key or whole without a word.
    return QValidator::Intermediate;
}

template <class Edit> void TypedDateTimeEdit<Edit>::fixup(QString&) const
{
    // A text that is no value stays as typed until the field shows its value again.
}

template <class Edit> QDateTime TypedDateTimeEdit<Edit>::dateTimeFromText(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (_means_minimum(trimmed))
        return this->minimumDateTime();
    return _read(trimmed).value_or(this->dateTime());
}

template <class Edit> bool TypedDateTimeEdit<Edit>::_means_minimum(const QString& text) const
{
    const QString special = this->specialValueText();
    return !special.isEmpty() && (text.isEmpty() || text == special);
}

template <class Edit> std::optional<QDateTime> TypedDateTimeEdit<Edit>::_read(const QString& text) const
{
    const std::vector<Part> parts = parts_of(this->displayFormat());
    const auto numbers = numbers_in(text, parts);
    if (!numbers) {
        // The field's own text for its value, also where it shows a month by its name.
        if (text == this->textFromDateTime(this->dateTime()).trimmed())
            return this->dateTime();
        return std::nullopt;
    }
    const auto value = with_numbers(this->dateTime(), parts, *numbers, _two_digit_years);
    if (!value || *value < this->minimumDateTime() || *value > this->maximumDateTime())
        return std::nullopt;
    return value;
}

template <class Edit> QString TypedDateTimeEdit<Edit>::_own_text() const
{
    const bool at_minimum = !this->specialValueText().isEmpty() && this->dateTime() == this->minimumDateTime();
    return at_minimum ? this->specialValueText() : this->textFromDateTime(this->dateTime());
}

template <class Edit> void TypedDateTimeEdit<Edit>::show_value()
{
    this->lineEdit()->setText(_own_text());
    _edited = false;
    set_refused_mark(this, false);
}

template <class Edit> InputField::Reading TypedDateTimeEdit<Edit>::take_typed()
{
    const QString text = this->lineEdit()->displayText().trimmed();
    const bool edited = _edited;
    std::optional<QDateTime> value;
    if (_means_minimum(text))
        value = this->minimumDateTime();
    else
        value = _read(text);
    if (value) {
        this->setDateTime(*value);
        // Also the same value typed anew ("5.3.2030" over 05.03.2030) shows as the field writes it.
        if (this->lineEdit()->displayText() != _own_text())
            show_value();
        _edited = false;
        set_refused_mark(this, false);
        if (edited)
            typed_value_taken();
        return Reading::Taken;
    }
    set_refused_mark(this, true);
    return Reading::Unreadable;
}

template <class Edit> void TypedDateTimeEdit<Edit>::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && take_typed() != Reading::Taken) {
        // The typed text stays, marked, and Return goes no further: a dialog would otherwise be
        // saved with a date other than the one the user just typed.
        this->selectAll();
        event->accept();
        return;
    }
    if (escapes_typing(event, this->lineEdit(), _own_text())) {
        // A typed text is dropped first; the next Escape goes on to the dialog.
        show_value();
        this->selectAll();
        event->accept();
        return;
    }
    // Past the toolkit's date keys, which jump between sections at a separator or at Left and
    // Right: every key edits the text as in a line field, and Up and Down step (stepBy).
    this->QAbstractSpinBox::keyPressEvent(event);
}

template <class Edit> void TypedDateTimeEdit<Edit>::wheelEvent(QWheelEvent* event)
{
    if (pass_wheel_on(this, event))
        return;
    // Stepped as by the arrow keys (stepBy), past the toolkit's sections.
    this->QAbstractSpinBox::wheelEvent(event);
}

template <class Edit> void TypedDateTimeEdit<Edit>::focusInEvent(QFocusEvent* event)
{
    // Past the toolkit's date field, which selects its first or last section here.
    this->QAbstractSpinBox::focusInEvent(event);
}

template <class Edit> void TypedDateTimeEdit<Edit>::showEvent(QShowEvent* event)
{
    show_keeping_refused_text(this, this->lineEdit(), [this, event] { Edit::showEvent(event); });
}

template <class Edit> void TypedDateTimeEdit<Edit>::focusOutEvent(QFocusEvent* event)
{
    leave_field(*this, this->lineEdit(), event->reason(), [this, event] { Edit::focusOutEvent(event); });
}

template <class Edit> bool TypedDateTimeEdit<Edit>::focusNextPrevChild(bool next)
{
    // Tab leaves the field, as it leaves every other field, instead of moving to a section.
    return this->QWidget::focusNextPrevChild(next);
}

template <class Edit> int TypedDateTimeEdit<Edit>::_part_to_step() const
{
    const QLineEdit* edit = this->lineEdit();
    const QString text = edit->displayText();
    const std::vector<DigitRun> runs = digit_runs(text);
    const std::vector<Part> parts = parts_of(this->displayFormat());
    if (parts.empty() || !this->hasFocus() || runs.empty() || edit->selectedText() == text)
        return 0;
    const qsizetype at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    std::size_t run = 0;
    while (run + 1 < runs.size() && at > runs[run].end)
        ++run;
    return int(part_of_run(parts, run));
}

template <class Edit> QDateTime TypedDateTimeEdit<Edit>::_stepped(int part, int steps) const
{
    const std::vector<Part> parts = parts_of(this->displayFormat());
    QDateTime value = this->dateTime();
    if (parts.empty())
        return value;
    const QDate d = value.date();
    const QTime t = value.time();
    // Each part moves within its own range, as the toolkit's fields do: the day stays in its
    // month, the month in its year, the hour in its day.
    switch (parts[std::min(std::size_t(part), parts.size() - 1)].kind) {
    case Kind::Day:
        value.setDate(QDate(d.year(), d.month(), std::clamp(d.day() + steps, 1, d.daysInMonth())));
        break;
    case Kind::Month:
        value.setDate(moved(d, d.year(), std::clamp(d.month() + steps, 1, 12)));
        break;
    case Kind::Year:
        value.setDate(
            moved(d, std::clamp(d.year() + steps, this->minimumDate().year(), this->maximumDate().year()), d.month()));
        break;
    case Kind::Hour:
        value.setTime(QTime(std::clamp(t.hour() + steps, 0, 23), t.minute(), t.second()));
        break;
    case Kind::Minute:
        value.setTime(QTime(t.hour(), std::clamp(t.minute() + steps, 0, 59), t.second()));
        break;
    case Kind::Second:
        value.setTime(QTime(t.hour(), t.minute(), std::clamp(t.second() + steps, 0, 59)));
        break;
    }
    return std::clamp(value, this->minimumDateTime(), this->maximumDateTime());
}

template <class Edit> void TypedDateTimeEdit<Edit>::stepBy(int steps)
{
    const int part = _part_to_step();
    // A typed value is stepped from; a text that is none gives way to the value.
    if (take_typed() != Reading::Taken)
        show_value();
    this->setDateTime(_stepped(part, steps));
    if (!this->hasFocus())
        return;
    // The stepped part stays selected, so that the next step or typed digits go to it.
    const std::vector<DigitRun> runs = digit_runs(this->lineEdit()->displayText());
    const auto run = run_of_part(parts_of(this->displayFormat()), std::size_t(part));
    if (run && *run < runs.size())
        this->lineEdit()->setSelection(int(runs[*run].start), int(runs[*run].end - runs[*run].start));
}

template <class Edit> QAbstractSpinBox::StepEnabled TypedDateTimeEdit<Edit>::stepEnabled() const
{
    if (this->isReadOnly())
        return {};
    const int part = _part_to_step();
    QAbstractSpinBox::StepEnabled enabled;
    if (_stepped(part, 1) != this->dateTime())
        enabled |= QAbstractSpinBox::StepUpEnabled;
    if (_stepped(part, -1) != this->dateTime())
        enabled |= QAbstractSpinBox::StepDownEnabled;
    return enabled;
}

template class TypedDateTimeEdit<QDateEdit>;
template class TypedDateTimeEdit<QTimeEdit>;

} // namespace detail

} // namespace ui
