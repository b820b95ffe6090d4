// The profile rules, the settings store and the currency cache on a real database file. These
// tests run without any credential store: the session bus address points nowhere, so the SMTP
// password cases show what happens on a system without a keyring.

#include "config.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "support/fixtures.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using models::Profile;
namespace sc = settings_controller;

namespace {

// Fixture over the shared database fixture. Its static helpers open their own db_session and use
// plain SQL, so tests can plant rows and read raw columns that the settings controller does not
// expose.
class SettingsTest : public testing_support::DatabaseTest {
  protected:
    // The order matters. The bus address is set before any credential store call in the case.
    // Connections close before the files are removed, so no open handle outlives the deletion. The
    // base fixture then builds the new database.
    void SetUp() override
    {
        // No session bus: the credential store cannot be reached (and no user keyring is touched).
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        // A fresh database file even when the cases share one process (a case breaks it).
        config::init();
        // This also drops any handle a previous case kept on the file that break_database filled
        // with junk.
        database::close_all_connections();
        // The empty suffix removes the main file. The -wal and -shm files are SQLite's write-ahead
        // log and shared-memory index, which could otherwise carry old pages into the next
        // database.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(config::DB_PATH() + suffix);
        // Runs only after the cleanup, so the base fixture starts from a missing database file.
        DatabaseTest::SetUp();
    }

    // Inserts one default profile with both counters and both coordinates set. Later cases compare
    // against these values, for example next_invoice_nr 7, next_offer_nr 3 and home_lat 50.94.
    static qint64 make_profile()
    {
        // db_session passes back what the lambda returns, so the new row's id becomes this
        // function's result.
        return database::db_session([](database::Session& s) {
            Profile p;
            p.name = QStringLiteral("DJ Nachtfalter");
            p.company = QStringLiteral("Nachtfalter Events");
            p.city = QStringLiteral("Köln");
            p.website = QStringLiteral("https://nachtfalter.example");
            p.logo_path = QStringLiteral("/data/logo.png");
            p.is_default = true;
            p.next_invoice_nr = 7;
            p.next_offer_nr = 3;
            p.home_lat = 50.94;
            p.home_lon = 6.96;
            // p.id is read only after the insert, and the later lookups by this id rely on it
            // naming the inserted row.
            s.insert(p);
            return p.id;
        });
    }

    /// The stored value of a profile column exactly as SQLite holds it (NULL stays null).
    static QVariant column(qint64 id, const QString& name)
    {
        // The column name is spliced in with arg because only values, not identifiers, can be
        // bound. The id is a bound parameter, and the QVariant result keeps NULL apart from the
        // empty text.
        return database::db_session([&](database::Session& s) {
            return s.scalar(QStringLiteral("SELECT %1 FROM profiles WHERE id = ?").arg(name), {id});
        });
    }

    // Counts rows instead of reading a value. This tells a missing key (0) from a stored empty
    // value (1), which get_setting cannot show when the default is also empty.
    static int setting_rows(const QString& key)
    {
        return database::db_session([&](database::Session& s) {
            return s.scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key = ?"), {key}).toInt();
        });
    }

    // Writes past set_setting, so a test can plant values that set_setting would route elsewhere
    // or refuse, such as a leftover smtp_password row. INSERT OR REPLACE keeps a single row per
    // key.
    static void put_row(const QString& key, const QString& value)
    {
        database::db_session([&](database::Session& s) {
            s.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"), {key, value});
        });
    }

    /// Replaces the database file by bytes that are no database at all.
    static void break_database()
    {
        // Closes connections and drops the log files before overwriting. Neither an open handle
        // nor a leftover -wal file can then bring back a working database.
        database::close_all_connections();
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(config::DB_PATH() + suffix);
        // Truncate plus 4096 'x' bytes leaves a file with no SQLite header, so the next query on
        // it throws. A failed ASSERT_TRUE here returns from this helper only, not from the calling
        // test.
        QFile file(config::DB_PATH());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
        file.close();
    }

