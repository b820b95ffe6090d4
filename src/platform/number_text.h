#pragma once

#include <QString>

namespace platform {

/// A double as Python's str() writes it: the shortest text that reads back as the same number,
/// always with a point or an exponent ("19.0", "124.5", "1e+16", "1e-05", "inf", "nan").
QString shortest_float_text(double value);

/// A double with exactly `decimals` fraction digits, the exact binary value rounded ties to
/// even, '.' as the separator, independent of the C locale ("2.67" for 2.675).
QString fixed_float_text(double value, int decimals);

} // namespace platform
