/*
 * Builds the German form from the fixed-point digits of platform::fixed_float_text: the sign is
 * taken off, the whole part is regrouped, the point becomes a comma and the sign is put back only
 * when a digit is not zero; fmt_money adds the currency text of the settings controller.
 */
#include "formatting.h"

#include "controllers/settings_controller.h"
#include "platform/number_text.h"

#include <algorithm>

namespace formatting {

QString fmt_number(double value, int decimals)
{
    QString digits = platform::fixed_float_text(value, decimals);
    bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    // -0.4 rounds to "-0": an amount that shows as zero carries no sign.
    const auto all_zero = [](const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c == QLatin1Char('0'); });
    };
    if (negative && all_zero(whole) && all_zero(fraction))
        negative = false;
    // Separators go in only when the whole part is all digits; any other whole part is copied as
    // it is.
    const bool plain_digits = std::all_of(whole.begin(), whole.end(), [](QChar c) { return c.isDigit(); });

    QString text;
    text.reserve(digits.size() + digits.size() / 3 + 2);
    if (negative)
        text += QLatin1Char('-');
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A dot goes before each digit that leaves a multiple of three behind it: for "1234567"
        // (size 7) before i=1 and i=4, giving "1.234.567".
        if (plain_digits && i > 0 && (whole.size() - i) % 3 == 0)
            text += QLatin1Char('.');
        text += whole[i];
    }
    if (!fraction.isEmpty())
        text += QLatin1Char(',') + fraction;
    return text;
}

QString fmt_money(std::optional<double> amount, int decimals)
{
    // Only 0 gives a whole number; every other value, 1 or 5 alike, gives two decimals.
    return fmt_number(amount.value_or(0.0), decimals == 0 ? 0 : 2) + QLatin1Char(' ') +
           settings_controller::get_currency();
}

} // namespace formatting
