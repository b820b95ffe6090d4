#include "platform/orm.h"

#include <QJsonArray>
#include <QJsonObject>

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
    parent.children = std::vector<Child>{Child{7}};
    ASSERT_TRUE(parent.children.is_loaded());
    EXPECT_EQ(parent.children->front().id, 7);
}

TEST(StoredForms, MatchTheFileFormat)
{
    EXPECT_EQ(orm::SqlTraits<QTime>::to_db(QTime(20, 0)).toString(), QStringLiteral("20:00:00.000000"));
    EXPECT_EQ(orm::SqlTraits<QDate>::to_db(QDate(2027, 3, 5)).toString(), QStringLiteral("2027-03-05"));
    const QDateTime stamp(QDate(2026, 12, 15), QTime(8, 40, 55, 123), Qt::UTC);
    EXPECT_EQ(orm::SqlTraits<QDateTime>::to_db(stamp).toString(), QStringLiteral("2026-12-15 08:40:55.123000"));
    EXPECT_EQ(orm::SqlTraits<QDateTime>::from_db(QStringLiteral("2026-12-15 08:40:55.123456")), stamp);
    EXPECT_EQ(orm::SqlTraits<bool>::to_db(true).toLongLong(), 1);
    EXPECT_TRUE(orm::SqlTraits<std::optional<double>>::to_db(std::nullopt).isNull());
    const QJsonArray items{QJsonObject{{QStringLiteral("text"), QStringLiteral("Mixer")}, {QStringLiteral("checked"), true}}};
    const QVariant stored = orm::SqlTraits<QJsonValue>::to_db(items);
    EXPECT_EQ(orm::SqlTraits<QJsonValue>::from_db(stored), QJsonValue(items));
}

TEST(FieldValues, ConvertOrRaiseAReadableError)
{
    EXPECT_EQ(orm::SqlTraits<qint64>::from_field(QVariant(QStringLiteral(" 42 "))), 42);
    EXPECT_EQ(orm::SqlTraits<double>::from_field(QVariant(QStringLiteral("1.5"))), 1.5);
    EXPECT_EQ(orm::SqlTraits<QDate>::from_field(QVariant(QStringLiteral("2027-01-31"))), QDate(2027, 1, 31));
    EXPECT_EQ(orm::SqlTraits<QTime>::from_field(QVariant(QStringLiteral("20:00"))), QTime(20, 0));
    EXPECT_FALSE(orm::SqlTraits<std::optional<QString>>::from_field(QVariant()).has_value());
    EXPECT_EQ(orm::SqlTraits<std::optional<QString>>::from_field(QVariant(QString())), QString());
    try {
        orm::SqlTraits<qint64>::from_field(QVariant(QStringLiteral("zwölf")));
        FAIL() << "no error";
    } catch (const platform::ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'zwölf' is not a valid whole number"));
    }
    EXPECT_THROW(orm::SqlTraits<QDate>::from_field(QVariant(QStringLiteral("31.01.2027"))), platform::ValueError);
}
