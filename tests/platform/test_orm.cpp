/*
 * Checks the object-mapping helpers against the stored file format and checks the search
 * functions. A Loaded relation refuses to be read until a value is assigned. SqlTraits turn values
 * into their stored QVariant form and back, and turn loose field text into typed values or into a
 * ValueError that quotes the input. The search test registers the case-folding SQL functions on an
 * in-memory SQLite connection and runs two forms of the same search in one statement, which must
 * agree with each other and with the expected result.
 */
#include "platform/orm.h"

#include <QJsonArray>
#include <QJsonObject>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {
struct Child {
    qint64 id = 0;
};
struct Parent {
    orm::Loaded<std::vector<Child>> children{"Parent.children"};
};
} // namespace

TEST(Snapshot, AnUnloadedRelationThrowsWhenRead)
{
    Parent parent;
    EXPECT_FALSE(parent.children.is_loaded());
    EXPECT_THROW(parent.children.get(), platform::DetachedError);
    // Assigning a value is what marks the relation loaded; -> then reaches the vector.
    parent.children = std::vector<Child>{Child{7}};
    ASSERT_TRUE(parent.children.is_loaded());
    EXPECT_EQ(parent.children->front().id, 7);
}

TEST(StoredForms, MatchTheFileFormat)
{
    // Times are stored with six fractional digits, and date-times as text with a blank between
    // date and time.
    EXPECT_EQ(orm::SqlTraits<QTime>::to_db(QTime(20, 0)).toString(), QStringLiteral("20:00:00.000000"));
    EXPECT_EQ(orm::SqlTraits<QDate>::to_db(QDate(2027, 3, 5)).toString(), QStringLiteral("2027-03-05"));
    const QDateTime stamp(QDate(2026, 12, 15), QTime(8, 40, 55, 123), Qt::UTC);
    EXPECT_EQ(orm::SqlTraits<QDateTime>::to_db(stamp).toString(), QStringLiteral("2026-12-15 08:40:55.123000"));
    // The stamp holds 123 ms and is stored as .123000; reading .123456 gives the same stamp back,
    // so the last three digits are dropped on load.
    EXPECT_EQ(orm::SqlTraits<QDateTime>::from_db(QStringLiteral("2026-12-15 08:40:55.123456")), stamp);
    EXPECT_EQ(orm::SqlTraits<bool>::to_db(true).toLongLong(), 1);
    // An empty optional is stored as a null QVariant, that is SQL NULL.
    EXPECT_TRUE(orm::SqlTraits<std::optional<double>>::to_db(std::nullopt).isNull());
    const QJsonArray items{QJsonObject{{QStringLiteral("text"), QStringLiteral("Mixer")}, {QStringLiteral("checked"), true}}};
    const QVariant stored = orm::SqlTraits<QJsonValue>::to_db(items);
    EXPECT_EQ(orm::SqlTraits<QJsonValue>::from_db(stored), QJsonValue(items));
}

TEST(FieldValues, ConvertOrRaiseAReadableError)
{
    // Blanks around a number are accepted: " 42 " gives 42.
    EXPECT_EQ(orm::SqlTraits<qint64>::from_field(QVariant(QStringLiteral(" 42 "))), 42);
    EXPECT_EQ(orm::SqlTraits<double>::from_field(QVariant(QStringLiteral("1.5"))), 1.5);
    EXPECT_EQ(orm::SqlTraits<QDate>::from_field(QVariant(QStringLiteral("2027-01-31"))), QDate(2027, 1, 31));
    EXPECT_EQ(orm::SqlTraits<QTime>::from_field(QVariant(QStringLiteral("20:00"))), QTime(20, 0));
    EXPECT_FALSE(orm::SqlTraits<std::optional<QString>>::from_field(QVariant()).has_value());
    // A null QVariant gives no value, but a QVariant holding an empty QString gives an empty
    // string, so NULL and empty text stay apart.
    EXPECT_EQ(orm::SqlTraits<std::optional<QString>>::from_field(QVariant(QString())), QString());
    try {
        orm::SqlTraits<qint64>::from_field(QVariant(QStringLiteral("zwölf")));
        FAIL() << "no error";
    } catch (const platform::ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'zwölf' is not a valid whole number"));
    }
    // Only the ISO date form is read; the dotted day-month-year form throws.
    EXPECT_THROW(orm::SqlTraits<QDate>::from_field(QVariant(QStringLiteral("31.01.2027"))), platform::ValueError);
}

