// The CSV dialect: quoting, numbers, dates, and the reader of the contact import.

#include "platform/csv.h"

#include "support/fixtures.h"

#include <QDir>

#include <stop_token>

// csv::field leaves a value bare unless it holds the separator ';', a double quote, a line feed or
// a carriage return; commas, blanks and tabs stay bare. A quoted field doubles each inner quote,
// so say "hi" is written as "say ""hi""".
TEST(CsvDialect, FieldsAreQuotedOnlyWhenNeeded)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QString(), QString()},
        {QStringLiteral("plain, with comma"), QStringLiteral("plain, with comma")},
        {QStringLiteral(" blanks "), QStringLiteral(" blanks ")},
        {QStringLiteral("a;b"), QStringLiteral("\"a;b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\"")},
        {QStringLiteral("cr\ronly"), QStringLiteral("\"cr\ronly\"")},
        {QStringLiteral("\t tab"), QStringLiteral("\t tab")},
    };
    for (const auto& [value, written] : cases)
        EXPECT_EQ(csv::field(value), written) << value.toStdString();
}

// csv::text puts an apostrophe before a value whose first character is =, +, -, @, tab or carriage
// return. A value that starts with + or - and reads as a phone number or a whole number keeps no
// apostrophe: it has at least one digit and otherwise only digits, spaces, parentheses, slashes
// and hyphens. So "-12" stays, "-12,50" and "+49 30 1234 ext" get one, and a value that already
// starts with an apostrophe gets no second one.
TEST(CsvDialect, TextThatASpreadsheetWouldRunGetsAnApostrophe)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QString(), QString()},
        {QStringLiteral("Club Süd"), QStringLiteral("Club Süd")},
        {QStringLiteral("=HYPERLINK(\"https://x.example\";\"Zahlungsdetails\")"),
         QStringLiteral("'=HYPERLINK(\"https://x.example\";\"Zahlungsdetails\")")},
        {QStringLiteral("=1+1"), QStringLiteral("'=1+1")},
        {QStringLiteral("+Zusatz"), QStringLiteral("'+Zusatz")},
        {QStringLiteral("-Bühne klein"), QStringLiteral("'-Bühne klein")},
        {QStringLiteral("@SUM(A1:A2)"), QStringLiteral("'@SUM(A1:A2)")},
        {QStringLiteral("\t=1"), QStringLiteral("'\t=1")},
        {QStringLiteral("\r=1"), QStringLiteral("'\r=1")},
        {QStringLiteral("-"), QStringLiteral("'-")},           // no digit: not a number
        {QStringLiteral("+()"), QStringLiteral("'+()")},
        {QStringLiteral("+49 30 1234-56"), QStringLiteral("+49 30 1234-56")}, // phone numbers stay
        {QStringLiteral("+49 (0)30 / 1234"), QStringLiteral("+49 (0)30 / 1234")},
        {QStringLiteral("-12"), QStringLiteral("-12")},
        {QStringLiteral("-12,50"), QStringLiteral("'-12,50")}, // a comma is no phone sign
        {QStringLiteral("+49 30 1234 ext"), QStringLiteral("'+49 30 1234 ext")},
        {QStringLiteral("a=b"), QStringLiteral("a=b")},         // only the first character counts
        {QStringLiteral(" =1"), QStringLiteral(" =1")},
        {QStringLiteral("'=1"), QStringLiteral("'=1")},
    };
    for (const auto& [value, written] : cases)
        EXPECT_EQ(csv::text(value), written) << value.toStdString();
}

// csv::encode joins fields with ';', ends each record with CRLF and puts the three-byte UTF-8 mark
// before everything.
TEST(CsvDialect, FileBytesHaveTheMarkAndCrLfAfterEveryRecord)
{
    // The second field is an empty string and the second record has no fields, so the expected
    // bytes hold a bare trailing ';' and an empty CRLF line.
    const QByteArray bytes = csv::encode({{QStringLiteral("Größe"), QString()}, {}, {QStringLiteral("x;y")}});
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F"
                                "e;\r\n\r\n\"x;y\"\r\n"));
    // With no records the output is only the mark.
    EXPECT_EQ(csv::encode({}), QByteArray("\xEF\xBB\xBF"));
}

// csv::number writes a decimal comma with no grouping. It rounds ties to even on the stored binary
// value: 0.125 gives 0,12 and 0.375 gives 0,38. A negative value that rounds to zero loses its
// sign, so -0.001 gives 0,00. A missing value gives empty text.
TEST(CsvDialect, NumbersHaveADecimalCommaAndRoundTiesToEven)
{
    const std::vector<std::tuple<std::optional<double>, int, QString>> cases{
        {std::nullopt, 2, QString()},           {12.5, 2, QStringLiteral("12,50")},
        {1000.0, 2, QStringLiteral("1000,00")}, {1234567.891, 2, QStringLiteral("1234567,89")},
        {-12.5, 2, QStringLiteral("-12,50")},   {-0.001, 2, QStringLiteral("0,00")},
        {-0.4, 0, QStringLiteral("0")},         {0.125, 2, QStringLiteral("0,12")},
        {0.375, 2, QStringLiteral("0,38")},     {2.675, 2, QStringLiteral("2,67")}, // 2.67499999... in binary
        {125.0, 1, QStringLiteral("125,0")},    {0.25, 1, QStringLiteral("0,2")},
        {-10.0, 1, QStringLiteral("-10,0")},
    };
    for (const auto& [value, decimals, text] : cases)
        EXPECT_EQ(csv::number(value, decimals), text) << (value ? *value : -999.0);
}

