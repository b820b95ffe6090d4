/*
 * Writes and reads the program's CSV dialect. field() and text() guard single values, number() and
 * date() format the program's own columns, and encode() joins records behind a UTF-8 byte-order
 * mark. parse() is a character state machine. It holds one record and one cell in progress and
 * moves them into the result at separators and line ends. Every few thousand characters it looks
 * at its stop token, running the test hook just before.
 */
#include "platform/csv.h"

#include "platform/number_text.h"
#include "platform/save_file.h"

namespace csv {

namespace {

const QString CRLF = QStringLiteral("\r\n");

bool needs_quotes(const QString& value)
{
    for (QChar c : value)
        if (c == QLatin1Char(SEPARATOR) || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return true;
    return false;
}

} // namespace

QString field(const QString& value)
{
    if (!needs_quotes(value))
        return value;
    QString quoted = value;
    // The value a"b;c is written as "a""b;c".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString text(const QString& value)
{
    static const QString formula_starts = QStringLiteral("=+-@\t\r");
    if (value.isEmpty() || !formula_starts.contains(value.front()))
        return value;
    static const QString number_signs = QStringLiteral(" +-/()");
    // Any character besides digits and number_signs marks a formula: =SUM(A1) gets the apostrophe,
    // +49 (30) 123 stays as it is, and a value of signs only, such as "-", gets it too.
    bool digit = false;
    for (const QChar c : value) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (!number_signs.contains(c))
            return QLatin1Char('\'') + value;
    }
    return digit ? value : QLatin1Char('\'') + value;
}

QByteArray encode(const std::vector<Record>& records)
{
    QString text;
    for (const Record& record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(SEPARATOR);
            text += field(record[i]);
        }
        text += CRLF;
    }
    // An empty list of records gives the mark alone; an empty record gives a bare CR LF.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void write_file(const QString& path, const std::vector<Record>& records)
{
    platform::save_file(path, encode(records));
}

QString number(std::optional<double> value, int decimals)
{
    if (!value)
        return QString();
    // With decimals above 0 a negative zero holds a minus and a point besides its zeros: "-0.00"
    // has 3 zeros in 5 characters, and with 0 decimals "-0" has 1 in 2.
    QString text = platform::fixed_float_text(*value, decimals);
    // "-0.00": the value rounds to zero, and a spreadsheet would show a negative zero.
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - (decimals > 0 ? 2 : 1))
        text.remove(0, 1);
    // The point becomes a comma only after the zero check, which counts on the point's position in
    // the length.
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString date(const std::optional<QDate>& value)
{
    if (!value || !value->isValid())
        return QString();
    return value->toString(QStringLiteral("dd.MM.yyyy"));
}

namespace {

/// The characters read between two looks at the stop request inside a record.
constexpr qsizetype STOP_CHECK_CHARACTERS = 4096;

// One hook for every parse() call in the process.
std::function<void()> g_look_hook;

bool stop_requested_within_record(const std::stop_token& stop)
{
    if (g_look_hook)
        g_look_hook();
    return stop.stop_requested();
}

} // namespace

void set_look_hook_for_tests(std::function<void()> hook) { g_look_hook = std::move(hook); }

std::vector<Record> parse(const QString& text, QChar separator, std::size_t max_records, const std::stop_token& stop)
{
    // RecordStart: nothing of the record read yet; FieldStart: just after a separator; Bare: in an
    // unquoted field; Quoted: inside quotes; QuoteInQuoted: a quote just seen there, which either
    // closes the field or is doubled.
    enum class State { RecordStart, FieldStart, Bare, Quoted, QuoteInQuoted };
    std::vector<Record> records;
    Record record;
    QString cell;
    State state = State::RecordStart;

    const auto end_field = [&] {
        record << cell;
        cell.clear();
    };
    // At RecordStart the record has no fields, so an empty line gives an empty record; after a
    // separator the trailing empty field is kept, so "a;" gives two fields.
    const auto end_record = [&] {
        if (state != State::RecordStart)
            end_field();
        records.push_back(std::move(record));
        record = Record();
        state = State::RecordStart;
    };

    const qsizetype n = text.size();
    qsizetype steps = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Within a record too: one record may be the whole text (no line break, or a quote
        // that never closes). The record begun is dropped.
        if (++steps % STOP_CHECK_CHARACTERS == 0 && stop_requested_within_record(stop))
            return records;
        const QChar c = text[i];
        const bool line_end = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        if (state == State::Quoted) {
            // The whole run up to the next quote at once: quoted fields may be long.
            qsizetype quote = text.indexOf(QLatin1Char('"'), i);
            if (quote < 0)
                quote = n;
            cell += QStringView(text).mid(i, quote - i);
            // i lands on the quote, which the loop's ++i steps past; with no closing quote i
            // becomes n, the state stays Quoted and the rest of the text is the field.
            i = quote;
            if (i < n)
                state = State::QuoteInQuoted;
            continue;
        }
        // Any other character after a quote falls through: a separator or a line end closes the
        // field, and other text joins it as bare text.
        if (state == State::QuoteInQuoted && c == QLatin1Char('"')) {
            cell += c; // a doubled quote
            state = State::Quoted;
            continue;
        }
        if (line_end) {
            end_record();
            // The limit is checked only after a completed record, so max_records 2 returns exactly
            // two records.
            if ((max_records > 0 && records.size() >= max_records) || stop.stop_requested())
                return records;
            // CR LF counts as one line end, while CR CR gives two empty records.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == separator) {
            end_field();
            state = State::FieldStart;
            continue;
        }
        // A quote opens a field only at its start; elsewhere it is text, so ab"c stays ab"c.
        if (c == QLatin1Char('"') && (state == State::RecordStart || state == State::FieldStart)) {
            state = State::Quoted;
            continue;
        }
        cell += c;
        state = State::Bare;
    }
    // A last record without a line break is kept, unless a stop was requested, which drops it.
    if (state != State::RecordStart && !stop.stop_requested())
        end_record();
    return records;
}

} // namespace csv