TEST(SearchFunctions, FindATextInOneOfTheFoldedTextsAsThePerTextSearchDoesAndNeverAcrossTwo)
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The statement below calls the functions registered here, and SQLite refuses to prepare a
    // call to a function it does not know.
    orm::register_fold_case(db);
    struct Case {
        std::optional<QString> title, venue, city;
        std::optional<QString> needle;
        bool found;
    };
    // In the ab/cd cases bc only spans the join of two texts, so found is false whether the middle
    // text is cd, null or empty. Straße is expected not to match strasse, an empty needle is found
    // and a null needle is not.
    const std::vector<Case> cases{
        {QStringLiteral("Sommerfest"), QStringLiteral("Kulturfabrik"), QStringLiteral("Hannover"),
         QStringLiteral("fest"), true},
        {QStringLiteral("Alte MÜHLE"), std::nullopt, std::nullopt, QStringLiteral("mühle"), true},
        {QStringLiteral("Gala"), QStringLiteral("ØSTERBRO"), QStringLiteral("Köln"), QStringLiteral("østerbro"), true},
        {QStringLiteral("Gala"), std::nullopt, QStringLiteral("DÜSSELDORF"), QStringLiteral("düssel"), true},
        {QStringLiteral("Gala"), std::nullopt, QStringLiteral("Köln"), QStringLiteral("köln"), true},
        // Never across two texts, whichever stands between them.
        {QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("ef"), QStringLiteral("bc"), false},
        {QStringLiteral("ab"), std::nullopt, QStringLiteral("cd"), QStringLiteral("bc"), false},
        {QStringLiteral("ab"), QString(), QStringLiteral("cd"), QStringLiteral("bc"), false},
        {QStringLiteral("ab"), QStringLiteral("cd"), std::nullopt, QStringLiteral("b"), true},
        {QStringLiteral("Straße"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("STRASSE").toLower(),
         false},
        {QStringLiteral("Gala"), QStringLiteral("x"), QStringLiteral("y"), QString(), true},
        {QStringLiteral("Gala"), QStringLiteral("x"), QStringLiteral("y"), std::nullopt, false},
    };
    // Column 0 searches one value built from the three folded texts; column 1 folds and searches
    // each text apart. Each case must give the same answer in both.
    SQLite::Statement both(db, "SELECT contains_bytes(?4, folded_texts(?1, ?2, ?3)),"
                               " contains_any(?4, fold_case(?1), fold_case(?2), fold_case(?3))");
    for (const Case& c : cases) {
        // reset lets the one prepared statement run again with new bindings.
        both.reset();
        const std::optional<QString>* values[] = {&c.title, &c.venue, &c.city, &c.needle};
        for (int i = 0; i < 4; ++i) {
            // An empty optional binds SQL NULL through bind with the index alone.
            if (*values[i])
                both.bind(i + 1, (*values[i])->toStdString());
            else
                both.bind(i + 1);
        }
        ASSERT_TRUE(both.executeStep());
        // Names the case in failure messages as title/needle, with NULL standing for a missing
        // needle.
        const QString name = c.title.value_or(QString()) + QLatin1Char('/') + c.needle.value_or(QStringLiteral("NULL"));
        EXPECT_EQ(both.getColumn(0).getInt(), int(c.found)) << qPrintable(name);
        EXPECT_EQ(both.getColumn(1).getInt(), int(c.found)) << qPrintable(name);
    }
}