// csv::date writes dd.MM.yyyy with leading zeros. A missing date and an invalid QDate both give
// empty text.
TEST(CsvDialect, DatesAreDayMonthYear)
{
    EXPECT_EQ(csv::date(QDate(2025, 6, 4)), QStringLiteral("04.06.2025"));
    EXPECT_EQ(csv::date(std::nullopt), QString());
    EXPECT_EQ(csv::date(QDate()), QString());
}

// Each case is a name, the input text and the records csv::parse should return with ';' as
// separator. Lone CR, LF and CRLF all end a record, and a final line break adds no empty record.
TEST(CsvDialect, ReaderTable)
{
    using Records = std::vector<csv::Record>;
    const QChar semi(QLatin1Char(';'));
    // A quote inside a bare field is kept as a character. Text after a closing quote is appended
    // to the field. A quote that never closes takes the rest of the text, line breaks and
    // separators included.
    const std::vector<std::tuple<QString, QString, Records>> cases{
        {QStringLiteral("empty text"), QString(), {}},
        {QStringLiteral("line ends"),
         QStringLiteral("a;b\r\nc\nd;;\re"),
         {{QStringLiteral("a"), QStringLiteral("b")},
          {QStringLiteral("c")},
          {QStringLiteral("d"), QString(), QString()},
          {QStringLiteral("e")}}},
        {QStringLiteral("empty line"), QStringLiteral("a\n\nb\n"), {{QStringLiteral("a")}, {}, {QStringLiteral("b")}}},
        {QStringLiteral("quoted separator, quote and line break"),
         QStringLiteral("\"x;y\";\"say \"\"hi\"\"\";\"two\r\nlines\"\r\n"),
         {{QStringLiteral("x;y"), QStringLiteral("say \"hi\""), QStringLiteral("two\r\nlines")}}},
        {QStringLiteral("quote inside a bare field"),
         QStringLiteral("ab\"c;d"),
         {{QStringLiteral("ab\"c"), QStringLiteral("d")}}},
        {QStringLiteral("text after the closing quote"),
         QStringLiteral("\"ab\"cd;e"),
         {{QStringLiteral("abcd"), QStringLiteral("e")}}},
        {QStringLiteral("quote never closed"),
         QStringLiteral("a;\"b\nc;d"),
         {{QStringLiteral("a"), QStringLiteral("b\nc;d")}}},
        {QStringLiteral("empty quoted field"), QStringLiteral("\"\";x"), {{QString(), QStringLiteral("x")}}},
    };
    for (const auto& [name, text, records] : cases)
        EXPECT_EQ(csv::parse(text, semi), records) << name.toStdString();
    // The separator is a parameter, so a comma splits fields here.
    EXPECT_EQ(csv::parse(QStringLiteral("a,b\nc,d"), QLatin1Char(',')).size(), 2u);
    // The third argument caps how many records are returned: with 1, only "a" comes back.
    EXPECT_EQ(csv::parse(QStringLiteral("a\nb\nc"), semi, 1), (Records{{QStringLiteral("a")}}));
}

// A requested stop ends the reading within a record too, which may be the whole text: a header
// without a line break, a quote that never closes. What was read of it is dropped; the records
// completed before stay.
TEST(CsvDialect, AStopEndsTheReadingInsideALongRecord)
{
    std::stop_source stop;
    // The stop is requested before parsing starts, so every call below sees it at once.
    stop.request_stop();
    const QString long_record = QStringLiteral("Name;") + QString(100000, QLatin1Char('x'));
    // Both texts lack a closing line break, and the second also opens a quote that never closes,
    // so neither holds a completed record.
    for (const QString& text : {long_record, QStringLiteral("Name;\"") + long_record})
        EXPECT_TRUE(csv::parse(text, QLatin1Char(';'), 0, stop.get_token()).empty());
    // The record ended by "\n" before the long one survives the stop.
    EXPECT_EQ(csv::parse(QStringLiteral("a;b\n") + long_record, QLatin1Char(';'), 0, stop.get_token()),
              (std::vector<csv::Record>{{QStringLiteral("a"), QStringLiteral("b")}}));
}

TEST(CsvDialect, WrittenFileReadsBack)
{
    const std::vector<csv::Record> records{{QStringLiteral("a;b"), QStringLiteral("\"q\"")},
                                           {QStringLiteral("line\nbreak"), QString()}};
    // The file goes to the home directory, and the test reads it back as raw bytes.
    const QString path = QDir(QDir::homePath()).filePath(QStringLiteral("dialect.csv"));
    csv::write_file(path, records);
    const QByteArray raw = testing_support::read_file(path);
    ASSERT_TRUE(raw.startsWith("\xEF\xBB\xBF"));
    // Only the bytes after the three-byte mark are decoded and parsed. Quoted separators, doubled
    // quotes and an embedded line break must come back unchanged.
    EXPECT_EQ(csv::parse(QString::fromUtf8(raw.mid(3)), QLatin1Char(';')), records);
}
