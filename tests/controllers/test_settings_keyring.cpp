// The SMTP password against a real Secret Service: a private D-Bus session bus with
// gnome-keyring-daemon on it, both started here and stopped when the tests end. The bus has no
// service folders, so nothing else is ever started on demand.

#include "config.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "platform/credential_store.h"
#include "support/fixtures.h"
#include "support/python.h"
#include "support/secret_service.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace sc = settings_controller;
namespace store = platform::credential_store;

namespace {

using testing_support::SecretService;

/// One Secret Service for the whole process: libsecret keeps its first bus connection, so a
/// second bus within one process would not be seen.
SecretService* secret_service = nullptr;

class KeyringTest : public testing_support::DatabaseTest {
  protected:
    static void SetUpTestSuite()
    {
        secret_service = new SecretService;
        start_error = new QString(secret_service->start());
    }
    static void TearDownTestSuite()
    {
        delete secret_service;
        secret_service = nullptr;
        delete start_error;
        start_error = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(start_error->isEmpty()) << qPrintable(*start_error);
        DatabaseTest::SetUp();
        store::remove(config::APP_NAME, sc::SMTP_PASSWORD_KEY);
        database::db_session([](database::Session& s) { s.exec(QStringLiteral("DELETE FROM settings")); });
    }

    void TearDown() override
    {
        secret_service->resume();
        DatabaseTest::TearDown();
    }

    static void put_row(const QString& key, const QString& value)
    {
        database::db_session([&](database::Session& s) {
            s.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"), {key, value});
        });
    }

    static int password_rows()
    {
        return database::db_session([](database::Session& s) {
            return s.scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key = 'smtp_password'")).toInt();
        });
    }

    /// The files under HOME that hold `needle` in UTF-8.
    static QStringList files_containing(const QString& needle)
    {
        QStringList hits;
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (testing_support::read_file(path).contains(needle.toUtf8()))
                hits << path;
        }
        return hits;
    }

    static inline QString* start_error = nullptr;
};

} // namespace

TEST_F(KeyringTest, AnOldRowIsReadUntilTheNextWriteMovesThePasswordIntoTheStore)
{
    // A database of an earlier version still logs in with its row.
    put_row(sc::SMTP_PASSWORD_KEY, QStringLiteral("alt-geheim"));
    EXPECT_EQ(sc::get_setting(sc::SMTP_PASSWORD_KEY), QStringLiteral("alt-geheim"));

    // Saving the e-mail settings: the password exactly as typed goes to the store, the row goes.
    const QString typed = QStringLiteral("  Neu gehéim 9f2c ");
    sc::set_setting(sc::SMTP_PASSWORD_KEY, typed);
    EXPECT_EQ(password_rows(), 0);
    EXPECT_EQ(store::read(config::APP_NAME, sc::SMTP_PASSWORD_KEY), typed);
    EXPECT_EQ(sc::get_setting(sc::SMTP_PASSWORD_KEY), typed);

    // A backup copies the database: neither password is in it, nor anywhere else in the clear.
    database::close_all_connections();
    EXPECT_EQ(files_containing(QStringLiteral("alt-geheim")), QStringList());
    EXPECT_EQ(files_containing(typed), QStringList());
}

TEST_F(KeyringTest, TheStoreWinsOverALeftoverRow)
{
    sc::set_setting(sc::SMTP_PASSWORD_KEY, QStringLiteral("aus-dem-store"));
    put_row(sc::SMTP_PASSWORD_KEY, QStringLiteral("veraltet"));
    EXPECT_EQ(sc::get_setting(sc::SMTP_PASSWORD_KEY, QStringLiteral("dflt")), QStringLiteral("aus-dem-store"));

    // Other keys never touch the store.
    sc::set_setting(QStringLiteral("smtp_user"), QStringLiteral("dj@example.org"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_user")), QStringLiteral("dj@example.org"));
    EXPECT_EQ(store::read(config::APP_NAME, QStringLiteral("smtp_user")), std::nullopt);
}

TEST_F(KeyringTest, AnEmptyPasswordClearsTheStoreAndTheRow)
{
    sc::set_setting(sc::SMTP_PASSWORD_KEY, QStringLiteral("weg-damit"));
    put_row(sc::SMTP_PASSWORD_KEY, QStringLiteral("veraltet"));
    sc::set_setting(sc::SMTP_PASSWORD_KEY, QString());
    EXPECT_EQ(store::read(config::APP_NAME, sc::SMTP_PASSWORD_KEY), std::nullopt);
    EXPECT_EQ(password_rows(), 0);
    EXPECT_EQ(sc::get_setting(sc::SMTP_PASSWORD_KEY, QStringLiteral("dflt")), QStringLiteral("dflt"));
}

TEST_F(KeyringTest, AStoreThatDoesNotAnswerTimesOutAndNothingReportsSuccess)
{
    put_row(sc::SMTP_PASSWORD_KEY, QStringLiteral("alt-geheim"));
    secret_service->pause();

    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(store::write(config::APP_NAME, sc::SMTP_PASSWORD_KEY, QStringLiteral("neu"), 1500),
                 store::Unavailable);
    EXPECT_THROW(store::read(config::APP_NAME, sc::SMTP_PASSWORD_KEY, 500), store::Unavailable);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(password_rows(), 1);

    // Once the store answers again, the requests left behind end on their own and new ones work.
    secret_service->resume();
    sc::set_setting(sc::SMTP_PASSWORD_KEY, QStringLiteral("wieder-da"));
    EXPECT_EQ(sc::get_setting(sc::SMTP_PASSWORD_KEY), QStringLiteral("wieder-da"));
    EXPECT_EQ(password_rows(), 0);
}