    /// Every file under HOME whose bytes contain `needle` (plain, UTF-16 or base64).
    static QStringList files_containing(const QString& needle)
    {
        // Three searched forms: UTF-8, the raw UTF-16 code units in host order (a 20-character
        // secret gives 40 bytes), and base64 of the UTF-8. The '=' padding is left off because it
        // only appears at the end of an encoded block.
        const QList<QByteArray> forms{needle.toUtf8(),
                                      QByteArray(reinterpret_cast<const char*>(needle.utf16()), needle.size() * 2),
                                      needle.toUtf8().toBase64(QByteArray::OmitTrailingEquals)};
        QStringList hits;
        // Recurses through HOME. Hidden and system entries are included, since dot directories
        // would otherwise be skipped.
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray bytes = testing_support::read_file(path);
            // Breaks after the first matching form, so a file that holds the needle in several
            // encodings is listed once.
            for (const QByteArray& form : forms)
                if (bytes.contains(form)) {
                    hits << path;
                    break;
                }
        }
        return hits;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Profile

TEST_F(SettingsTest, GetProfileReturnsSoftDeletedRowsAndNoneForUnknownIds)
{
    // id + 100 is expected to name no row. The unknown id gives an empty optional rather than an
    // exception.
    const qint64 id = make_profile();
    EXPECT_FALSE(sc::get_profile(id + 100).has_value());
    // deleted_at is set in plain SQL, so the soft-deleted state is reached without any controller
    // delete call.
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("UPDATE profiles SET deleted_at = '2026-01-01 10:00:00.000000' WHERE id = ?"), {id});
    });
    // get_profile does not filter on deleted_at. The soft-deleted row still comes back, with
    // deleted_at filled.
    const auto profile = sc::get_profile(id);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->name, QStringLiteral("DJ Nachtfalter"));
    EXPECT_TRUE(profile->deleted_at.has_value());
}

TEST_F(SettingsTest, SaveProfileTrimsTextsClearsEmptyOnesAndKeepsTheRest)
{
    const qint64 id = make_profile();
    // Mixes trimmed texts, an empty QString, a null QVariant, an int and an unknown key.
    // save_profile returns the profile as stored after the save.
    const Profile saved =
        sc::save_profile(id, {
                                 {QStringLiteral("name"), QStringLiteral("  DJ Motte\t")},
                                 {QStringLiteral("company"), QString()}, // empty text: null
                                 {QStringLiteral("city"), QVariant()},   // none: null
                                 {QStringLiteral("address"), QStringLiteral("  Ring 1 \n 50667 Köln  ")},
                                 {QStringLiteral("phone"), QStringLiteral("   ")}, // blanks alone: the empty text
                                 {QStringLiteral("bank_iban"), QStringLiteral(" DE02 1203 0000 0000 2020 51 ")},
                                 {QStringLiteral("postal_code"), 50667}, // a number is taken as its text
                                 {QStringLiteral("invoice_prefix"), QStringLiteral(" R ")},
                                 {QStringLiteral("logo_path"), QStringLiteral("/elsewhere.png")},
                                 {QStringLiteral("is_default"), false},
                                 {QStringLiteral("unknown_key"), QStringLiteral("ignored")},
                             });

    // Only the ends are trimmed. "  DJ Motte\t" gives "DJ Motte", while the address keeps its
    // inner newline and blanks.
    EXPECT_EQ(saved.name, QStringLiteral("DJ Motte"));
    EXPECT_FALSE(saved.company.has_value());
    EXPECT_FALSE(saved.city.has_value());
    EXPECT_EQ(saved.address, QStringLiteral("Ring 1 \n 50667 Köln"));
    EXPECT_EQ(saved.bank_iban, QStringLiteral("DE02 1203 0000 0000 2020 51"));
    // The int 50667 comes back as the text "50667".
    EXPECT_EQ(saved.postal_code, QStringLiteral("50667"));
    EXPECT_EQ(saved.invoice_prefix, QStringLiteral("R"));
    // Absent keys, logo_path and is_default are untouched.
    EXPECT_EQ(saved.website, QStringLiteral("https://nachtfalter.example"));
    // offer_prefix keeps the value the row got at insert, since make_profile never set it.
    EXPECT_EQ(saved.offer_prefix, QStringLiteral("ANG"));
    // logo_path and is_default were in the map yet keep their inserted values, so save_profile
    // does not take them from this input.
    EXPECT_EQ(saved.logo_path, QStringLiteral("/data/logo.png"));
    EXPECT_EQ(saved.is_default, true);
    EXPECT_EQ(saved.next_invoice_nr, 7);
    EXPECT_EQ(saved.home_lat, 50.94);

    // In the table: null where cleared, the empty text (not null) for blanks alone.
    EXPECT_TRUE(column(id, QStringLiteral("company")).isNull());
    EXPECT_TRUE(column(id, QStringLiteral("city")).isNull());
    // The empty QString for company became NULL, but "   " for phone trims to '' and is stored as
    // the empty text. Emptiness is judged before trimming.
    const QVariant phone = column(id, QStringLiteral("phone"));
    EXPECT_FALSE(phone.isNull());
    EXPECT_EQ(phone.toString(), QString());
}

