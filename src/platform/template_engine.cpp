#include "platform/template_engine.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <system_error>

namespace template_engine {

TemplateError::TemplateError(int line, const QString& detail)
    : platform::ValueError(QStringLiteral("line ") + QString::number(line) + QStringLiteral(": ") + detail),
      _line(line), _detail(detail)
{
}

namespace detail {
/// The state of one running loop, read through the `loop` variable.
struct LoopState {
    const Value::List* items = nullptr; // the list walked, or null while walking a text
    const QString* text = nullptr;      // the text walked character by character
    qsizetype index0 = 0;
    qsizetype length = 0;
    // While walking a text: where the current and the previous character start, and the
    // current one as a value.
    qsizetype offset = 0;
    qsizetype previous_offset = 0;
    Value current;
};
} // namespace detail

namespace {

// ---------------------------------------------------------------------------------------------
// Characters

char32_t code_point_at(const QString& text, qsizetype i, qsizetype* length)
{
    const char16_t unit = text.at(i).unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        *length = 2;
        return QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
    }
    *length = 1;
    return unit;
}

void append_code_point(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

void append_ascii(QString& out, std::string_view text)
{
    out += QLatin1String(text.data(), qsizetype(text.size()));
}

/// Python's str.isspace(), which is also what `\s` and str.rstrip() use in Jinja's lexer.
bool is_space(char32_t c)
{
    if (c <= 0x20)
        return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20);
    switch (c) {
    case 0x85:
    case 0xa0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200a;
    }
}

/// Python's str.isprintable() for one character: what repr() shows unescaped.
bool is_printable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:
        return c == ' ';
    default:
        return true;
    }
}

void append_hex(QString& out, char prefix, char32_t value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    out += QLatin1Char('\\');
    out += QLatin1Char(prefix);
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += QLatin1Char(hex[(value >> shift) & 0xf]);
}

/// What Python's "backslashreplace" error handler writes for a character outside ASCII.
void append_backslash_escape(QString& out, char32_t c)
{
    if (c <= 0xff)
        append_hex(out, 'x', c, 2);
    else if (c <= 0xffff)
        append_hex(out, 'u', c, 4);
    else
        append_hex(out, 'U', c, 8);
}

/// The UTF-16 units of a text, for the loops that go through every one of them.
const char16_t* units(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.constData());
}

/// Orders texts by code point, as Python compares strings (plain UTF-16 order differs once
/// characters outside the BMP meet characters from U+E000 up).
int compare_code_points(const QString& a, const QString& b)
{
    const auto fix = [](char16_t u) -> int { return u >= 0xe000 ? u - 0x800 : u >= 0xd800 ? u + 0x2000 : u; };
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* const x = units(a);
    const char16_t* const y = units(b);
    if (std::memcmp(x, y, std::size_t(n) * sizeof(char16_t)) != 0) {
        const qsizetype i = std::mismatch(x, x + n, y).first - x;
        return fix(x[i]) < fix(y[i]) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

qint64 code_point_count(const QString& text)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); ++count) {
        qsizetype length = 0;
        code_point_at(text, i, &length);
        i += length;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Numbers as Python prints them

void append_int(QString& out, qint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    append_ascii(out, std::string_view(buffer, std::size_t(result.ptr - buffer)));
}

/// repr() of a Python float: the shortest digits that read back exactly, in fixed notation
/// with at least one decimal ("19.0", "0.0001") unless the exponent is below -4 or above 15
/// ("1e-05", "1e+16").
void append_float(QString& out, double value)
{
    if (std::isnan(value)) {
        out += QLatin1String("nan");
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? QLatin1String("-inf") : QLatin1String("inf");
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, std::size_t(result.ptr - buffer));
    std::string formatted;
    if (text.front() == '-') {
        formatted += '-';
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::string_view exponent_text = text.substr(e + 1);
    const bool negative_exponent = exponent_text.front() == '-';
    if (exponent_text.front() == '-' || exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (negative_exponent)
        exponent = -exponent;

    const int point = exponent + 1; // digits × 10^(point - digit count)
    const int count = int(digits.size());
    if (point <= -4 || point > 16) {
        formatted += digits[0];
        if (count > 1) {
            formatted += '.';
            formatted.append(digits, 1);
        }
        formatted += exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            formatted += '0';
        formatted += std::to_string(magnitude);
    } else if (point <= 0) {
        formatted += "0.";
        formatted.append(std::size_t(-point), '0');
        formatted += digits;
    } else if (point >= count) {
        formatted += digits;
        formatted.append(std::size_t(point - count), '0');
        formatted += ".0";
    } else {
        formatted.append(digits, 0, std::size_t(point));
        formatted += '.';
        formatted.append(digits, std::size_t(point));
    }
    append_ascii(out, formatted);
}

// ---------------------------------------------------------------------------------------------
// Python's type names, used in error texts

QString type_name(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        return QStringLiteral("Undefined");
    case Value::Kind::None:
        return QStringLiteral("NoneType");
    case Value::Kind::Bool:
        return QStringLiteral("bool");
    case Value::Kind::Int:
        return QStringLiteral("int");
    case Value::Kind::Float:
        return QStringLiteral("float");
    case Value::Kind::String:
        return QStringLiteral("str");
    case Value::Kind::List:
        return QStringLiteral("list");
    case Value::Kind::Map:
        return QStringLiteral("dict");
    case Value::Kind::Loop:
        return QStringLiteral("LoopContext");
    }
    return {};
}

/// How Jinja names an object in "has no attribute" texts.
QString object_name(const Value& value)
{
    if (value.kind() == Value::Kind::None)
        return QStringLiteral("None");
    return type_name(value) + QStringLiteral(" object");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Value

Value Value::undefined(const QString& hint)
{
    return Value(Data(Undefined{hint}));
}
Value Value::none()
{
    return Value(Data(std::monostate{}));
}
Value Value::boolean(bool value)
{
    return Value(Data(value));
}
Value Value::integer(qint64 value)
{
    return Value(Data(value));
}
Value Value::number(double value)
{
    return Value(Data(value));
}
Value Value::string(const QString& value)
{
    return Value(Data(value));
}
Value Value::list(List items)
{
    return Value(Data(std::make_shared<const List>(std::move(items))));
}
Value Value::shared_list(std::shared_ptr<const List> items)
{
    return Value(Data(std::move(items)));
}
Value Value::map(Map entries)
{
    return Value(Data(std::make_shared<const Map>(std::move(entries))));
}
Value Value::loop(const detail::LoopState* state)
{
    return Value(Data(state));
}

Value Value::from_variant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return none();
    case QMetaType::Bool:
        return boolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return integer(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsigned_value = value.toULongLong();
        if (unsigned_value > qulonglong(std::numeric_limits<qint64>::max()))
            return number(double(unsigned_value));
        return integer(qint64(unsigned_value));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble());
    case QMetaType::QString:
        return string(value.toString());
    case QMetaType::QChar:
        return string(QString(value.toChar()));
    case QMetaType::QByteArray:
        return string(QString::fromUtf8(value.toByteArray()));
    case QMetaType::QStringList: {
        List items;
        const QStringList strings = value.toStringList();
        items.reserve(std::size_t(strings.size()));
        for (const QString& s : strings)
            items.push_back(string(s));
        return list(std::move(items));
    }
    case QMetaType::QVariantList: {
        List items;
        const QVariantList variants = value.toList();
        items.reserve(std::size_t(variants.size()));
        for (const QVariant& v : variants)
            items.push_back(from_variant(v));
        return list(std::move(items));
    }
    case QMetaType::QVariantMap: {
        Map entries;
        const QVariantMap variants = value.toMap();
        for (auto it = variants.cbegin(); it != variants.cend(); ++it)
            entries.emplace(it.key(), from_variant(it.value()));
        return map(std::move(entries));
    }
    case QMetaType::QVariantHash: {
        Map entries;
        const QVariantHash variants = value.toHash();
        for (auto it = variants.cbegin(); it != variants.cend(); ++it)
            entries.emplace(it.key(), from_variant(it.value()));
        return map(std::move(entries));
    }
    default:
        if (value.canConvert<QString>())
            return string(value.toString());
        throw platform::ValueError(QStringLiteral("A value of type %1 cannot be used in a template.")
                                       .arg(QString::fromLatin1(value.typeName())));
    }
}

bool Value::truthy() const
{
    switch (kind()) {
    case Kind::Undefined:
    case Kind::None:
        return false;
    case Kind::Bool:
        return as_bool();
    case Kind::Int:
        return as_int() != 0;
    case Kind::Float:
        return as_float() != 0.0; // NaN is true, as in Python
    case Kind::String:
        return !as_string().isEmpty();
    case Kind::List:
        return !as_list().empty();
    case Kind::Map:
        return !as_map().empty();
    case Kind::Loop:
        return true;
    }
    return false;
}

namespace {

/// Appends to a text without bound: what Value's own printing uses.
struct PlainSink {
    QString& out;
    void put(QChar c) { out += c; }
    void put(QLatin1String text) { out += text; }
    void put(QStringView text) { out += text; }
    qsizetype room() const { return std::numeric_limits<qsizetype>::max(); }
};

/// Appends to a text that must not grow beyond `limit` characters; throws Full before it would.
/// Checked piece by piece, so a value too large to print is never built in full.
struct BoundedSink {
    struct Full {};
    QString& out;
    qsizetype limit;
    void reserve(qsizetype count)
    {
        if (out.size() + count > limit)
            throw Full{};
    }
    qsizetype room() const { return limit - out.size(); }
    void put(QChar c)
    {
        reserve(1);
        out += c;
    }
    void put(QLatin1String text)
    {
        reserve(text.size());
        out += text;
    }
    void put(QStringView text)
    {
        reserve(text.size());
        out += text;
    }
};

template <class Sink> void put_number(Sink& sink, const Value& value)
{
    QString number;
    if (value.kind() == Value::Kind::Int)
        append_int(number, value.as_int());
    else
        append_float(number, value.as_float());
    sink.put(QStringView(number));
}

template <class Sink> void put_string_repr(Sink& sink, const QString& s)
{
    // Python picks the quote from the whole text; only as much as can still be written is
    // looked at, since a longer text ends the writing before its closing quote anyway.
    const QStringView scanned = QStringView(s).left(std::min(s.size(), sink.room()));
    const char16_t quote = scanned.contains(QLatin1Char('\'')) && !scanned.contains(QLatin1Char('"')) ? u'"' : u'\'';
    sink.put(QChar(quote));
    QString escape;
    qsizetype plain = 0; // the start of the characters not yet written that print as they are
    for (qsizetype i = 0; i < s.size();) {
        if (i - plain > sink.room()) // more than can still be written: the sink ends it here
            sink.put(QStringView(s).mid(plain, i - plain));
        qsizetype length = 0;
        const char32_t c = code_point_at(s, i, &length);
        escape.clear();
        if (c == quote || c == '\\') {
            escape += QLatin1Char('\\');
            escape += QChar(char16_t(c));
        } else if (c == '\t') {
            escape = QStringLiteral("\\t");
        } else if (c == '\n') {
            escape = QStringLiteral("\\n");
        } else if (c == '\r') {
            escape = QStringLiteral("\\r");
        } else if (c < 0x20 || c == 0x7f) {
            append_hex(escape, 'x', c, 2);
        } else if (!(c < 0x7f || is_printable(c))) {
            append_backslash_escape(escape, c);
        }
        if (!escape.isEmpty()) {
            sink.put(QStringView(s).mid(plain, i - plain));
            sink.put(QStringView(escape));
            plain = i + length;
        }
        i += length;
    }
    sink.put(QStringView(s).mid(plain));
    sink.put(QChar(quote));
}

/// Python's repr() of a value, piece by piece into `sink`.
template <class Sink> void put_repr(Sink& sink, const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        sink.put(QLatin1String("Undefined"));
        return;
    case Value::Kind::None:
        sink.put(QLatin1String("None"));
        return;
    case Value::Kind::Bool:
        sink.put(value.as_bool() ? QLatin1String("True") : QLatin1String("False"));
        return;
    case Value::Kind::Int:
    case Value::Kind::Float:
        put_number(sink, value);
        return;
    case Value::Kind::String:
        put_string_repr(sink, value.as_string());
        return;
    case Value::Kind::List: {
        sink.put(QLatin1Char('['));
        bool first = true;
        for (const Value& item : value.as_list()) {
            if (!first)
                sink.put(QLatin1String(", "));
            first = false;
            put_repr(sink, item);
        }
        sink.put(QLatin1Char(']'));
        return;
    }
    case Value::Kind::Map: {
        sink.put(QLatin1Char('{'));
        bool first = true;
        for (const auto& [key, item] : value.as_map()) {
            if (!first)
                sink.put(QLatin1String(", "));
            first = false;
            put_string_repr(sink, key);
            sink.put(QLatin1String(": "));
            put_repr(sink, item);
        }
        sink.put(QLatin1Char('}'));
        return;
    }
    case Value::Kind::Loop: {
        const detail::LoopState* state = value.as_loop();
        QString text = QStringLiteral("<LoopContext ");
        append_int(text, state->index0 + 1);
        text += QLatin1Char('/');
        append_int(text, state->length);
        text += QLatin1Char('>');
        sink.put(QStringView(text));
        return;
    }
    }
}

/// Python's str() of a value, piece by piece into `sink`.
template <class Sink> void put_str(Sink& sink, const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        return;
    case Value::Kind::String:
        sink.put(QStringView(value.as_string()));
        return;
    default:
        put_repr(sink, value);
    }
}

} // namespace

