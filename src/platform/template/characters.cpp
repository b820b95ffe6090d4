#include "platform/template/characters.h"

#include <algorithm>
#include <cstring>

namespace template_engine::detail {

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

} // namespace template_engine::detail