// Each case sends one value to both counters and puts its label in tax_id. A skipped counter
// therefore shows it does not block the other fields of the same call.
TEST_F(SettingsTest, SaveProfileTakesWholeNumberCountersAndSkipsOthersWithoutError)
{
    struct Case {
        const char* label;
        QVariant value;
        qint64 expected;
    };
    // The cases run in order on one profile, so a skipped value keeps whatever the previous case
    // stored. 21.9 is cut to 21, and every invalid entry after it leaves 21. Moving a case before
    // 21.9 would change its expected value.
    const Case cases[] = {
        {"decimal text", QStringLiteral("12"), 12},
        {"text with blanks", QStringLiteral("  15 "), 15},
        {"integer", 20, 20},
        {"64-bit integer", qint64(2147483647), 2147483647},
        {"fraction number cut off", 21.9, 21},
        {"not a number", QStringLiteral("zwölf"), 21},
        {"empty text", QString(), 21},
        {"blanks", QStringLiteral("   "), 21},
        {"decimal fraction text", QStringLiteral("3.5"), 21},
        {"none", QVariant(), 21},
        {"infinite", std::numeric_limits<double>::infinity(), 21},
        {"a list", QVariantList{1, 2}, 21},
    };
    const qint64 id = make_profile();
    for (const Case& c : cases) {
        const Profile saved = sc::save_profile(id, {{QStringLiteral("next_invoice_nr"), c.value},
                                                    {QStringLiteral("next_offer_nr"), c.value},
                                                    {QStringLiteral("tax_id"), QString::fromUtf8(c.label)}});
        EXPECT_EQ(saved.next_invoice_nr, c.expected) << c.label;
        EXPECT_EQ(saved.next_offer_nr, c.expected) << c.label;
        // The other fields of the same call are saved all the same.
        EXPECT_EQ(saved.tax_id, QString::fromUtf8(c.label)) << c.label;
    }
}

