/*
 * Turns template source into tokens the way Jinja's lexer does. Line ends are normalized first;
 * then text outside tags becomes Data tokens, and each `{{ }}` or `{% %}` tag becomes a begin
 * token, its expression tokens and an end token. Comments are dropped and `{% raw %}` blocks are
 * copied out as data. A `-` after a tag's opener strips whitespace before the tag, and a `-`
 * before its closer skips whitespace after it. The first error is pushed as an Error token and
 * ends lexing; otherwise the list ends with Eof.
 */
#include "platform/template/lexer.h"

#include "platform/template/characters.h"
#include "platform/template/printing.h"

#include <QByteArray>

#include <charconv>
#include <limits>
#include <system_error>

namespace template_engine::detail {

namespace {

/// Line ends become "\n" and one final line end is dropped, as Jinja does before lexing.
QString normalize_source(const QString& source)
{
    // Both "\r\n" and a lone "\r" become "\n", so "a\r\nb\r" turns into "a\nb\n" and then, with
    // the final line end dropped, into "a\nb"; "a\n\n" keeps one line end.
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
        // fail() pushes an Error token before throwing Stop, so catching it here returns every
        // token so far, ending in that Error instead of Eof.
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
    // The newline-counting cursor only moves forward: asking line_at for a position before
    // `_counted` returns the line of the furthest position asked so far.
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

    // Past the end this reads as 0, so lookahead such as starts() and the digit scanners can run
    // off the end without bounds checks.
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

    // With `strip_end` (a `{%-` or `{{-` opener), trailing whitespace in Python's isspace() sense
    // is cut; data that ends up empty pushes no token.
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
            // Only a `{` followed by `{`, `%` or `#` opens a tag; any other `{`, including one
            // that is the last character, stays in the data.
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
            // A `-` sign strips the preceding data; a `+` is consumed and leaves the data as it
            // is.
            char16_t sign = 0;
            if (at(after) == '-' || at(after) == '+')
                sign = at(after++);
            // Only `{%` can open a raw block, and the check starts after the sign, so "{%- raw %}"
            // is recognized too.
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
        // Accepts "raw" followed by "%}" or "-%}" with any whitespace around it; "-%}" also skips
        // the whitespace after the tag, so the raw content begins past it.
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
        // Every "{%" after the content is tried as a closing tag; one that is not "endraw" with a
        // valid closer is skipped, so in "{% raw %}{% if %}{% endraw %}" the "{% if %}" stays in
        // the raw text.
        for (qsizetype q = _src.indexOf(QLatin1String("{%"), content); q >= 0;
             q = _src.indexOf(QLatin1String("{%"), q + 1)) {
            qsizetype p = q + 2;
            // A `-` in the endraw opener strips whitespace at the end of the raw content; "-%}" in
            // its closer skips whitespace after it.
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
        // The error is reported on the line of the opening raw tag, not at the end of the text.
        fail_on_line(tag_line, QStringLiteral("the raw block is never closed with {% endraw %}"));
    }

    void lex_comment(qsizetype tag, qsizetype content)
    {
        // Comments do not nest: the first "#}" ends one.
        const qsizetype close = _src.indexOf(QLatin1String("#}"), content);
        if (close < 0)
            fail(tag, QStringLiteral("the comment is never closed with #}"));
        _pos = close + 2;
        // The bound keeps the opener's own sign from counting as the closer's: in "{#-#}" the
        // content begins after that "-", so no whitespace is skipped after it.
        if (close - 1 >= content && at(close - 1) == '-')
            _pos = skip_space(_pos);
    }

    void lex_tag(qsizetype tag, qsizetype pos, bool print)
    {
        const int tag_line = line_at(tag);
        push(print ? TokenType::VarBegin : TokenType::BlockBegin, tag_line);
        // Stack of expected closers: "}}" or "%}" only ends the tag while no bracket is open, so
        // in "{{ {'a': 1}}}" the first "}" closes the dict and the next two end the tag.
        std::vector<char16_t> brackets;
        for (;;) {
            pos = skip_space(pos);
            // Reaching the end of the text inside a tag is reported on the tag's line.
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
                    // "+%}" and "%}" leave the following text untouched; "-%}" skips the
                    // whitespace after the tag.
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

    // Needs at least one digit after the optional sign, so "1e" and "1e+" are not exponents.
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
        // A number right after a "." is never a float, so in "x.0.5" the "0" and the "5" are read
        // as separate integers rather than as "0.5".
        if (pos > 0 && at(pos - 1) == '.')
            return -1;
        const qsizetype whole = digits_end(pos);
        if (whole < 0)
            return -1;
        // A fraction needs digits after the point, so "1." is not a float: it lexes as the integer
        // 1 followed by a "." operator.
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
        // Only called on number spans, which are ASCII, so narrowing each unit to char keeps it
        // intact.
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
        // From here the literal overflowed, and only its decimal magnitude decides the result.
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
        // Magnitude is the count of integer digits minus leading zeros plus the exponent: "1e400"
        // gives 1 - 0 + 400 > 0, infinity; "0.001e-400" has digits "0001", so 1 - 3 - 400 < 0,
        // zero.
        const qint64 integer_digits = point >= 0 ? point : mantissa.size();
        qint64 exponent = 0;
        if (e >= 0) {
            const QByteArray exp_text = text.mid(e + 1);
            exponent = exp_text.toLongLong(); // saturation is fine: only the sign of the magnitude counts
            // An exponent text longer than 18 characters is replaced by ±2^40, which keeps its
            // sign and still dominates the digit counts.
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
        // Consumes digits of the current base with single underscores allowed before any digit,
        // returning -1 if none was read; this lets "0x_1f" through.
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
        // OR-ing with 0x20 lowercases an ASCII letter, so "0X1F" and "0x1f" are both hexadecimal.
        const char16_t prefix = at(pos + 1) | 0x20;
        if (at(pos) == '0' && (prefix == 'b' || prefix == 'o' || prefix == 'x')) {
            base = prefix == 'b' ? 2 : prefix == 'o' ? 8 : 16;
            end = run(pos + 2);
            digits_from = pos + 2;
        }
        // A prefix with no valid digits falls back to decimal, so "0x" lexes as the integer 0
        // followed by the name "x", and "0b2" as 0 followed by the name "b2".
        if (end <= pos) {
            base = 10;
            digits_from = pos;
            // A leading zero only continues with zeros: "007" gives the integer 0 from "00" and
            // then the integer 7 as a separate token.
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
        // Literals are unsigned here, since a minus is an operator, so even 9223372036854775808,
        // whose negation would fit, is reported as too large.
        if (result.ec != std::errc())
            fail(pos, QStringLiteral("the number %1 is too large").arg(excerpt(_src.mid(pos, end - pos))));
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
        // Accepts a wider set than identifiers allow, to find where a name ends; lex_name then
        // validates it, so "x²" is read as one name and rejected rather than split.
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
            // The first code point must be an underscore, a letter or a letter-like number; later
            // ones may also be decimal digits, combining marks, connector punctuation or the two
            // extra code points listed.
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
            fail(pos, QStringLiteral("invalid character in the name '%1'").arg(excerpt(name)));
        push(TokenType::Name, line_at(pos), name);
        return end;
    }

    /// Reads a quoted string. Escapes are decoded the way Jinja does it (Python's
    /// "unicode-escape" codec after "backslashreplace"), so unknown escapes such as "\d" stay.
    qsizetype lex_string(qsizetype pos)
    {
        const char16_t quote = at(pos);
        qsizetype end = pos + 1;
        // A backslash always skips the unit after it, so an escaped quote does not end the string
        // and a backslash can never be the last unit before `end`.
        while (end < _n && at(end) != quote)
            end += at(end) == '\\' ? 2 : 1;
        if (end >= _n)
            fail(pos, QStringLiteral("the string is never closed with %1").arg(QChar(quote)));
        const int line = line_at(pos);
        QString value;
        value.reserve(end - pos);
        // Reads exactly `count` hex digits; running into the closing quote or a non-hex character
        // fails, so "\x4" is a truncated escape.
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
            // `i` moves past the backslash and the whole code point after it.
            const char32_t next = code_point_at(_src, i + 1, &length);
            i += 1 + length;
            switch (next) {
            // Backslash followed by a line end is a line continuation and adds nothing.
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
                // Up to three octal digits are read, so "\101" is 1*64 + 0*8 + 1 = 65, the letter
                // A.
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
        // The token takes the line of the opening quote, even for a string that spans lines.
        push(TokenType::String, line, value);
        return end + 1;
    }

    qsizetype lex_token(qsizetype pos, std::vector<char16_t>& brackets)
    {
        const char16_t c = at(pos);
        // Digits are tried before names because is_name_char also accepts digits, and
        // two-character operators before single ones so "**" is not read as two "*".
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
            // A closer with nothing open, or the wrong closer, is an error: "(]" gives "unexpected
            // ']', expected ')'".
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

std::vector<Token> tokenize(const QString& source)
{
    return Lexer(normalize_source(source)).run();
}

} // namespace template_engine::detail