void Value::append_to(QString& out) const
{
    PlainSink sink{out};
    put_str(sink, *this);
}

void Value::append_repr_to(QString& out) const
{
    PlainSink sink{out};
    put_repr(sink, *this);
}

QString Value::to_string() const
{
    QString out;
    append_to(out);
    return out;
}

QString Value::repr() const
{
    QString out;
    append_repr_to(out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Lexer: the source becomes text, tag delimiters and expression tokens. An error becomes the
// last token, so that errors are reported in source order together with the parser's.

namespace {

enum class TokenType { Data, VarBegin, VarEnd, BlockBegin, BlockEnd, Name, String, Integer, Float, Op, Eof, Error };

struct Token {
    TokenType type = TokenType::Eof;
    int line = 1;
    QString text; // data, name, operator, decoded string or error message
    qint64 integer = 0;
    double real = 0;
};

/// Line ends become "\n" and one final line end is dropped, as Jinja does before lexing.
QString normalize_source(const QString& source)
{
    QString text;
    if (source.contains(QLatin1Char('\r'))) {
        text.reserve(source.size());
        for (qsizetype i = 0; i < source.size(); ++i) {
            const QChar c = source.at(i);
            if (c == QLatin1Char('\r')) {
                text += QLatin1Char('\n');
                if (i + 1 < source.size() && source.at(i + 1) == QLatin1Char('\n'))
                    ++i;
            } else {
                text += c;
            }
        }
    } else {
        text = source;
    }
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

class Lexer {
  public:
    explicit Lexer(QString source) : _src(std::move(source)), _n(_src.size()) {}

    std::vector<Token> run()
    {
        try {
            lex();
        } catch (const Stop&) {
        }
        return std::move(_tokens);
    }

  private:
    struct Stop {};

    QString _src;
    qsizetype _n;
    qsizetype _pos = 0;
    qsizetype _counted = 0;
    int _line = 1;
    std::vector<Token> _tokens;

    /// The line of a position; positions are asked in increasing order.
    int line_at(qsizetype pos)
    {
        for (; _counted < pos; ++_counted)
            if (_src.at(_counted) == QLatin1Char('\n'))
                ++_line;
        return _line;
    }

    char16_t at(qsizetype pos) const { return pos < _n ? _src.at(pos).unicode() : u'\0'; }
    bool starts(qsizetype pos, const char* text) const
    {
        for (qsizetype i = 0; text[i]; ++i)
            if (at(pos + i) != char16_t(text[i]))
                return false;
        return true;
    }
    static bool is_digit(char16_t c) { return c >= '0' && c <= '9'; }
    qsizetype skip_space(qsizetype pos) const
    {
        while (pos < _n && is_space(_src.at(pos).unicode()))
            ++pos;
        return pos;
    }

    void push(TokenType type, int line, QString text = {})
    {
        Token token;
        token.type = type;
        token.line = line;
        token.text = std::move(text);
        _tokens.push_back(std::move(token));
    }

    [[noreturn]] void fail(qsizetype pos, const QString& message) { fail_on_line(line_at(pos), message); }
    [[noreturn]] void fail_on_line(int line, const QString& message)
    {
        push(TokenType::Error, line, message);
        throw Stop{};
    }

    void push_data(qsizetype from, qsizetype to, bool strip_end)
    {
        if (strip_end)
            while (to > from && is_space(_src.at(to - 1).unicode()))
                --to;
        if (to > from)
            push(TokenType::Data, line_at(from), _src.mid(from, to - from));
    }

    void lex()
    {
        while (_pos < _n) {
            qsizetype tag = _src.indexOf(QLatin1Char('{'), _pos);
            while (tag >= 0 && tag + 1 < _n && at(tag + 1) != '{' && at(tag + 1) != '%' && at(tag + 1) != '#')
                tag = _src.indexOf(QLatin1Char('{'), tag + 1);
            if (tag < 0 || tag + 1 >= _n) {
                push_data(_pos, _n, false);
                _pos = _n;
                break;
            }
            const char16_t kind = at(tag + 1);
            qsizetype after = tag + 2;
            char16_t sign = 0;
            if (at(after) == '-' || at(after) == '+')
                sign = at(after++);
            const qsizetype raw_end = kind == '%' ? match_raw_begin(after) : -1;
            push_data(_pos, tag, sign == '-');
            if (raw_end >= 0)
                lex_raw(tag, raw_end);
            else if (kind == '#')
                lex_comment(tag, after);
            else
                lex_tag(tag, after, kind == '{');
        }
        push(TokenType::Eof, line_at(_n));
    }

    /// The end of a "{% raw %}" tag whose "{%" and sign end before `pos`, or -1.
    qsizetype match_raw_begin(qsizetype pos) const
    {
        pos = skip_space(pos);
        if (!starts(pos, "raw"))
            return -1;
        pos = skip_space(pos + 3);
        if (starts(pos, "-%}"))
            return skip_space(pos + 3);
        if (starts(pos, "%}"))
            return pos + 2;
        return -1;
    }

    void lex_raw(qsizetype tag, qsizetype content)
    {
        const int tag_line = line_at(tag);
        for (qsizetype q = _src.indexOf(QLatin1String("{%"), content); q >= 0;
             q = _src.indexOf(QLatin1String("{%"), q + 1)) {
            qsizetype p = q + 2;
            const bool strip = at(p) == '-';
            if (at(p) == '-' || at(p) == '+')
                ++p;
            p = skip_space(p);
            if (!starts(p, "endraw"))
                continue;
            p = skip_space(p + 6);
            qsizetype end = -1;
            if (starts(p, "+%}"))
                end = p + 3;
            else if (starts(p, "-%}"))
                end = skip_space(p + 3);
            else if (starts(p, "%}"))
                end = p + 2;
            if (end < 0)
                continue;
            push_data(content, q, strip);
            _pos = end;
            return;
        }
        fail_on_line(tag_line, QStringLiteral("the raw block is never closed with {% endraw %}"));
    }

    void lex_comment(qsizetype tag, qsizetype content)
    {
        const qsizetype close = _src.indexOf(QLatin1String("#}"), content);
        if (close < 0)
            fail(tag, QStringLiteral("the comment is never closed with #}"));
        _pos = close + 2;
        if (close - 1 >= content && at(close - 1) == '-')
            _pos = skip_space(_pos);
    }

    void lex_tag(qsizetype tag, qsizetype pos, bool print)
    {
        const int tag_line = line_at(tag);
        push(print ? TokenType::VarBegin : TokenType::BlockBegin, tag_line);
        std::vector<char16_t> brackets;
        for (;;) {
            pos = skip_space(pos);
            if (pos >= _n)
                fail_on_line(tag_line, print ? QStringLiteral("the tag '{{' is never closed with '}}'")
                                             : QStringLiteral("the tag '{%' is never closed with '%}'"));
            if (brackets.empty()) {
                if (print) {
                    if (starts(pos, "-}}")) {
                        push(TokenType::VarEnd, line_at(pos));
                        _pos = skip_space(pos + 3);
                        return;
                    }
                    if (starts(pos, "}}")) {
                        push(TokenType::VarEnd, line_at(pos));
                        _pos = pos + 2;
                        return;
                    }
                } else {
                    if (starts(pos, "+%}")) {
                        push(TokenType::BlockEnd, line_at(pos));
                        _pos = pos + 3;
                        return;
                    }
                    if (starts(pos, "-%}")) {
                        push(TokenType::BlockEnd, line_at(pos));
                        _pos = skip_space(pos + 3);
                        return;
                    }
                    if (starts(pos, "%}")) {
                        push(TokenType::BlockEnd, line_at(pos));
                        _pos = pos + 2;
                        return;
                    }
                }
            }
            pos = lex_token(pos, brackets);
        }
    }

    /// Digits separated by single underscores ("1_000"); returns the end or -1.
    qsizetype digits_end(qsizetype pos) const
    {
        if (!is_digit(at(pos)))
            return -1;
        while (is_digit(at(pos)))
            ++pos;
        while (at(pos) == '_' && is_digit(at(pos + 1))) {
            ++pos;
            while (is_digit(at(pos)))
                ++pos;
        }
        return pos;
    }

    qsizetype exponent_end(qsizetype pos) const
    {
        if (at(pos) != 'e' && at(pos) != 'E')
            return -1;
        ++pos;
        if (at(pos) == '+' || at(pos) == '-')
            ++pos;
        return digits_end(pos);
    }

    /// The end of a float literal at `pos` (Jinja's float rule), or -1.
    qsizetype float_end(qsizetype pos) const
    {
        if (pos > 0 && at(pos - 1) == '.')
            return -1;
        const qsizetype whole = digits_end(pos);
        if (whole < 0)
            return -1;
        const qsizetype fraction = at(whole) == '.' ? digits_end(whole + 1) : -1;
        if (fraction >= 0) {
            const qsizetype exponent = exponent_end(fraction);
            if (exponent >= 0)
                return exponent;
        }
        const qsizetype exponent = exponent_end(whole);
        if (exponent >= 0)
            return exponent;
        return fraction;
    }

    QByteArray without_underscores(qsizetype from, qsizetype to) const
    {
        QByteArray text;
        text.reserve(to - from);
        for (qsizetype i = from; i < to; ++i)
            if (at(i) != '_')
                text += char(at(i));
        return text;
    }

    static double parse_float(const QByteArray& text)
    {
        double value = 0;
        const auto result = std::from_chars(text.constData(), text.constData() + text.size(), value);
        if (result.ec != std::errc::result_out_of_range)
            return value;
        // Python reads a literal beyond the range as infinity, one below it as zero.
        const qsizetype e = std::max(text.indexOf('e'), text.indexOf('E'));
        const QByteArray mantissa = e >= 0 ? text.left(e) : text;
        const qsizetype point = mantissa.indexOf('.');
        const QByteArray digits = QByteArray(mantissa).replace('.', "");
        qsizetype first = 0;
        while (first < digits.size() && digits.at(first) == '0')
            ++first;
        const qint64 integer_digits = point >= 0 ? point : mantissa.size();
        qint64 exponent = 0;
        if (e >= 0) {
            const QByteArray exp_text = text.mid(e + 1);
            exponent = exp_text.toLongLong(); // saturation is fine: only the sign of the magnitude counts
            if (exp_text.size() > 18)
                exponent = exp_text.startsWith('-') ? -(qint64(1) << 40) : (qint64(1) << 40);
        }
        return integer_digits - first + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }

    qsizetype lex_number(qsizetype pos)
    {
        const int line = line_at(pos);
        const qsizetype real_end = float_end(pos);
        if (real_end >= 0) {
            Token token;
            token.type = TokenType::Float;
            token.line = line;
            token.real = parse_float(without_underscores(pos, real_end));
            _tokens.push_back(std::move(token));
            return real_end;
        }
        // Jinja's integer rule: 0b…, 0o…, 0x…, a decimal without leading zero, or zeros.
        int base = 10;
        qsizetype digits_from = pos;
        qsizetype end = pos;
        const auto accepts = [&base](char16_t c) {
            if (base == 2)
                return c == '0' || c == '1';
            if (base == 8)
                return c >= '0' && c <= '7';
            if (base == 16)
                return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            return is_digit(c);
        };
        const auto run = [&](qsizetype p) {
            qsizetype count = 0;
            for (;;) {
                if (at(p) == '_' && accepts(at(p + 1)))
                    p += 2;
                else if (accepts(at(p)))
                    ++p;
                else
                    break;
                ++count;
            }
            return count > 0 ? p : -1;
        };
        const char16_t prefix = at(pos + 1) | 0x20;
        if (at(pos) == '0' && (prefix == 'b' || prefix == 'o' || prefix == 'x')) {
            base = prefix == 'b' ? 2 : prefix == 'o' ? 8 : 16;
            end = run(pos + 2);
            digits_from = pos + 2;
        }
        if (end <= pos) {
            base = 10;
            digits_from = pos;
            if (at(pos) == '0') {
                end = pos + 1;
                while (at(end) == '0' || (at(end) == '_' && at(end + 1) == '0'))
                    end += at(end) == '0' ? 1 : 2;
            } else {
                end = run(pos);
            }
        }
        const QByteArray digits = without_underscores(digits_from, end);
        qint64 value = 0;
        const auto result = std::from_chars(digits.constData(), digits.constData() + digits.size(), value, base);
        if (result.ec != std::errc())
            fail(pos, QStringLiteral("the number %1 is too large").arg(_src.mid(pos, end - pos)));
        Token token;
        token.type = TokenType::Integer;
        token.line = line;
        token.integer = value;
        _tokens.push_back(std::move(token));
        return end;
    }

    static bool is_name_char(char32_t c)
    {
        if (c < 0x80)
            return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (QChar::isLetterOrNumber(c) || c == 0xb7 || c == 0x387)
            return true;
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Punctuation_Connector:
            return true;
        default:
            return false;
        }
    }

    /// Python's rule for identifiers (what Jinja checks with str.isidentifier()).
    static bool is_identifier(const QString& name)
    {
        for (qsizetype i = 0; i < name.size();) {
            qsizetype length = 0;
            const char32_t c = code_point_at(name, i, &length);
            const QChar::Category category = QChar::category(c);
            bool ok = c == '_' || QChar::isLetter(c) || category == QChar::Number_Letter;
            if (i > 0)
                ok = ok || category == QChar::Number_DecimalDigit || category == QChar::Mark_NonSpacing ||
                     category == QChar::Mark_SpacingCombining || category == QChar::Punctuation_Connector ||
                     c == 0xb7 || c == 0x387;
            if (!ok)
                return false;
            i += length;
        }
        return true;
    }

    qsizetype lex_name(qsizetype pos)
    {
        qsizetype end = pos;
        while (end < _n) {
            qsizetype length = 0;
            const char32_t c = code_point_at(_src, end, &length);
            if (!is_name_char(c))
                break;
            end += length;
        }
        const QString name = _src.mid(pos, end - pos);
        if (!is_identifier(name))
            fail(pos, QStringLiteral("invalid character in the name '%1'").arg(name));
        push(TokenType::Name, line_at(pos), name);
        return end;
    }

    /// Reads a quoted string. Escapes are decoded the way Jinja does it (Python's
    /// "unicode-escape" codec after "backslashreplace"), so unknown escapes such as "\d" stay.
    qsizetype lex_string(qsizetype pos)
    {
        const char16_t quote = at(pos);
        qsizetype end = pos + 1;
        while (end < _n && at(end) != quote)
            end += at(end) == '\\' ? 2 : 1;
        if (end >= _n)
            fail(pos, QStringLiteral("the string is never closed with %1").arg(QChar(quote)));
        const int line = line_at(pos);
        QString value;
        value.reserve(end - pos);
        const auto hex_value = [&](qsizetype from, int count, char32_t* out) {
            char32_t v = 0;
            for (int k = 0; k < count; ++k) {
                const char16_t c = from + k < end ? at(from + k) : u'\0';
                int digit = -1;
                if (is_digit(c))
                    digit = c - '0';
                else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                    digit = (c | 0x20) - 'a' + 10;
                if (digit < 0)
                    return false;
                v = v * 16 + char32_t(digit);
            }
            *out = v;
            return true;
        };
        for (qsizetype i = pos + 1; i < end;) {
            qsizetype length = 0;
            const char32_t c = code_point_at(_src, i, &length);
            if (c != '\\') {
                append_code_point(value, c);
                i += length;
                continue;
            }
            const char32_t next = code_point_at(_src, i + 1, &length);
            i += 1 + length;
            switch (next) {
            case '\n':
                break;
            case '\\':
            case '\'':
            case '"':
                value += QChar(char16_t(next));
                break;
            case 'a':
                value += QChar(u'\a');
                break;
            case 'b':
                value += QChar(u'\b');
                break;
            case 'f':
                value += QChar(u'\f');
                break;
            case 'n':
                value += QChar(u'\n');
                break;
            case 'r':
                value += QChar(u'\r');
                break;
            case 't':
                value += QChar(u'\t');
                break;
            case 'v':
                value += QChar(u'\v');
                break;
            case 'x':
            case 'u':
            case 'U': {
                const int count = next == 'x' ? 2 : next == 'u' ? 4 : 8;
                char32_t code = 0;
                if (!hex_value(i, count, &code))
                    fail(pos, next == 'x'   ? QStringLiteral("truncated \\xXX escape in a string")
                              : next == 'u' ? QStringLiteral("truncated \\uXXXX escape in a string")
                                            : QStringLiteral("truncated \\UXXXXXXXX escape in a string"));
                if (code > 0x10ffff)
                    fail(pos, QStringLiteral("illegal Unicode character in a string"));
                append_code_point(value, code);
                i += count;
                break;
            }
            case 'N':
                fail(pos, QStringLiteral("\\N{…} escapes are not supported; write the character itself"));
            default:
                if (next >= '0' && next <= '7') {
                    char32_t code = next - '0';
                    for (int k = 0; k < 2 && i < end && at(i) >= '0' && at(i) <= '7'; ++k, ++i)
                        code = code * 8 + (at(i) - '0');
                    append_code_point(value, code);
                } else if (next >= 0x80) {
                    // Jinja escapes non-ASCII text before decoding, so "\ä" keeps its backslash
                    // and becomes the escape text itself.
                    append_backslash_escape(value, next);
                } else {
                    value += QLatin1Char('\\');
                    value += QChar(char16_t(next));
                }
            }
        }
        push(TokenType::String, line, value);
        return end + 1;
    }

    qsizetype lex_token(qsizetype pos, std::vector<char16_t>& brackets)
    {
        const char16_t c = at(pos);
        if (is_digit(c))
            return lex_number(pos);
        if (c == '"' || c == '\'')
            return lex_string(pos);
        qsizetype length = 0;
        if (c != 0 && is_name_char(code_point_at(_src, pos, &length)))
            return lex_name(pos);
        static const char* const two_char[] = {"//", "**", "==", "!=", ">=", "<="};
        for (const char* op : two_char)
            if (starts(pos, op)) {
                push(TokenType::Op, line_at(pos), QString::fromLatin1(op));
                return pos + 2;
            }
        static const QString single = QStringLiteral("+-/*%~[](){}><=.:|,;");
        if (!single.contains(QChar(c)))
            fail(pos, QStringLiteral("unexpected character '%1'").arg(_src.mid(pos, length ? length : 1)));
        if (c == '(' || c == '[' || c == '{') {
            brackets.push_back(c == '(' ? u')' : c == '[' ? u']' : u'}');
        } else if (c == ')' || c == ']' || c == '}') {
            if (brackets.empty())
                fail(pos, QStringLiteral("unexpected '%1'").arg(QChar(c)));
            if (brackets.back() != c)
                fail(pos, QStringLiteral("unexpected '%1', expected '%2'").arg(QChar(c), QChar(brackets.back())));
            brackets.pop_back();
        }
        push(TokenType::Op, line_at(pos), QString(QChar(c)));
        return pos + 1;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Syntax tree and evaluation

namespace detail {

class Renderer;

struct Expr {
    explicit Expr(int l) : line(l) {}
    virtual ~Expr() = default;
    /// Evaluates the expression as one step of the rendering (its operands count their own).
    Value evaluate(Renderer& r) const;
    int line;

  protected:
    virtual Value eval(Renderer& r) const = 0;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt {
    virtual ~Stmt() = default;
    virtual void render(Renderer& r) const = 0;
};
using Body = std::vector<std::unique_ptr<Stmt>>;

struct Document {
    Body body;
};

/// An undefined value whose text names what is missing; long names are cut, so that the text
/// stays short whatever the template or the data hold.
QString excerpt(const QString& text)
{
    constexpr qsizetype most = 80;
    if (text.size() <= most)
        return text;
    const qsizetype cut = QChar::isHighSurrogate(text.at(most - 1).unicode()) ? most - 1 : most;
    return text.left(cut) + QStringLiteral("…");
}

/// repr() of a value, cut after some characters like excerpt(); never builds more than that.
QString repr_excerpt(const Value& value)
{
    QString text;
    BoundedSink sink{text, 80};
    try {
        put_repr(sink, value);
    } catch (const BoundedSink::Full&) {
        text += QStringLiteral("…");
    }
    return text;
}

class Renderer {
  public:
    Renderer(const Value::Map& context, QString& out) : context(context), out(out) {}

    struct Frame {
        const QString* name;
        const Value* item;
        const LoopState* loop; // null while a loop's "if" filter runs
    };

    const Value::Map& context;
    QString& out;
    std::vector<Frame> frames;

    /// The value of a name; comparing it with the loop variables and the context's names is
    /// work in proportion to its length.
    Value lookup(const QString& name, const Value& if_undefined, int line)
    {
        qint64 compared = name.size();
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            if (it->name->size() == name.size()) {
                compared += name.size();
                if (*it->name == name) {
                    step_text(line, compared);
                    return *it->item;
                }
            }
            if (it->loop && name == QLatin1String("loop")) {
                step_text(line, compared);
                return Value::loop(it->loop);
            }
        }
        step_text(line, compared);
        const auto found = context.find(name);
        if (found != context.end())
            return found->second;
        return if_undefined;
    }

    void render(const Body& body)
    {
        for (const auto& statement : body)
            statement->render(*this);
    }

    /// Appends text to the output; a rendering whose text would grow beyond MAX_OUTPUT ends
    /// before it does (loops over loops multiply it).
    void write(QStringView text, int line)
    {
        if (out.size() + text.size() > MAX_OUTPUT)
            fail_output(line);
        out += text;
    }

    /// Appends what {{ value }} prints; a printed list is checked against MAX_OUTPUT piece by
    /// piece while it is written, so an oversized one is never built.
    void write_value(const Value& value, int line)
    {
        BoundedSink sink{out, MAX_OUTPUT};
        try {
            put_str(sink, value);
        } catch (const BoundedSink::Full&) {
            fail_output(line);
        }
    }

    [[noreturn]] static void fail_output(int line)
    {
        throw TemplateError(line, QStringLiteral("the text grows beyond %1 MB").arg(MAX_OUTPUT / (1024 * 1024)));
    }

    /// Counts `count` steps of the rendering; ends it once it has taken MAX_STEPS (nested loops
    /// that write nothing never reach the output cap).
    void step(int line, qint64 count = 1)
    {
        steps += count;
        if (steps > MAX_STEPS)
            throw TemplateError(line, QStringLiteral("the template takes more than %1 steps").arg(MAX_STEPS));
    }

    /// Counts the work of comparing, searching or walking `characters` characters of text.
    void step_text(int line, qint64 characters) { step(line, 1 + characters / CHARACTERS_PER_STEP); }

    /// Counts the work of building a value on the heap (a list, the text of an undefined value
    /// that names what is missing): it takes as long as several plain steps.
    void step_building(int line) { step(line, BUILDING_STEPS); }
    static constexpr qint64 BUILDING_STEPS = 8;

    /// Evaluates the expression of a tag.
    Value evaluate(const Expr& expr) { return expr.evaluate(*this); }

    /// Counts `bytes` of values built against MAX_VALUE_BYTES before they are built.
    void hold(qint64 bytes, int line)
    {
        *held += bytes;
        if (*held > MAX_VALUE_BYTES) {
            *held -= bytes;
            throw TemplateError(
                line, QStringLiteral("the values built take more than %1 MB").arg(MAX_VALUE_BYTES / (1024 * 1024)));
        }
    }

    /// The bytes of values the rendering holds; shared with the lists it built, which give
    /// their bytes back when the last value holding them goes.
    std::shared_ptr<qint64> held = std::make_shared<qint64>(0);

    /// Memory that values built by one statement hold while it runs.
    class Reservation {
      public:
        explicit Reservation(Renderer& renderer) : _renderer(renderer) {}
        ~Reservation() { *_renderer.held -= _bytes; }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        void add(qint64 bytes, int line)
        {
            _renderer.hold(bytes, line);
            _bytes += bytes;
        }

      private:
        Renderer& _renderer;
        qint64 _bytes = 0;
    };

    /// What a list item of a text of `length` UTF-16 units takes: the value, the text's
    /// buffer with its header, and the characters.
    static qint64 text_item_bytes(qsizetype length) { return qint64(sizeof(Value)) + 32 + 2 * qint64(length); }

    qint64 steps = 0;
};

Value Expr::evaluate(Renderer& r) const
{
    r.step(line);
    return eval(r);
}

namespace {

[[noreturn]] void fail_undefined(int line, const Value& value)
{
    const QString hint = value.undefined_hint();
    throw TemplateError(line, hint.isEmpty() ? QStringLiteral("an undefined value was used") : hint);
}

bool is_numeric(const Value& v)
{
    return v.kind() == Value::Kind::Bool || v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float;
}

/// -1, 0 or 1 for two numbers compared exactly as Python does (an int against a float too);
/// 2 when one is NaN.
int compare_numbers(const Value& a, const Value& b)
{
    const auto as_int = [](const Value& v) { return v.kind() == Value::Kind::Bool ? qint64(v.as_bool()) : v.as_int(); };
    const bool a_float = a.kind() == Value::Kind::Float;
    const bool b_float = b.kind() == Value::Kind::Float;
    if (a_float && b_float) {
        const double x = a.as_float(), y = b.as_float();
        if (std::isnan(x) || std::isnan(y))
            return 2;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (!a_float && !b_float) {
        const qint64 x = as_int(a), y = as_int(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const qint64 i = a_float ? as_int(b) : as_int(a);
    const double d = a_float ? a.as_float() : b.as_float();
    int int_vs_float; // the int compared with the float
    if (std::isnan(d))
        return 2;
    if (d >= 9223372036854775808.0) {
        int_vs_float = -1;
    } else if (d < -9223372036854775808.0) {
        int_vs_float = 1;
    } else {
        const double whole = std::trunc(d);
        const qint64 whole_int = qint64(whole);
        if (i != whole_int)
            int_vs_float = i < whole_int ? -1 : 1;
        else
            int_vs_float = d > whole ? -1 : d < whole ? 1 : 0;
    }
    return a_float ? -int_vs_float : int_vs_float;
}

/// `a == b` as Python evaluates it; each element and each character compared is counted.
bool equals(Renderer& r, const Value& a, const Value& b, int line)
{
    r.step(line);
    if (a.is_undefined() || b.is_undefined())
        return a.is_undefined() && b.is_undefined();
    if (is_numeric(a) && is_numeric(b))
        return compare_numbers(a, b) == 0;
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Value::Kind::None:
        return true;
    case Value::Kind::String:
        if (a.as_string().size() != b.as_string().size())
            return false;
        r.step_text(line, a.as_string().size());
        return a.as_string() == b.as_string();
    case Value::Kind::List: {
        const Value::List& x = a.as_list();
        const Value::List& y = b.as_list();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!equals(r, x[i], y[i], line))
                return false;
        return true;
    }
    case Value::Kind::Map: {
        const Value::Map& x = a.as_map();
        const Value::Map& y = b.as_map();
        if (x.size() != y.size())
            return false;
        for (const auto& [key, item] : x) {
            r.step_text(line, key.size());
            const auto found = y.find(key);
            if (found == y.end() || !equals(r, item, found->second, line))
                return false;
        }
        return true;
    }
    case Value::Kind::Loop:
        return a.as_loop() == b.as_loop();
    default:
        return false;
    }
}

enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge, In, NotIn };

QString op_text(CompareOp op)
{
    switch (op) {
    case CompareOp::Eq:
        return QStringLiteral("==");
    case CompareOp::Ne:
        return QStringLiteral("!=");
    case CompareOp::Lt:
        return QStringLiteral("<");
    case CompareOp::Le:
        return QStringLiteral("<=");
    case CompareOp::Gt:
        return QStringLiteral(">");
    case CompareOp::Ge:
        return QStringLiteral(">=");
    case CompareOp::In:
        return QStringLiteral("in");
    case CompareOp::NotIn:
        return QStringLiteral("not in");
    }
    return {};
}

bool holds(CompareOp op, int order)
{
    switch (op) {
    case CompareOp::Lt:
        return order < 0;
    case CompareOp::Le:
        return order <= 0;
    case CompareOp::Gt:
        return order > 0;
    case CompareOp::Ge:
        return order >= 0;
    default:
        return false;
    }
}

/// <, <=, > and >= as Python evaluates them.
bool ordered(Renderer& r, CompareOp op, const Value& a, const Value& b, int line)
{
    if (a.is_undefined())
        fail_undefined(line, a);
    if (b.is_undefined())
        fail_undefined(line, b);
    if (is_numeric(a) && is_numeric(b)) {
        const int order = compare_numbers(a, b);
        return order != 2 && holds(op, order);
    }
    if (a.kind() == Value::Kind::String && b.kind() == Value::Kind::String) {
        r.step_text(line, std::min(a.as_string().size(), b.as_string().size()));
        return holds(op, compare_code_points(a.as_string(), b.as_string()));
    }
    if (a.kind() == Value::Kind::List && b.kind() == Value::Kind::List) {
        const Value::List& x = a.as_list();
        const Value::List& y = b.as_list();
        const std::size_t n = std::min(x.size(), y.size());
        for (std::size_t i = 0; i < n; ++i)
            if (!equals(r, x[i], y[i], line))
                return ordered(r, op, x[i], y[i], line);
        return holds(op, x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0);
    }
    throw TemplateError(line, QStringLiteral("'%1' is not supported between instances of '%2' and '%3'")
                                  .arg(op_text(op), type_name(a), type_name(b)));
}

/// Whether `needle` occurs in `haystack`, in time linear in both (Knuth–Morris–Pratt): a
/// search whose work grew with the product of the lengths could stall the rendering.
bool contains_text(Renderer& r, const QString& haystack, const QString& needle, int line)
{
    const qsizetype m = needle.size();
    const qsizetype n = haystack.size();
    if (m == 0)
        return true;
    if (m > n)
        return false;
    r.step_text(line, 2 * m + n);
    if (m == 1)
        return haystack.contains(needle.at(0));
    Renderer::Reservation table_bytes(r);
    table_bytes.add(qint64(m) * qint64(sizeof(qsizetype)), line);
    const char16_t* const p = units(needle);
    const char16_t* const t = units(haystack);
    std::vector<qsizetype> border(std::size_t(m), 0); // border[i]: the longest proper border of p[0..i]
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        while (k > 0 && p[i] != p[k])
            k = border[std::size_t(k - 1)];
        if (p[i] == p[k])
            ++k;
        border[std::size_t(i)] = k;
    }
    for (qsizetype i = 0, k = 0; i < n; ++i) {
        while (k > 0 && t[i] != p[k])
            k = border[std::size_t(k - 1)];
        if (t[i] == p[k] && ++k == m)
            return true;
    }
    return false;
}

/// `needle in haystack` as Python evaluates it.
bool contains(Renderer& r, const Value& needle, const Value& haystack, int line)
{
    switch (haystack.kind()) {
    case Value::Kind::Undefined:
        return false; // iterating an undefined value yields nothing
    case Value::Kind::List:
        return std::any_of(haystack.as_list().begin(), haystack.as_list().end(),
                           [&](const Value& item) { return equals(r, item, needle, line); });
    case Value::Kind::Map:
        if (needle.kind() == Value::Kind::List || needle.kind() == Value::Kind::Map)
            throw TemplateError(line, QStringLiteral("unhashable type: '%1'").arg(type_name(needle)));
        if (needle.kind() != Value::Kind::String)
            return false;
        r.step_text(line, needle.as_string().size());
        return haystack.as_map().count(needle.as_string()) > 0;
    case Value::Kind::String:
        if (needle.kind() != Value::Kind::String)
            throw TemplateError(
                line, QStringLiteral("'in <string>' requires string as left operand, not %1").arg(type_name(needle)));
        return contains_text(r, haystack.as_string(), needle.as_string(), line);
    default:
        throw TemplateError(line, QStringLiteral("argument of type '%1' is not iterable").arg(type_name(haystack)));
    }
}

/// The character of a walked text that starts at `offset`, as a value of its own (built on the
/// heap, so counted as such).
Value character_at(Renderer& r, const QString& text, qsizetype offset, int line)
{
    r.step_building(line);
    qsizetype length = 0;
    code_point_at(text, offset, &length);
    return Value::string(text.mid(offset, length));
}

Value loop_neighbour(Renderer& r, const LoopState* loop, bool next, int line)
{
    const qsizetype i = loop->index0;
    if (next ? i + 1 >= loop->length : i == 0)
        return Value::undefined(next ? QStringLiteral("there is no next item")
                                     : QStringLiteral("there is no previous item"));
    if (loop->items)
        return (*loop->items)[std::size_t(next ? i + 1 : i - 1)];
    return next ? character_at(r, *loop->text, loop->offset + loop->current.as_string().size(), line)
                : character_at(r, *loop->text, loop->previous_offset, line);
}

Value loop_attribute(Renderer& r, const LoopState* loop, const QString& name, int line)
{
    const qsizetype i = loop->index0;
    const qsizetype n = loop->length;
    if (name == QLatin1String("index"))
        return Value::integer(i + 1);
    if (name == QLatin1String("index0"))
        return Value::integer(i);
    if (name == QLatin1String("revindex"))
        return Value::integer(n - i);
    if (name == QLatin1String("revindex0"))
        return Value::integer(n - i - 1);
    if (name == QLatin1String("first"))
        return Value::boolean(i == 0);
    if (name == QLatin1String("last"))
        return Value::boolean(i == n - 1);
    if (name == QLatin1String("length"))
        return Value::integer(n);
    if (name == QLatin1String("depth"))
        return Value::integer(1);
    if (name == QLatin1String("depth0"))
        return Value::integer(0);
    if (name == QLatin1String("previtem"))
        return loop_neighbour(r, loop, false, line);
    if (name == QLatin1String("nextitem"))
        return loop_neighbour(r, loop, true, line);
    r.step_building(line);
    return Value::undefined(QStringLiteral("'LoopContext object' has no attribute '%1'").arg(excerpt(name)));
}

/// `object.name`: Jinja tries the attribute, then the item.
Value get_attribute(Renderer& r, const Value& object, const QString& name, int line)
{
    switch (object.kind()) {
    case Value::Kind::Undefined:
        fail_undefined(line, object);
    case Value::Kind::Map: {
        r.step_text(line, name.size());
        const auto found = object.as_map().find(name);
        if (found != object.as_map().end())
            return found->second;
        break;
    }
    case Value::Kind::Loop:
        return loop_attribute(r, object.as_loop(), name, line);
    default:
        break;
    }
    r.step_building(line);
    return Value::undefined(QStringLiteral("'%1' has no attribute '%2'").arg(object_name(object), excerpt(name)));
}

/// The character at `index` (negative from the end) of a text, walked rather than split into
/// a list, so an index into a long text builds nothing; the walk is counted.
Value text_character(Renderer& r, const QString& text, qint64 index, int line)
{
    if (index < 0) {
        r.step_text(line, text.size());
        index += code_point_count(text);
    }
    qsizetype i = 0;
    for (; index >= 0 && i < text.size(); --index) {
        qsizetype length = 0;
        code_point_at(text, i, &length);
        if (index == 0) {
            r.step_text(line, i);
            return character_at(r, text, i, line);
        }
        i += length;
    }
    r.step_text(line, i);
    return Value::undefined();
}

/// `object[key]`: Jinja tries the item, then (for a text key) the attribute.
Value get_item(Renderer& r, const Value& object, const Value& key, int line)
{
    if (object.is_undefined())
        fail_undefined(line, object);
    if (key.kind() == Value::Kind::String)
        return get_attribute(r, object, key.as_string(), line);
    if ((object.kind() == Value::Kind::List || object.kind() == Value::Kind::String) &&
        (key.kind() == Value::Kind::Int || key.kind() == Value::Kind::Bool)) {
        qint64 index = key.kind() == Value::Kind::Bool ? qint64(key.as_bool()) : key.as_int();
        if (object.kind() == Value::Kind::List) {
            const auto n = qint64(object.as_list().size());
            if (index < 0)
                index += n;
            if (index >= 0 && index < n)
                return object.as_list()[std::size_t(index)];
        } else {
            Value character = text_character(r, object.as_string(), index, line);
            if (!character.is_undefined())
                return character;
        }
    }
    r.step_building(line);
    return Value::undefined(QStringLiteral("%1 has no element %2").arg(object_name(object), repr_excerpt(key)));
}

// Expressions

struct ConstExpr : Expr {
    ConstExpr(int l, Value v) : Expr(l), value(std::move(v)) {}
    Value eval(Renderer&) const override { return value; }
    Value value;
};

struct NameExpr : Expr {
    NameExpr(int l, QString n)
        : Expr(l), name(std::move(n)),
          undefined(Value::undefined(QStringLiteral("'%1' is undefined").arg(excerpt(name))))
    {
    }
    Value eval(Renderer& r) const override { return r.lookup(name, undefined, line); }
    QString name;
    Value undefined; // built once: a loop that reads a missing name does not format its text anew
};

/// A primary followed by any number of ".name", ".0" and "[expr]" (kept flat, so a long chain
/// does not nest the evaluation).
struct PostfixExpr : Expr {
    struct Step {
        int line;
        QString attribute; // used when index is null and constant is undefined
        Value constant;    // ".0"
        ExprPtr index;     // "[expr]"
    };
    PostfixExpr(int l, ExprPtr b) : Expr(l), base(std::move(b)) {}
    Value eval(Renderer& r) const override
    {
        Value value = base->evaluate(r);
        for (const Step& step : steps) {
            r.step(step.line);
            if (step.index)
                value = get_item(r, value, step.index->evaluate(r), step.line);
            else if (!step.constant.is_undefined())
                value = get_item(r, value, step.constant, step.line);
            else
                value = get_attribute(r, value, step.attribute, step.line);
        }
        return value;
    }
    ExprPtr base;
    std::vector<Step> steps;
};

/// A list literal; the list it builds counts against the memory budget for as long as any
/// value holds it.
struct ListExpr : Expr {
    using Expr::Expr;
    Value eval(Renderer& r) const override
    {
        const qint64 bytes = qint64(sizeof(Value::List)) + 32 + qint64(items.size()) * qint64(sizeof(Value));
        r.step_building(line);
        r.hold(bytes, line);
        auto values = std::make_unique<Value::List>();
        try {
            values->reserve(items.size());
            for (const auto& item : items)
                values->push_back(item->evaluate(r));
        } catch (...) {
            *r.held -= bytes;
            throw;
        }
        const std::shared_ptr<qint64> held = r.held;
        return Value::shared_list(
            std::shared_ptr<const Value::List>(values.release(), [held, bytes](const Value::List* list) {
                *held -= bytes;
                delete list;
            }));
    }
    std::vector<ExprPtr> items;
};

struct NotExpr : Expr {
    NotExpr(int l, ExprPtr o) : Expr(l), operand(std::move(o)) {}
    Value eval(Renderer& r) const override { return Value::boolean(!operand->evaluate(r).truthy()); }
    ExprPtr operand;
};

struct UnaryExpr : Expr {
    UnaryExpr(int l, bool n, ExprPtr o) : Expr(l), negate(n), operand(std::move(o)) {}
    Value eval(Renderer& r) const override
    {
        const Value v = operand->evaluate(r);
        switch (v.kind()) {
        case Value::Kind::Undefined:
            fail_undefined(line, v);
        case Value::Kind::Bool:
            return Value::integer(negate ? -qint64(v.as_bool()) : qint64(v.as_bool()));
        case Value::Kind::Int:
            if (negate && v.as_int() == std::numeric_limits<qint64>::min())
                throw TemplateError(line, QStringLiteral("the number is too large to negate"));
            return Value::integer(negate ? -v.as_int() : v.as_int());
        case Value::Kind::Float:
            return Value::number(negate ? -v.as_float() : v.as_float());
        default:
            throw TemplateError(line, QStringLiteral("bad operand type for unary %1: '%2'")
                                          .arg(negate ? QStringLiteral("-") : QStringLiteral("+"), type_name(v)));
        }
    }
    bool negate;
    ExprPtr operand;
};

/// `a and b and …` / `a or b or …`: like Python, the result is the deciding operand.
struct LogicExpr : Expr {
    LogicExpr(int l, bool a) : Expr(l), is_and(a) {}
    Value eval(Renderer& r) const override
    {
        Value value = operands.front()->evaluate(r);
        for (std::size_t i = 1; i < operands.size(); ++i) {
            if (value.truthy() != is_and)
                return value;
            value = operands[i]->evaluate(r);
        }
        return value;
    }
    bool is_and;
    std::vector<ExprPtr> operands;
};

/// A chain of comparisons, `a < b < c` meaning `a < b and b < c` with b evaluated once.
struct CompareExpr : Expr {
    CompareExpr(int l, ExprPtr f) : Expr(l), first(std::move(f)) {}
    Value eval(Renderer& r) const override
    {
        Value left = first->evaluate(r);
        for (const auto& [op, operand] : rest) {
            Value right = operand->evaluate(r);
            bool result = false;
            switch (op) {
            case CompareOp::Eq:
                result = equals(r, left, right, operand->line);
                break;
            case CompareOp::Ne:
                result = !equals(r, left, right, operand->line);
                break;
            case CompareOp::In:
                result = contains(r, left, right, operand->line);
                break;
            case CompareOp::NotIn:
                result = !contains(r, left, right, operand->line);
                break;
            default:
                result = ordered(r, op, left, right, operand->line);
            }
            if (!result)
                return Value::boolean(false);
            left = std::move(right);
        }
        return Value::boolean(true);
    }
    ExprPtr first;
    std::vector<std::pair<CompareOp, ExprPtr>> rest;
};

struct CondExpr : Expr {
    CondExpr(int l, ExprPtr t, ExprPtr c, ExprPtr o)
        : Expr(l), then(std::move(t)), condition(std::move(c)), otherwise(std::move(o)),
          undefined(Value::undefined(QStringLiteral("the inline if-expression on line %1 evaluated to false and no "
                                                    "else section was defined.")
                                         .arg(l)))
    {
    }
    Value eval(Renderer& r) const override
    {
        if (condition->evaluate(r).truthy())
            return then->evaluate(r);
        if (otherwise)
            return otherwise->evaluate(r);
        return undefined;
    }
    ExprPtr then, condition, otherwise;
    Value undefined;
};

enum class TestKind { Defined, Undefined, None };

struct TestExpr : Expr {
    TestExpr(int l, ExprPtr o, TestKind k, bool n) : Expr(l), operand(std::move(o)), kind(k), negated(n) {}
    Value eval(Renderer& r) const override
    {
        const Value v = operand->evaluate(r);
        bool result = false;
        switch (kind) {
        case TestKind::Defined:
            result = !v.is_undefined();
            break;
        case TestKind::Undefined:
            result = v.is_undefined();
            break;
        case TestKind::None:
            result = v.kind() == Value::Kind::None;
            break;
        }
        return Value::boolean(result != negated);
    }
    ExprPtr operand;
    TestKind kind;
    bool negated;
};

// Statements

struct TextStmt : Stmt {
    TextStmt(QString t, int l) : text(std::move(t)), line(l) {}
    void render(Renderer& r) const override { r.write(text, line); }
    QString text;
    int line;
};

struct OutputStmt : Stmt {
    explicit OutputStmt(ExprPtr e) : expr(std::move(e)) {}
    void render(Renderer& r) const override { r.write_value(r.evaluate(*expr), expr->line); }
    ExprPtr expr;
};

struct IfStmt : Stmt {
    struct Branch {
        ExprPtr condition;
        Body body;
    };
    void render(Renderer& r) const override
    {
        for (const Branch& branch : branches)
            if (r.evaluate(*branch.condition).truthy()) {
                r.render(branch.body);
                return;
            }
        r.render(else_body);
    }
    std::vector<Branch> branches;
    Body else_body;
};

struct ForStmt : Stmt {
    void render(Renderer& r) const override
    {
        const Value sequence = r.evaluate(*iterable);
        Renderer::Reservation built(r);
        Value::List storage;
        const Value::List* items = &storage;
        switch (sequence.kind()) {
        case Value::Kind::Undefined:
            break;
        case Value::Kind::List:
            items = &sequence.as_list();
            break;
        case Value::Kind::Map: {
            qint64 bytes = 0;
            for (const auto& entry : sequence.as_map())
                bytes += Renderer::text_item_bytes(entry.first.size());
            built.add(bytes, iterable->line);
            storage.reserve(sequence.as_map().size());
            for (const auto& entry : sequence.as_map())
                storage.push_back(Value::string(entry.first));
            break;
        }
        case Value::Kind::String:
            // Walked character by character: no list of the characters is built.
            if (!filter) {
                render_text(r, sequence.as_string());
                return;
            }
            keep_characters(r, sequence.as_string(), built, storage);
            render_items(r, storage);
            return;
        default:
            throw TemplateError(iterable->line, QStringLiteral("'%1' object is not iterable").arg(type_name(sequence)));
        }
        if (!filter) {
            render_items(r, *items);
            return;
        }
        Value::List kept;
        for (const Value& item : *items)
            if (passes_filter(r, item)) {
                built.add(qint64(sizeof(Value)), filter->line);
                kept.push_back(item);
            }
        render_items(r, kept);
    }

    bool passes_filter(Renderer& r, const Value& item) const
    {
        r.frames.push_back({&variable, &item, nullptr});
        const bool keep = r.evaluate(*filter).truthy();
        r.frames.pop_back();
        return keep;
    }

    /// The characters of `text` that pass the loop's filter, each counted as it is kept.
    void keep_characters(Renderer& r, const QString& text, Renderer::Reservation& built, Value::List& kept) const
    {
        for (qsizetype i = 0; i < text.size();) {
            r.step(iterable->line);
            const Value character = character_at(r, text, i, iterable->line);
            i += character.as_string().size();
            if (passes_filter(r, character)) {
                built.add(Renderer::text_item_bytes(character.as_string().size()), filter->line);
                kept.push_back(character);
            }
        }
    }

    void render_items(Renderer& r, const Value::List& items) const
    {
        if (items.empty()) {
            r.render(else_body);
            return;
        }
        LoopState state;
        state.items = &items;
        state.length = qsizetype(items.size());
        const std::size_t frame = r.frames.size();
        r.frames.push_back({&variable, nullptr, &state});
        for (std::size_t i = 0; i < items.size(); ++i) {
            r.step(iterable->line);
            state.index0 = qsizetype(i);
            r.frames[frame].item = &items[i];
            r.render(body);
        }
        r.frames.pop_back();
    }

    void render_text(Renderer& r, const QString& text) const
    {
        if (text.isEmpty()) {
            r.render(else_body);
            return;
        }
        LoopState state;
        state.text = &text;
        r.step_text(iterable->line, text.size());
        state.length = code_point_count(text);
        r.frames.push_back({&variable, &state.current, &state});
        for (qsizetype i = 0, index = 0; i < text.size(); ++index) {
            r.step(iterable->line);
            state.index0 = index;
            state.previous_offset = state.offset;
            state.offset = i;
            state.current = character_at(r, text, i, iterable->line);
            i += state.current.as_string().size();
            r.render(body);
        }
        r.frames.pop_back();
    }

    QString variable;
    ExprPtr iterable;
    ExprPtr filter;
    Body body;
    Body else_body;
};

} // namespace
} // namespace detail

// ---------------------------------------------------------------------------------------------
// Parser

namespace {

using namespace detail;

class Parser {
  public:
    explicit Parser(std::vector<Token> tokens) : _tokens(std::move(tokens)) {}

    std::shared_ptr<Document> parse()
    {
        auto document = std::make_shared<Document>();
        document->body = subparse({});
        return document;
    }

  private:
    struct OpenBlock {
        QString tag;
        int line;
    };

    std::vector<Token> _tokens;
    std::size_t _i = 0;
    int _depth = 0;
    std::vector<OpenBlock> _open;

    [[noreturn]] static void fail(int line, const QString& message) { throw TemplateError(line, message); }

    const Token& cur() const
    {
        const Token& token = _tokens[std::min(_i, _tokens.size() - 1)];
        if (token.type == TokenType::Error)
            fail(token.line, token.text);
        return token;
    }
    const Token& peek() const { return _tokens[std::min(_i + 1, _tokens.size() - 1)]; }
    void advance()
    {
        if (_i + 1 < _tokens.size())
            ++_i;
    }
    bool is_name(const char* name) const
    {
        const Token& t = cur();
        return t.type == TokenType::Name && t.text == QLatin1String(name);
    }
    bool is_op(const char* op) const
    {
        const Token& t = cur();
        return t.type == TokenType::Op && t.text == QLatin1String(op);
    }

    static QString describe(const Token& t)
    {
        switch (t.type) {
        case TokenType::Name:
        case TokenType::Op:
            return QLatin1Char('\'') + t.text + QLatin1Char('\'');
        case TokenType::String:
            return QStringLiteral("a string");
        case TokenType::Integer:
        case TokenType::Float:
            return QStringLiteral("a number");
        case TokenType::VarEnd:
            return QStringLiteral("'}}'");
        case TokenType::BlockEnd:
            return QStringLiteral("'%}'");
        case TokenType::Eof:
            return QStringLiteral("the end of the template");
        default:
            return QStringLiteral("template text");
        }
    }

    void expect_op(const char* op)
    {
        if (!is_op(op))
            fail(cur().line, QStringLiteral("expected '%1', got %2").arg(QLatin1String(op), describe(cur())));
        advance();
    }

    void expect_block_end()
    {
        if (cur().type != TokenType::BlockEnd)
            fail(cur().line, QStringLiteral("expected '%}' to end the tag, got %1").arg(describe(cur())));
        advance();
    }

    /// The end of an if/elif/else/for tag, which may have a colon before it.
    void end_of_header()
    {
        if (is_op(":"))
            advance();
        expect_block_end();
    }

    void enter()
    {
        if (++_depth > MAX_NESTING)
            fail(cur().line, QStringLiteral("the expression is nested deeper than %1 levels").arg(MAX_NESTING));
    }
    void leave() { --_depth; }

    // Blocks

    /// Statements until the end of the template or a block tag named in `ends`; in the latter
    /// case the current token is that name.
    Body subparse(std::initializer_list<const char*> ends)
    {
        Body body;
        for (;;) {
            const Token& token = cur();
            switch (token.type) {
            case TokenType::Eof:
                return body;
            case TokenType::Data:
                body.push_back(std::make_unique<TextStmt>(token.text, token.line));
                advance();
                break;
            case TokenType::VarBegin: {
                advance();
                ExprPtr expression = parse_expression(true);
                if (is_op(","))
                    fail(cur().line, QStringLiteral("tuples are not supported"));
                if (cur().type != TokenType::VarEnd)
                    fail(cur().line,
                         QStringLiteral("expected '}}' to end the expression, got %1").arg(describe(cur())));
                advance();
                body.push_back(std::make_unique<OutputStmt>(std::move(expression)));
                break;
            }
            case TokenType::BlockBegin: {
                advance();
                const Token& name = cur();
                if (name.type != TokenType::Name)
                    fail(name.line, QStringLiteral("expected a tag name, got %1").arg(describe(name)));
                for (const char* end : ends)
                    if (name.text == QLatin1String(end))
                        return body;
                if (name.text == QLatin1String("if"))
                    body.push_back(parse_if());
                else if (name.text == QLatin1String("for"))
                    body.push_back(parse_for());
                else
                    fail_unknown_tag(name, ends);
                break;
            }
            default:
                fail(token.line, QStringLiteral("unexpected %1").arg(describe(token)));
            }
        }
    }

    [[noreturn]] void fail_unknown_tag(const Token& name, std::initializer_list<const char*> ends)
    {
        static const QStringList structure = {QStringLiteral("elif"), QStringLiteral("else"), QStringLiteral("endif"),
                                              QStringLiteral("endfor")};
        static const QStringList unsupported = {
            QStringLiteral("set"),        QStringLiteral("endset"),  QStringLiteral("macro"),
            QStringLiteral("call"),       QStringLiteral("filter"),  QStringLiteral("block"),
            QStringLiteral("extends"),    QStringLiteral("include"), QStringLiteral("import"),
            QStringLiteral("from"),       QStringLiteral("with"),    QStringLiteral("print"),
            QStringLiteral("autoescape"), QStringLiteral("raw"),     QStringLiteral("do"),
            QStringLiteral("break"),      QStringLiteral("continue")};
        if (structure.contains(name.text)) {
            if (_open.empty())
                fail(name.line, QStringLiteral("'%1' outside of an if or for block").arg(name.text));
            QStringList expected;
            for (const char* end : ends)
                expected << QLatin1Char('\'') + QLatin1String(end) + QLatin1Char('\'');
            const OpenBlock& block = _open.back();
            fail(name.line,
                 QStringLiteral("'%1' does not fit here: the '%2' block opened on line %3 expects %4")
                     .arg(name.text, block.tag, QString::number(block.line), expected.join(QStringLiteral(" or "))));
        }
        if (unsupported.contains(name.text))
            fail(name.line, QStringLiteral("the tag '%1' is not supported").arg(name.text));
        fail(name.line, QStringLiteral("unknown tag '%1'").arg(name.text));
    }

    void open_block(const QString& tag, int line)
    {
        if (int(_open.size()) >= MAX_NESTING)
            fail(line, QStringLiteral("blocks are nested deeper than %1 levels").arg(MAX_NESTING));
        _open.push_back({tag, line});
    }

    [[noreturn]] void fail_unclosed() const
    {
        const OpenBlock& block = _open.back();
        fail(block.line, QStringLiteral("the '%1' block is never closed with {% end%1 %}").arg(block.tag));
    }

    std::unique_ptr<Stmt> parse_if()
    {
        const int line = cur().line;
        advance();
        open_block(QStringLiteral("if"), line);
        auto node = std::make_unique<IfStmt>();
        ExprPtr condition = parse_expression(false);
        end_of_header();
        for (;;) {
            Body body = subparse({"elif", "else", "endif"});
            if (cur().type == TokenType::Eof)
                fail_unclosed();
            node->branches.push_back({std::move(condition), std::move(body)});
            const QString tag = cur().text;
            advance();
            if (tag == QLatin1String("elif")) {
                condition = parse_expression(false);
                end_of_header();
                continue;
            }
            if (tag == QLatin1String("else")) {
                end_of_header();
                node->else_body = subparse({"endif"});
                if (cur().type == TokenType::Eof)
                    fail_unclosed();
                advance();
            }
            break;
        }
        expect_block_end();
        _open.pop_back();
        return node;
    }

    std::unique_ptr<Stmt> parse_for()
    {
        const int line = cur().line;
        advance();
        open_block(QStringLiteral("for"), line);
        auto node = std::make_unique<ForStmt>();
        const Token& target = cur();
        if (target.type != TokenType::Name)
            fail(target.line, QStringLiteral("expected a loop variable name, got %1").arg(describe(target)));
        static const QStringList constants = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("none"),
                                              QStringLiteral("True"), QStringLiteral("False"), QStringLiteral("None")};
        if (constants.contains(target.text))
            fail(target.line, QStringLiteral("cannot use '%1' as a loop variable").arg(target.text));
        if (target.text == QLatin1String("loop"))
            fail(target.line, QStringLiteral("'loop' is the special loop variable and cannot be a loop target"));
        node->variable = target.text;
        advance();
        if (is_op(","))
            fail(cur().line, QStringLiteral("several loop variables are not supported"));
        if (!is_name("in"))
            fail(cur().line, QStringLiteral("expected 'in', got %1").arg(describe(cur())));
        advance();
        node->iterable = parse_expression(false);
        if (is_op(","))
            fail(cur().line, QStringLiteral("tuples are not supported"));
        if (is_name("if")) {
            advance();
            node->filter = parse_expression(true);
        }
        if (is_name("recursive"))
            fail(cur().line, QStringLiteral("recursive loops are not supported"));
        end_of_header();
        node->body = subparse({"endfor", "else"});
        if (cur().type == TokenType::Eof)
            fail_unclosed();
        if (cur().text == QLatin1String("else")) {
            advance();
            end_of_header();
            node->else_body = subparse({"endfor"});
            if (cur().type == TokenType::Eof)
                fail_unclosed();
        }
        advance();
        expect_block_end();
        _open.pop_back();
        return node;
    }

    // Expressions, by rising precedence as in Jinja

    ExprPtr parse_expression(bool with_condition) { return with_condition ? parse_condition() : parse_or(); }

    ExprPtr parse_condition()
    {
        int line = cur().line;
        ExprPtr expr = parse_or();
        int nested = 0;
        while (is_name("if")) {
            advance();
            enter(); // each "if" wraps the expression so far one level deeper
            ++nested;
            ExprPtr condition = parse_or();
            ExprPtr otherwise;
            if (is_name("else")) {
                // A further "if" in the else branch counts its own level there.
                advance();
                otherwise = parse_condition();
            }
            expr = std::make_unique<CondExpr>(line, std::move(expr), std::move(condition), std::move(otherwise));
            line = cur().line;
        }
        _depth -= nested;
        return expr;
    }

    ExprPtr parse_or() { return parse_logic(false); }

    ExprPtr parse_logic(bool is_and)
    {
        const char* keyword = is_and ? "and" : "or";
        const int line = cur().line;
        ExprPtr first = is_and ? parse_not() : parse_logic(true);
        if (!is_name(keyword))
            return first;
        auto node = std::make_unique<LogicExpr>(line, is_and);
        node->operands.push_back(std::move(first));
        while (is_name(keyword)) {
            advance();
            node->operands.push_back(is_and ? parse_not() : parse_logic(true));
        }
        return node;
    }

    ExprPtr parse_not()
    {
        if (!is_name("not"))
            return parse_compare();
        const int line = cur().line;
        advance();
        enter();
        ExprPtr operand = parse_not();
        leave();
        return std::make_unique<NotExpr>(line, std::move(operand));
    }

    ExprPtr parse_compare()
    {
        const int line = cur().line;
        ExprPtr first = parse_operand();
        std::unique_ptr<CompareExpr> node;
        for (;;) {
            CompareOp op;
            if (is_op("=="))
                op = CompareOp::Eq;
            else if (is_op("!="))
                op = CompareOp::Ne;
            else if (is_op("<"))
                op = CompareOp::Lt;
            else if (is_op("<="))
                op = CompareOp::Le;
            else if (is_op(">"))
                op = CompareOp::Gt;
            else if (is_op(">="))
                op = CompareOp::Ge;
            else if (is_name("in"))
                op = CompareOp::In;
            else if (is_name("not") && peek().type == TokenType::Name && peek().text == QLatin1String("in")) {
                op = CompareOp::NotIn;
                advance();
            } else
                break;
            advance();
            if (!node)
                node = std::make_unique<CompareExpr>(line, std::move(first));
            node->rest.emplace_back(op, parse_operand());
        }
        if (!node)
            return first;
        return node;
    }

    /// An operand of a comparison; arithmetic is not part of the language.
    ExprPtr parse_operand()
    {
        ExprPtr expr = parse_unary(true);
        static const QStringList arithmetic = {QStringLiteral("+"),  QStringLiteral("-"),  QStringLiteral("*"),
                                               QStringLiteral("/"),  QStringLiteral("//"), QStringLiteral("%"),
                                               QStringLiteral("**"), QStringLiteral("~")};
        if (cur().type == TokenType::Op && arithmetic.contains(cur().text))
            fail(cur().line, QStringLiteral("the operator '%1' is not supported").arg(cur().text));
        return expr;
    }

    ExprPtr parse_unary(bool with_tests)
    {
        const int line = cur().line;
        ExprPtr node;
        if (is_op("-") || is_op("+")) {
            const bool negate = is_op("-");
            advance();
            enter();
            ExprPtr operand = parse_unary(false);
            leave();
            node = std::make_unique<UnaryExpr>(line, negate, std::move(operand));
        } else {
            node = parse_primary();
        }
        node = parse_postfix(std::move(node));
        if (with_tests)
            node = parse_tests(std::move(node));
        return node;
    }

    ExprPtr parse_primary()
    {
        const Token& token = cur();
        const int line = token.line;
        switch (token.type) {
        case TokenType::Name: {
            const QString& name = token.text;
            ExprPtr node;
            if (name == QLatin1String("true") || name == QLatin1String("True"))
                node = std::make_unique<ConstExpr>(line, Value::boolean(true));
            else if (name == QLatin1String("false") || name == QLatin1String("False"))
                node = std::make_unique<ConstExpr>(line, Value::boolean(false));
            else if (name == QLatin1String("none") || name == QLatin1String("None"))
                node = std::make_unique<ConstExpr>(line, Value::none());
            else
                node = std::make_unique<NameExpr>(line, name);
            advance();
            return node;
        }
        case TokenType::String: {
            QString text = token.text;
            advance();
            while (cur().type == TokenType::String) { // adjacent strings join, as in Python
                text += cur().text;
                advance();
            }
            return std::make_unique<ConstExpr>(line, Value::string(text));
        }
        case TokenType::Integer: {
            auto node = std::make_unique<ConstExpr>(line, Value::integer(token.integer));
            advance();
            return node;
        }
        case TokenType::Float: {
            auto node = std::make_unique<ConstExpr>(line, Value::number(token.real));
            advance();
            return node;
        }
        case TokenType::Op:
            if (token.text == QLatin1String("(")) {
                advance();
                enter();
                if (is_op(")"))
                    fail(cur().line, QStringLiteral("empty parentheses (tuples) are not supported"));
                ExprPtr inner = parse_expression(true);
                if (is_op(","))
                    fail(cur().line, QStringLiteral("tuples are not supported"));
                expect_op(")");
                leave();
                return inner;
            }
            if (token.text == QLatin1String("[")) {
                advance();
                enter();
                auto node = std::make_unique<ListExpr>(line);
                while (!is_op("]")) {
                    if (!node->items.empty()) {
                        expect_op(",");
                        if (is_op("]"))
                            break;
                    }
                    node->items.push_back(parse_expression(true));
                }
                expect_op("]");
                leave();
                return node;
            }
            if (token.text == QLatin1String("{"))
                fail(line, QStringLiteral("dict literals are not supported"));
            break;
        default:
            break;
        }
        fail(line, QStringLiteral("expected an expression, got %1").arg(describe(token)));
    }

    ExprPtr parse_postfix(ExprPtr base)
    {
        if (!is_op(".") && !is_op("[") && !is_op("("))
            return base;
        auto node = std::make_unique<PostfixExpr>(base->line, std::move(base));
        for (;;) {
            const int line = cur().line;
            if (is_op(".")) {
                advance();
                const Token& token = cur();
                PostfixExpr::Step step{line, {}, {}, {}};
                if (token.type == TokenType::Name)
                    step.attribute = token.text;
                else if (token.type == TokenType::Integer)
                    step.constant = Value::integer(token.integer);
                else
                    fail(token.line,
                         QStringLiteral("expected a name or a number after '.', got %1").arg(describe(token)));
                advance();
                node->steps.push_back(std::move(step));
            } else if (is_op("[")) {
                advance();
                enter();
                if (is_op("]"))
                    fail(cur().line, QStringLiteral("expected an expression inside '[]'"));
                if (is_op(":"))
                    fail(cur().line, QStringLiteral("slices are not supported"));
                ExprPtr index = parse_expression(true);
                if (is_op(":"))
                    fail(cur().line, QStringLiteral("slices are not supported"));
                if (is_op(","))
                    fail(cur().line, QStringLiteral("tuples are not supported"));
                expect_op("]");
                leave();
                node->steps.push_back({line, {}, {}, std::move(index)});
            } else if (is_op("(")) {
                fail(line, QStringLiteral("calling functions or methods is not supported"));
            } else {
                return node;
            }
        }
    }

    ExprPtr parse_tests(ExprPtr node)
    {
        for (;;) {
            if (is_op("|"))
                fail(cur().line, QStringLiteral("filters ('|') are not supported"));
            if (is_op("("))
                fail(cur().line, QStringLiteral("calling functions or methods is not supported"));
            if (!is_name("is"))
                return node;
            const int line = cur().line;
            advance();
            const bool negated = is_name("not");
            if (negated)
                advance();
            const Token& name = cur();
            if (name.type != TokenType::Name)
                fail(name.line, QStringLiteral("expected a test name after 'is', got %1").arg(describe(name)));
            TestKind kind;
            if (name.text == QLatin1String("defined"))
                kind = TestKind::Defined;
            else if (name.text == QLatin1String("undefined"))
                kind = TestKind::Undefined;
            else if (name.text == QLatin1String("none"))
                kind = TestKind::None;
            else
                fail(name.line, QStringLiteral("unknown test '%1' (known: defined, undefined, none)").arg(name.text));
            const QString test_name = name.text;
            advance();
            const Token& next = cur();
            const bool argument_like =
                next.type == TokenType::String || next.type == TokenType::Integer || next.type == TokenType::Float ||
                (next.type == TokenType::Op && (next.text == QLatin1String("(") || next.text == QLatin1String("[") ||
                                                next.text == QLatin1String("{") || next.text == QLatin1String("."))) ||
                (next.type == TokenType::Name && next.text != QLatin1String("else") &&
                 next.text != QLatin1String("or") && next.text != QLatin1String("and"));
            if (argument_like) {
                if (next.type == TokenType::Name && next.text == QLatin1String("is"))
                    fail(next.line, QStringLiteral("tests cannot be chained with 'is'"));
                fail(next.line, QStringLiteral("the test '%1' takes no argument").arg(test_name));
            }
            node = std::make_unique<TestExpr>(line, std::move(node), kind, negated);
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

Template Template::parse(const QString& source)
{
    Parser parser(Lexer(normalize_source(source)).run());
    return Template(parser.parse());
}

QString Template::render(const Value::Map& context) const
{
    QString out;
    Renderer renderer(context, out);
    renderer.render(_document->body);
    return out;
}

QString Template::render(const QVariantMap& context) const
{
    Value::Map values;
    for (auto it = context.cbegin(); it != context.cend(); ++it)
        values.emplace(it.key(), Value::from_variant(it.value()));
    return render(values);
}

void check(const QString& source)
{
    Template::parse(source);
}

QString render(const QString& source, const QVariantMap& context)
{
    return Template::parse(source).render(context);
}

} // namespace template_engine