// The accepted range is 1 to 2147483647. The cases probe both sides of it, from zero and negatives
// up to 2147483648, the 64-bit maximum, an unsigned value and 1e19.
TEST_F(SettingsTest, SaveProfileRefusesCountersOutsideOneToTheLargestThatCanBeDrawn)
{
    const struct {
        const char* label;
        QVariant value;
    } cases[] = {
        {"zero", 0},
        {"negative", -5},
        {"one above the bound", qint64(2147483648)},
        {"a large 64-bit integer", qint64(1234567890123)},
        {"the 64-bit maximum", std::numeric_limits<qint64>::max()},
        {"an unsigned beyond 64 bits signed", std::numeric_limits<quint64>::max()},
        {"text beyond 64 bits", QStringLiteral("99999999999999999999")},
        {"negative text", QStringLiteral("-1")},
        {"a huge number", 1e19},
    };
    const qint64 id = make_profile();
    // Sets a known 7 and 8 first, so each refused call can be checked against them.
    sc::save_profile(id, {{QStringLiteral("next_invoice_nr"), 7}, {QStringLiteral("next_offer_nr"), 8}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* key : {"next_invoice_nr", "next_offer_nr"}) {
            // If save_profile returns, ADD_FAILURE records it and the loop goes on. An exception
            // other than ValueError escapes and ends the test.
            try {
                sc::save_profile(id, {{QString::fromUtf8(key), c.value}, {QStringLiteral("company"), QStringLiteral("Neu")}});
                ADD_FAILURE() << key << " was accepted";
            } catch (const platform::ValueError& e) {
                // The message of the refusal must name the refused key.
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(key))) << e.what();
            }
        }
        // Nothing of the refused call is saved.
        const Profile now = *sc::get_profile(id);
        EXPECT_EQ(now.next_invoice_nr, 7);
        EXPECT_EQ(now.next_offer_nr, 8);
        EXPECT_EQ(now.company, QStringLiteral("Nachtfalter Events"));
    }
}

TEST_F(SettingsTest, SaveProfileStoresCoordinatesAsGiven)
{
    const qint64 id = make_profile();
    Profile saved =
        sc::save_profile(id, {{QStringLiteral("home_lat"), 52.520008}, {QStringLiteral("home_lon"), QVariant()}});
    EXPECT_EQ(saved.home_lat, 52.520008);
    EXPECT_FALSE(saved.home_lon.has_value());
    EXPECT_TRUE(column(id, QStringLiteral("home_lon")).isNull());
}

TEST_F(SettingsTest, AFailedSaveChangesNothing)
{
    const qint64 id = make_profile();
    // The name may not be null: an empty name fails the whole save, as does a coordinate that
    // is no number; the company of the same call is not written.
    EXPECT_ANY_THROW(sc::save_profile(
        id, {{QStringLiteral("name"), QString()}, {QStringLiteral("company"), QStringLiteral("Neu")}}));
    // Unlike the counters, which skip text that is no number, a coordinate given as text that is
    // no number throws ValueError.
    EXPECT_THROW(sc::save_profile(id, {{QStringLiteral("home_lat"), QStringLiteral("Norden")},
                                       {QStringLiteral("company"), QStringLiteral("Neu")}}),
                 platform::ValueError);
    // Both refused calls must leave name, company and home_lat as make_profile wrote them.
    const auto profile = sc::get_profile(id);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->name, QStringLiteral("DJ Nachtfalter"));
    EXPECT_EQ(profile->company, QStringLiteral("Nachtfalter Events"));
    EXPECT_EQ(profile->home_lat, 50.94);
}

TEST_F(SettingsTest, SaveProfileOfAMissingProfileIsNotFound)
{
    make_profile();
    // 999 is expected to be no profile id here. A missing profile is reported as NotFoundError,
    // not as an empty result.
    EXPECT_THROW(sc::save_profile(999, {{QStringLiteral("company"), QStringLiteral("X")}}), platform::NotFoundError);
}

// ---------------------------------------------------------------------------------------------
// Settings store

