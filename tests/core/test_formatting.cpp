/*
 * Tests fmt_money, which writes an optional amount with German grouping (a dot every three digits,
 * a decimal comma) followed by a currency suffix. Without a database the suffix is EUR. Ties round
 * to even on the double's exact binary value, and a decimals argument of 0 gives whole numbers
 * while any other value gives two places. The minus goes before the grouped digits and is dropped
 * when the rounded value is zero. The database-backed tests take the suffix from the stored
 * currency setting, trimmed and falling back to EUR when blank, and show the output does not
 * depend on the default QLocale.
 */
#include "controllers/settings_controller.h"
#include "formatting.h"
#include "support/fixtures.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using formatting::fmt_money;

namespace {

struct MoneyCase {
    std::optional<double> amount;
    int decimals;
    const char* expected;
};

// The table rows carry no names, so a failure prints the amount (or 'none') and the decimals to
// identify the row.
void expect_money(const MoneyCase& c)
{
    EXPECT_EQ(fmt_money(c.amount, c.decimals), QString::fromUtf8(c.expected))
        << "amount " << (c.amount ? std::to_string(*c.amount) : std::string("none")) << ", decimals " << c.decimals;
}

} // namespace

TEST(FmtMoney, RoundsTiesToEvenAndGroupsByThree)
{
    // A missing amount formats like 0.0, and -0.0 shows no minus. With 0 decimals, 1234.56 rounds
    // up to 1.235. 1234567890.125 is an exact binary tie at two places and goes to the even digit,
    // giving ,12.
    const MoneyCase cases[] = {
        {std::nullopt, 0, "0 EUR"},
        {std::nullopt, 2, "0,00 EUR"},
        {0.0, 0, "0 EUR"},
        {0.0, 2, "0,00 EUR"},
        {-0.0, 2, "0,00 EUR"},
        // Exact ties go to the even digit; 2.675 and 0.125 are judged by their binary value.
        {2.5, 0, "2 EUR"},
        {3.5, 0, "4 EUR"},
        {0.5, 0, "0 EUR"},
        {1.5, 0, "2 EUR"},
        {0.125, 2, "0,12 EUR"},
        {0.375, 2, "0,38 EUR"},
        {2.675, 2, "2,67 EUR"},
        {1.005, 2, "1,00 EUR"},
        {0.129, 2, "0,13 EUR"},
        {999.995, 2, "1.000,00 EUR"}, // just above the tie in binary: carries into a new group
        {999.4, 0, "999 EUR"},
        {999.5, 0, "1.000 EUR"},
        {1000.0, 0, "1.000 EUR"},
        {1234.56, 0, "1.235 EUR"},
        {1234.56, 2, "1.234,56 EUR"},
        {12345.6, 2, "12.345,60 EUR"},
        {123456.0, 0, "123.456 EUR"},
        {999999.0, 0, "999.999 EUR"},
        {1000000.0, 0, "1.000.000 EUR"},
        {1000000.0, 2, "1.000.000,00 EUR"},
        {1234567890.125, 2, "1.234.567.890,12 EUR"},
        // Any decimals but 0 mean two.
        {1.2345, 1, "1,23 EUR"},
        {1.2345, 3, "1,23 EUR"},
        {1.2345, -1, "1,23 EUR"},
        // The minus sign before the grouped digits.
        {-5.0, 0, "-5 EUR"},
        {-1234.5, 0, "-1.234 EUR"},
        {-1234.5, 2, "-1.234,50 EUR"},
        {-1000000.0, 0, "-1.000.000 EUR"},
        {-2.675, 2, "-2,67 EUR"},
        // An amount that rounds to zero shows no sign.
        {-0.4, 0, "0 EUR"},
        {-0.5, 0, "0 EUR"},
        {-0.004, 2, "0,00 EUR"},
        {-0.005, 2, "-0,01 EUR"}, // -0.005 lies just beyond the tie in binary
    };
    for (const MoneyCase& c : cases)
        expect_money(c);
}

TEST(FmtMoney, HugeAmountsKeepEveryDigit)
{
    // 1e21 is printed in full, a leading 1 and seven groups of three, with no exponent form.
    const QString text = fmt_money(1e21, 2);
    EXPECT_EQ(text, QStringLiteral("1.000.000.000.000.000.000.000,00 EUR"));
    // DBL_MAX has 309 digits before the comma, so only its leading groups and the suffix are
    // checked.
    const QString largest = fmt_money(std::numeric_limits<double>::max(), 0);
    EXPECT_TRUE(largest.startsWith(QStringLiteral("179.769.313."))) << qPrintable(largest);
    EXPECT_TRUE(largest.endsWith(QStringLiteral(" EUR")));
}

class FmtMoneyWithSettings : public testing_support::DatabaseTest {};

TEST_F(FmtMoneyWithSettings, UsesTheCurrencyTextTrimmedAndBackToEurWhenEmpty)
{
    // Surrounding spaces are trimmed, so '  CHF  ' becomes the suffix CHF. The single-argument
    // call gives whole numbers, as -3.0 giving '-3 CHF' shows.
    settings_controller::set_currency(QStringLiteral("  CHF  "));
    EXPECT_EQ(fmt_money(1234.5, 2), QStringLiteral("1.234,50 CHF"));
    EXPECT_EQ(fmt_money(-3.0), QStringLiteral("-3 CHF"));

    // Tabs and newlines are trimmed as well, and a one-character symbol is used as given.
    settings_controller::set_currency(QStringLiteral("\t £ \n"));
    EXPECT_EQ(fmt_money(0.125, 2), QStringLiteral("0,12 £"));

    // A whitespace-only text and an empty QString both fall back to EUR.
    settings_controller::set_currency(QStringLiteral("   "));
    EXPECT_EQ(fmt_money(1000.0), QStringLiteral("1.000 EUR"));
    settings_controller::set_currency(QString());
    EXPECT_EQ(fmt_money(std::nullopt, 2), QStringLiteral("0,00 EUR"));
}

TEST_F(FmtMoneyWithSettings, IgnoresTheInterfaceLanguageAndLocale)
{
    // English interface locale: still German grouping and the decimal comma.
    const QLocale before;
    // The default locale is set to English (UK) and restored at the end. The checks in between use
    // EXPECT, which does not return early, so the restore always runs.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    settings_controller::set_currency(QStringLiteral("USD"));
    EXPECT_EQ(fmt_money(1234567.891, 2), QStringLiteral("1.234.567,89 USD"));
    EXPECT_EQ(fmt_money(-1234.5), QStringLiteral("-1.234 USD"));
    QLocale::setDefault(before);
}
