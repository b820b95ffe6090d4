/*
 * Tests the translation layer. The de and en vocabularies must cover the same keys with the same
 * {name} placeholders, and must match a reference copy for the texts the program depends on. _()
 * looks a key up in the current language, returns the key itself when it is unknown, and fills
 * placeholders in one pass. The current language comes from language.json in the data folder:
 * load_lang reads it and save_lang writes it. The date helpers follow the locale that
 * apply_default_locale sets. I18nTest runs config::init first so that DATA_DIR points at the data
 * folder.
 */
#include "config.h"
#include "i18n.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using i18n::_;

namespace {

// Collects the names inside {lower_case} braces, e.g. '{n} Kontakte' gives {n}. As a set, order
// and repeats do not matter when the two languages are compared.
std::set<QString> placeholders(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\{([a-z_]+)\\}"));
    std::set<QString> names;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

// Writes raw bytes, valid JSON or not, to the file that load_lang reads.
void write_language_file(const QByteArray& content)
{
    QFile file(config::DATA_DIR() + QStringLiteral("/language.json"));
    // An ASSERT in a void helper ends only this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class I18nTest : public ::testing::Test {
protected:
    void SetUp() override { config::init(); }
};

} // namespace

TEST(Vocabulary, EveryKeyInBothLanguagesWithTheSamePlaceholders)
{
    const QStringList keys = i18n::all_keys();
    // The exact count makes any added or removed key fail here until this number is changed along
    // with it.
    EXPECT_EQ(keys.size(), 1077);
    for (const QString& key : keys) {
        const QString de = i18n::raw_text(QStringLiteral("de"), key);
        const QString en = i18n::raw_text(QStringLiteral("en"), key);
        EXPECT_FALSE(de.isEmpty()) << qPrintable(key);
        EXPECT_FALSE(en.isEmpty()) << qPrintable(key);
        EXPECT_EQ(placeholders(de), placeholders(en)) << qPrintable(key);
    }
}

TEST(Vocabulary, TheTextsTheProgramReliesOnAreExact)
{
    // The test's own copy of the texts that the views, services and documents rely on.
    const QJsonArray expected =
        QJsonDocument::fromJson(testing_support::read_file(testing_support::test_data(QStringLiteral("vocabulary_expected.json"))))
            .array();
    // A floor of 201 entries catches a reference file that failed to load. An unparsable file
    // gives an empty array, and the loop would then pass without checking anything.
    ASSERT_GT(expected.size(), 200);
    for (const QJsonValue& entry : expected) {
        const QString key = entry[QStringLiteral("key")].toString();
        for (const QString& lang : {QStringLiteral("de"), QStringLiteral("en")}) {
            // An entry may give one language only; the other language is then not checked for that
            // key.
            if (entry.toObject().contains(lang)) {
                EXPECT_EQ(i18n::raw_text(lang, key), entry[lang].toString()) << qPrintable(key + QLatin1Char('/') + lang);
            }
        }
    }
}

TEST_F(I18nTest, LookupFallsBackToGermanThenToTheKey)
{
    EXPECT_EQ(i18n::current(), QStringLiteral("de"));
    EXPECT_EQ(_("con_count"), QStringLiteral("{n} Kontakte"));
    // {n} is replaced by the argument, so 3 gives '3 Kontakte'.
    EXPECT_EQ(_("con_count", {{"n", 3}}), QStringLiteral("3 Kontakte"));
    EXPECT_EQ(_("no_such_key"), QStringLiteral("no_such_key"));
    EXPECT_EQ(_("no_such_key", {{"n", 3}}), QStringLiteral("no_such_key"));
    // Arguments a text has no placeholder for are ignored; an unknown key comes back as is even
    // when arguments are given.
    EXPECT_EQ(_("common_save", {{"n", 3}}), _("common_save"));
    i18n::save_lang(QStringLiteral("en"));
    EXPECT_EQ(_("con_count", {{"n", 3}}), QStringLiteral("3 contacts"));
}

TEST_F(I18nTest, PlaceholdersAreFilledInOnePass)
{
    // A value holding braces is not filled again.
    EXPECT_EQ(_("con_count", {{"n", "{n}"}}), QStringLiteral("{n} Kontakte"));
    // A placeholder with no matching argument throws MissingPlaceholder instead of leaving the
    // braces in the text.
    EXPECT_THROW(_("con_count", {{"count", 3}}), i18n::MissingPlaceholder);

    // How each argument type is written. A double keeps at least one decimal and switches to
    // exponent form at 1e16 and below 1e-4, so 0.00001 gives '1e-05'. 0.1 + 0.2 shows its full
    // binary value. An integer stays plain, and an exception contributes its what() text.
    const struct {
        i18n::Arg value;
        const char* text;
    } cases[] = {{19.0, "19.0"}, {124.5, "124.5"}, {0.1 + 0.2, "0.30000000000000004"}, {1e16, "1e+16"},
                 {100000.0, "100000.0"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {-2.5, "-2.5"}, {qint64(42), "42"},
                 {QStringLiteral("Müller"), "Müller"}, {std::runtime_error("kaputt"), "kaputt"}};
    for (const auto& c : cases)
        EXPECT_EQ(_("con_count", {{"n", c.value}}), QString::fromUtf8(c.text) + QStringLiteral(" Kontakte")) << c.text;
}

TEST_F(I18nTest, TheLanguageFileDecidesTheLanguage)
{
    // Only an exact lowercase 'en' in an object's lang field switches to English. Other codes,
    // 'EN', empty input, an array, cut-off JSON and '{}' all leave German. The padded cases sit
    // either side of a size limit: 14 bytes of JSON plus 1 MiB of spaces is refused, while 14 plus
    // 1 MiB minus 14, exactly 1 MiB in all, is read.
    const struct {
        QByteArray content;
        const char* expected;
    } cases[] = {
        {R"({"lang": "en"})", "en"}, {R"({"lang": "fr"})", "de"}, {R"({"lang": "EN"})", "de"}, {"", "de"},
        // Valid JSON, but far beyond what the file ever holds: not read.
        {R"({"lang": "en"})" + QByteArray(1024 * 1024, ' '), "de"},
        {R"({"lang": "en"})" + QByteArray(1024 * 1024 - 14, ' '), "en"},
        {R"(["en"])", "de"},         {"{\"lang\": ", "de"},       {"{}", "de"},
    };
    for (const auto& c : cases) {
        // Each case starts from German, so a refused file shows 'de' rather than the previous
        // case's result.
        i18n::save_lang(QStringLiteral("de"));
        write_language_file(c.content);
        i18n::load_lang();
        EXPECT_EQ(i18n::current(), QString::fromUtf8(c.expected)) << c.content.constData();
    }
    // With no file at all, load_lang also chooses German.
    QFile::remove(config::DATA_DIR() + QStringLiteral("/language.json"));
    i18n::load_lang();
    EXPECT_EQ(i18n::current(), QStringLiteral("de"));
}

TEST_F(I18nTest, SavingWritesExactlyTheChoice)
{
    const QString path = config::DATA_DIR() + QStringLiteral("/language.json");
    // Only supported codes are saved: 'fr' leaves no file. 'en' then writes exactly these 14
    // bytes, with no trailing newline.
    i18n::save_lang(QStringLiteral("fr"));
    EXPECT_FALSE(QFile::exists(path));
    i18n::save_lang(QStringLiteral("en"));
    EXPECT_EQ(testing_support::read_file(path), QByteArray(R"({"lang": "en"})"));
    EXPECT_EQ(i18n::current(), QStringLiteral("en"));
}

TEST_F(I18nTest, AFailedWriteStillSwitchesThisRun)
{
    i18n::save_lang(QStringLiteral("de"));
    const QString path = config::DATA_DIR() + QStringLiteral("/language.json");
    // A folder where the file should be makes the write fail whoever runs the test.
    QFile::remove(path);
    // A folder made at the file's own path makes opening it for writing fail, even for a user with
    // full rights.
    ASSERT_TRUE(QDir().mkpath(path));
    // The language switches for this run even though nothing could be stored, as the English text
    // from _() confirms.
    i18n::save_lang(QStringLiteral("en"));
    EXPECT_EQ(i18n::current(), QStringLiteral("en"));
    EXPECT_EQ(_("con_count", {{"n", 2}}), QStringLiteral("2 contacts"));
}

TEST_F(I18nTest, DatesFollowTheDefaultLocale)
{
    // 5 March 2027 is a Friday. The weekday names and the long form follow the language, while the
    // numeric part stays dd.MM.yyyy in both languages.
    const QDate date(2027, 3, 5);
    i18n::save_lang(QStringLiteral("de"));
    i18n::apply_default_locale();
    EXPECT_EQ(i18n::format_date_wd(date), QStringLiteral("Fr., 05.03.2027"));
    EXPECT_EQ(i18n::format_date_wd(date, false), QStringLiteral("Freitag, 05.03.2027"));
    EXPECT_EQ(i18n::format_date_long(date), QStringLiteral("Freitag, 5. März 2027"));
    EXPECT_EQ(i18n::month_name(3), QStringLiteral("März"));
    i18n::save_lang(QStringLiteral("en"));
    i18n::apply_default_locale();
    EXPECT_EQ(i18n::format_date_wd(date), QStringLiteral("Fri, 05.03.2027"));
    EXPECT_EQ(i18n::format_date_wd(date, false), QStringLiteral("Friday, 05.03.2027"));
    EXPECT_EQ(i18n::format_date_long(date), QStringLiteral("Friday, 5 March 2027"));
    // Weekday 0 must give the same text as the vocabulary key cal_wd_0 in the current language.
    EXPECT_EQ(i18n::weekday_name(0), _("cal_wd_0"));
}
