// The e-mail tab of the settings view against real peers: gnome-keyring on a private session
// bus takes the password, and the connection test goes to the loopback SMTP server.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/settings_controller.h"
#include "i18n.h"
#include "platform/credential_store.h"
#include "services/email_service.h"
#include "support/fixtures.h"
#include "support/secret_service.h"
#include "support/smtp_peer.h"
#include "ui/prompter.h"
#include "ui/settings/settings_view.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using i18n::_;
namespace sc = settings_controller;
using ui::settings::SettingsView;

namespace {

// The password typed into the view and expected back from the credential store; the second half of
// the case types a different one to get a refused login.
const QString PASSWORD = QStringLiteral("geheim-Passwort-42");

// Shared by every test of the suite: created once in SetUpTestSuite and deleted in
// TearDownTestSuite, so the service runs across all cases.
testing_support::SecretService* secret_service = nullptr;
QString* start_error = nullptr;

class SettingsKeyringTest : public testing_support::DatabaseTest {
protected:
    static void SetUpTestSuite()
    {
        secret_service = new testing_support::SecretService;
        // start() hands back an error text, empty on success; it is kept rather than asserted here
        // so that each test reports it from its own SetUp.
        start_error = new QString(secret_service->start());
    }
    static void TearDownTestSuite()
    {
        delete secret_service;
        delete start_error;
    }
    void SetUp() override
    {
        // Each test stops at once with the service's message when the service did not come up,
        // before any database work.
        ASSERT_TRUE(start_error->isEmpty()) << qPrintable(*start_error);
        DatabaseTest::SetUp();
        testing_support::empty_data();
        // Clears a password a previous case may have stored, so the later read proves this case
        // wrote it.
        platform::credential_store::remove(config::APP_NAME, sc::SMTP_PASSWORD_KEY);
    }
    void TearDown() override
    {
        // Puts both email_service test hooks back to an empty CA file and a timeout of 0 before
        // the database fixture is torn down.
        email_service::set_ca_file_for_tests({});
        email_service::set_timeout_for_tests(0);
        DatabaseTest::TearDown();
    }

    // Records the messages the view shows instead of opening boxes; the checks read kind, title
    // and text from its calls.
    ui::ScriptedPrompter prompter;
};

TEST_F(SettingsKeyringTest, TheEmailSaveFilesThePasswordAsTypedAndTheTestMailArrives)
{
    testing_support::SmtpPeer peer;
    // The loopback peer is started in STARTTLS mode; a non-empty result is the reason it could not
    // start.
    const QString problem = peer.start(QStringLiteral("starttls"));
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    // The client trusts the peer's own CA file and gives up after 5000 ms, so a hanging peer fails
    // the case instead of blocking it.
    email_service::set_ca_file_for_tests(peer.ca_file());
    email_service::set_timeout_for_tests(5000);

    SettingsView view(contact_controller::get_default_profile_id());
    // The host is typed with spaces around it; the stored setting checked below must come back
    // trimmed.
    view.findChild<QLineEdit*>(QStringLiteral("smtp_host"))->setText(QStringLiteral(" 127.0.0.1 "));
    view.findChild<QSpinBox*>(QStringLiteral("smtp_port"))->setValue(peer.port);
    view.findChild<QLineEdit*>(QStringLiteral("smtp_user"))->setText(QStringLiteral("dj@example.test"));
    view.findChild<QLineEdit*>(sc::SMTP_PASSWORD_KEY)->setText(PASSWORD);
    auto* test = view.findChild<QPushButton*>(QStringLiteral("set_test_connection"));
    // One click both saves the e-mail settings and runs the test: calls[0] is the save notice and
    // calls[1] the result box.
    QTest::mouseClick(test, Qt::LeftButton);

    // On a wrong count the last message's text is printed to show what went wrong.
    ASSERT_EQ(prompter.calls.size(), 2u) << prompter.calls.back().text.toStdString();
    EXPECT_EQ(prompter.calls[0].text, _("set_email_saved"));
    EXPECT_EQ(prompter.calls[1].kind, QStringLiteral("information"));
    EXPECT_EQ(prompter.calls[1].title, _("set_connection_test"));
    EXPECT_TRUE(prompter.calls[1].text.startsWith(QStringLiteral("✓  ")));
    EXPECT_EQ(platform::credential_store::read(config::APP_NAME, sc::SMTP_PASSWORD_KEY), PASSWORD);
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_host")), QStringLiteral("127.0.0.1"));
    // The first message the peer received, as a JSON object; its subject proves the test mail
    // arrived.
    const QJsonObject mail = peer.message(1);
    EXPECT_EQ(mail.value(QStringLiteral("subject")).toString(), QStringLiteral("Tarvello SMTP-Test"));
    // After the test the button is enabled again and has its normal label back.
    EXPECT_TRUE(test->isEnabled());
    EXPECT_EQ(test->text(), QStringLiteral("📨  ") + _("set_test_connection"));

    // A refused login: the failure box with the service's text, the button back.
    prompter.calls.clear();
    view.findChild<QLineEdit*>(sc::SMTP_PASSWORD_KEY)->setText(QStringLiteral("falsch"));
    QTest::mouseClick(test, Qt::LeftButton);
    ASSERT_EQ(prompter.calls.size(), 2u);
    EXPECT_EQ(prompter.calls[1].kind, QStringLiteral("critical"));
    EXPECT_EQ(prompter.calls[1].title, _("set_connection_test_failed"));
    // The failure text must not echo the typed password.
    EXPECT_FALSE(prompter.calls[1].text.contains(QStringLiteral("falsch")));
    EXPECT_TRUE(test->isEnabled());
}

} // namespace
