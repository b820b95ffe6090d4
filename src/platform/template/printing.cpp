/*
 * Formats numbers the way Python's repr() does, and builds the short names and excerpts that error
 * texts and undefined-value texts use. append_int and append_float write into a plain QString.
 * repr_excerpt runs the header's put_repr through an 80-character BoundedSink and catches its Full
 * to mark the cut with an ellipsis. excerpt makes the same 80-unit cut on a text that already
 * exists.
 */
#include "platform/template/printing.h"

#include "platform/template/renderer.h"

#include <charconv>
#include <cmath>
#include <string>

namespace template_engine::detail {

// ---------------------------------------------------------------------------------------------
// Numbers as Python prints them

void append_int(QString& out, qint64 value)
{
    // 24 characters are enough for any qint64 (19 digits and a sign), so to_chars never runs out
    // of room here.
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
    // Scientific form without a precision gives the shortest digits that read back exactly, such
    // as "1.9e+01" for 19.0 or "1e-04" for 0.0001. The mantissa's digits and the exponent are then
    // taken apart and laid out again in Python's form.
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
    // The sign is noted before it is stripped, because from_chars is given only the digits.
    const bool negative_exponent = exponent_text.front() == '-';
    if (exponent_text.front() == '-' || exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (negative_exponent)
        exponent = -exponent;

    // For example, 19.0 gives digits "19" and exponent 1, so point 2 equals the digit count and it
    // prints as "19.0". 123.45 gives point 3 and splits as "123.45". 1e-05 gives point -4 and goes
    // to scientific form.
    const int point = exponent + 1; // digits × 10^(point - digit count)
    const int count = int(digits.size());
    if (point <= -4 || point > 16) {
        formatted += digits[0];
        if (count > 1) {
            formatted += '.';
            formatted.append(digits, 1);
        }
        // Python pads the exponent to at least two digits, so -5 prints as "e-05" and 16 as
        // "e+16".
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
    // Reached only for a kind outside the enum; it returns an empty text.
    return {};
}

/// How Jinja names an object in "has no attribute" texts.
QString object_name(const Value& value)
{
    // None is named by itself ("None"), while every other kind reads like "str object".
    if (value.kind() == Value::Kind::None)
        return QStringLiteral("None");
    return type_name(value) + QStringLiteral(" object");
}

// Shows the 1-based position and the length, so index0 2 of a length of 5 prints "<LoopContext
// 3/5>". The state must not be null.
QString loop_repr(const LoopState* state)
{
    QString text = QStringLiteral("<LoopContext ");
    append_int(text, state->index0 + 1);
    text += QLatin1Char('/');
    append_int(text, state->length);
    text += QLatin1Char('>');
    return text;
}

QString excerpt(const QString& text)
{
    constexpr qsizetype most = 80;
    if (text.size() <= most)
        return text;
    // If the 80th unit is a high surrogate, cutting after it would leave half a pair. The cut then
    // moves back to 79, so the pair is dropped whole.
    const qsizetype cut = QChar::isHighSurrogate(text.at(most - 1).unicode()) ? most - 1 : most;
    return text.left(cut) + QStringLiteral("…");
}

QString repr_excerpt(const Value& value)
{
    QString text;
    // The sink throws Full before any piece would take the text past 80 units, so a huge list
    // stops being printed there. What was written up to that point stays and gets the ellipsis.
    BoundedSink sink{text, 80};
    try {
        put_repr(sink, value);
    } catch (const BoundedSink::Full&) {
        text += QStringLiteral("…");
    }
    return text;
}

} // namespace template_engine::detail
