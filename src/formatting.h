#pragma once

// Money amounts as the views and PDF documents show them: German digit grouping in both
// languages and the currency text of the settings.

#include <QString>

#include <optional>

namespace formatting {

/// A number in the German form of the documents: `decimals` fraction digits (ties to even on the
/// exact binary value), "." between groups of three, "," before the decimals ("1.234,56"); a
/// value that rounds to zero carries no minus sign.
QString fmt_number(double value, int decimals = 2);

/// The money text of `amount`: with `decimals` 0 a whole number ("1.234 EUR"), with any other
/// value two decimals ("1.234,56 EUR"); "." between groups of three, "," before the decimals,
/// a minus sign before the digits, then a blank and the cached currency text. A missing amount
/// counts as 0. Rounds the exact binary value to the nearest, ties to the even digit; an amount
/// that rounds to zero shows no minus sign. Touches no storage.
QString fmt_money(std::optional<double> amount, int decimals = 0);

} // namespace formatting
