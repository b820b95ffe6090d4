/*
 * Writes doubles as text without depending on the C locale. shortest_float_text rearranges
 * std::to_chars' scientific output into Python's str() layout, and fixed_float_text asks to_chars
 * for a fixed number of decimals.
 */
#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

QString shortest_float_text(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The shortest round-trip digits in scientific form, then laid out the way Python does:
    // positional for decimal exponents from -4 to 15, scientific otherwise.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    const auto e_pos = sci.find('e');
    // The mantissa's digits, with sign and point removed, are laid out by the decimal exponent:
    // 124.5 is 1.245e+02, so the digits are 1245 and the exponent is 2.
    const int exponent = std::atoi(sci.c_str() + e_pos + 1);
    std::string mantissa = sci.substr(0, e_pos);
    const bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    std::string text;
    // Outside -4 to 15 the digits stay scientific, with an exponent of at least two digits: 1e16
    // gives 1e+16 and 1e-5 gives 1e-05.
    if (exponent < -4 || exponent >= 16) {
        text = digits.substr(0, 1);
        if (digits.size() > 1)
            text += '.' + digits.substr(1);
        char exp_text[16];
        std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text += exp_text;
    } else if (exponent < 0) {
        // Exponent -2 with digits 15 gives 0.015: one zero after the point, then the digits.
        text = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else if (std::size_t(exponent) + 1 >= digits.size()) {
        // When the digits end at or before the units place, zeros pad up to it and .0 follows: 19
        // is 1.9e+01, giving 19.0.
        text = digits + std::string(std::size_t(exponent) + 1 - digits.size(), '0') + ".0";
    } else {
        text = digits.substr(0, std::size_t(exponent) + 1) + '.' + digits.substr(std::size_t(exponent) + 1);
    }
    if (negative)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString fixed_float_text(double value, int decimals)
{
    char buffer[512];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // An error from to_chars falls back to 17 significant digits in Qt's g format.
    if (result.ec != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer, qsizetype(result.ptr - buffer));
}

} // namespace platform