TEST_F(SettingsTest, SetSettingUpdatesTheOneRowOfItsKey)
{
    // With no row, get_setting gives the default passed, or the empty text when none is given. The
    // count shows that reading creates no row.
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_port"), QStringLiteral("587")), QStringLiteral("587"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_host")), QString());
    EXPECT_EQ(setting_rows(QStringLiteral("smtp_port")), 0);

    sc::set_setting(QStringLiteral("smtp_port"), QStringLiteral("465"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_port"), QStringLiteral("587")), QStringLiteral("465"));
    // A second write replaces the first rather than adding a row, so the count stays 1.
    sc::set_setting(QStringLiteral("smtp_port"), QStringLiteral("2525"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_port"), QStringLiteral("587")), QStringLiteral("2525"));
    EXPECT_EQ(setting_rows(QStringLiteral("smtp_port")), 1);

    // Values are kept exactly; an empty value is a value, not a missing row.
    sc::set_setting(QStringLiteral("equipment_template"), QStringLiteral(" [\"Kabel\", \"Ständer\"] "));
    EXPECT_EQ(sc::get_setting(QStringLiteral("equipment_template"), QStringLiteral("[]")),
              QStringLiteral(" [\"Kabel\", \"Ständer\"] "));
    // An empty value is stored as a row, so the "fallback" default is not used on the next read.
    sc::set_setting(QStringLiteral("rclone_remote"), QString());
    EXPECT_EQ(sc::get_setting(QStringLiteral("rclone_remote"), QStringLiteral("fallback")), QString());
    EXPECT_EQ(setting_rows(QStringLiteral("rclone_remote")), 1);
}

TEST_F(SettingsTest, SettingsStorageErrorsPassOn)
{
    // After the file is replaced, the settings read, the settings write and the profile lookup all
    // throw. The exception type is not fixed here.
    break_database();
    EXPECT_ANY_THROW(sc::get_setting(QStringLiteral("smtp_port"), QStringLiteral("587")));
    EXPECT_ANY_THROW(sc::set_setting(QStringLiteral("smtp_port"), QStringLiteral("465")));
    EXPECT_ANY_THROW(sc::get_profile(1));
}

// ---------------------------------------------------------------------------------------------
// Currency

TEST_F(SettingsTest, LoadCurrencyFallsBackToEur)
{
    struct Case {
        const char* label;
        std::optional<QString> stored;
        QString expected;
    };
    const Case cases[] = {
        {"no row", std::nullopt, QStringLiteral("EUR")},
        {"empty", QString(), QStringLiteral("EUR")},
        {"blanks", QStringLiteral(" \t "), QStringLiteral("EUR")},
        {"trimmed", QStringLiteral("  CHF "), QStringLiteral("CHF")},
        {"free text", QStringLiteral("Fr."), QStringLiteral("Fr.")},
    };
    for (const Case& c : cases) {
        // "XXX" first puts a non-EUR value in the cache, and the DELETE then clears every row.
        // Each expected value must therefore come from load_currency reading the planted row
        // alone.
        sc::set_currency(QStringLiteral("XXX"));
        database::db_session([](database::Session& s) { s.exec(QStringLiteral("DELETE FROM settings")); });
        if (c.stored)
            put_row(QStringLiteral("currency"), *c.stored);
        // A missing, empty or blank row gives EUR. Other text is trimmed but not checked as a
        // currency code, so "Fr." is kept.
        sc::load_currency();
        EXPECT_EQ(sc::get_currency(), c.expected) << c.label;
    }
}

TEST_F(SettingsTest, SetCurrencyStoresTheTrimmedTextOrEur)
{
    sc::set_currency(QStringLiteral("  CHF  "));
    EXPECT_EQ(sc::get_currency(), QStringLiteral("CHF"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("currency")), QStringLiteral("CHF"));
    // Blank input stores "EUR" in both the cache and the row, not an empty row. It overwrites the
    // CHF row, leaving one row.
    sc::set_currency(QStringLiteral("   "));
    EXPECT_EQ(sc::get_currency(), QStringLiteral("EUR"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("currency")), QStringLiteral("EUR"));
    EXPECT_EQ(setting_rows(QStringLiteral("currency")), 1);
}

TEST_F(SettingsTest, CurrencyStorageErrorsAreSwallowed)
{
    sc::set_currency(QStringLiteral("CHF"));
    // The CHF written before the break is never read back. load_currency falls back to EUR instead
    // of throwing, and set_currency updates the cache even though its write cannot reach the
    // database.
    break_database();
    sc::load_currency();
    EXPECT_EQ(sc::get_currency(), QStringLiteral("EUR"));
    EXPECT_NO_THROW(sc::set_currency(QStringLiteral(" GBP ")));
    EXPECT_EQ(sc::get_currency(), QStringLiteral("GBP"));
}

// ---------------------------------------------------------------------------------------------
// SMTP password without a credential store

TEST_F(SettingsTest, WithoutACredentialStoreAnOldRowStillServes)
{
    // The plain row is returned byte for byte, blanks included. Reading the password needs no
    // credential store.
    put_row(QStringLiteral("smtp_password"), QStringLiteral(" alt-geheim "));
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_password")), QStringLiteral(" alt-geheim "));
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_user"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

TEST_F(SettingsTest, WithoutACredentialStoreThePasswordIsRefusedAndStoredNowhere)
{
    // A distinctive text, so the later file search cannot match unrelated content.
    const QString secret = QStringLiteral("Nie-im-Klartext-7f3a");
    try {
        // If this returns, FAIL() ends the test at once.
        sc::set_setting(QStringLiteral("smtp_password"), secret);
        FAIL() << "storing the password reported success";
    } catch (const sc::CredentialStoreError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Passwort"))) << e.what();
        EXPECT_FALSE(e.detail().isEmpty());
    }
    // The refused write left no row, so the default "none" comes back.
    EXPECT_EQ(setting_rows(QStringLiteral("smtp_password")), 0);
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_password"), QStringLiteral("none")), QStringLiteral("none"));

    // The error is a ValueError, which the views show as a plain message.
    EXPECT_THROW(sc::set_setting(QStringLiteral("smtp_password"), secret), platform::ValueError);

    database::close_all_connections(); // the write-ahead log folded in, too
    // The search over HOME now also covers the database file with its log folded in.
    EXPECT_EQ(files_containing(secret), QStringList());
}

TEST_F(SettingsTest, WithoutACredentialStoreOnAKdeDesktopNothingFallsBackToAFile)
{
    // On KDE the store is KWallet, the path where a plain-text fallback file would be written.
    // The desktop is detected once per process, so this holds when the case runs on its own.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // Both variables stay set for any case that runs after this one in the same process, since
    // nothing here resets them.
    qputenv("KDE_SESSION_VERSION", "4");
    const QString secret = QStringLiteral("Kein-Ersatz-8e1b");
    EXPECT_THROW(sc::set_setting(QStringLiteral("smtp_password"), secret), sc::CredentialStoreError);
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_password"), QStringLiteral("none")), QStringLiteral("none"));
    database::close_all_connections();
    EXPECT_EQ(files_containing(secret), QStringList());
}

TEST_F(SettingsTest, WithoutACredentialStoreAFailedWriteKeepsTheOldRow)
{
    // The old row is planted first to show that a failed store write neither removes it nor
    // replaces it.
    put_row(QStringLiteral("smtp_password"), QStringLiteral("alt-geheim"));
    EXPECT_THROW(sc::set_setting(QStringLiteral("smtp_password"), QStringLiteral("neu-geheim")),
                 sc::CredentialStoreError);
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_password")), QStringLiteral("alt-geheim"));
    database::close_all_connections();
    // The new secret must appear in no file, in plain UTF-8, UTF-16 or base64 form.
    EXPECT_EQ(files_containing(QStringLiteral("neu-geheim")), QStringList());
}

TEST_F(SettingsTest, ClearingThePasswordNeedsNoCredentialStore)
{
    put_row(QStringLiteral("smtp_password"), QStringLiteral("alt-geheim"));
    // Clearing deletes the row without reaching the store, so it succeeds even with the bus
    // unreachable.
    EXPECT_NO_THROW(sc::set_setting(QStringLiteral("smtp_password"), QString()));
    EXPECT_EQ(setting_rows(QStringLiteral("smtp_password")), 0);
    // With the row gone and no default passed, the read gives the empty text.
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_password")), QString());
}
