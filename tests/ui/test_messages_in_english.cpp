// Messages of the lower layers in the user's language: with English switched on, each kind of
// failure is provoked once where it really happens, and its box or result reads English.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/errors.h"
#include "services/email_service.h"
#include "support/fixtures.h"
#include "support/smtp_peer.h"
#include "ui/gigs/gig_checklists.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/prompter.h"
#include "ui/startup.h"
#include "ui/widgets/file_opener.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <new>

namespace {

void set(const char* key, const QString& value)
{
    settings_controller::set_setting(QString::fromLatin1(key), value);
}

class MessagesInEnglish : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        i18n::save_lang(QStringLiteral("en"));
    }
    void TearDown() override
    {
        email_service::set_ca_file_for_tests({});
        email_service::set_timeout_for_tests(0);
        DatabaseTest::TearDown();
    }

    /// The text of the one critical box that `action` shows through guarded().
    QString guarded_box(const std::function<void()>& action)
    {
        const std::size_t before = prompter.calls_of(QStringLiteral("critical")).size();
        ui::guarded(nullptr, action);
        const auto boxes = prompter.calls_of(QStringLiteral("critical"));
        EXPECT_EQ(boxes.size(), before + 1);
        return boxes.empty() ? QString() : boxes.back().text;
    }

    ui::ScriptedPrompter prompter;
};

} // namespace

TEST_F(MessagesInEnglish, MemoryShortageAndUnknownFailuresInBoxes)
{
    EXPECT_EQ(guarded_box([] { throw std::bad_alloc(); }),
              QStringLiteral("Not enough memory for this step. Please close other programs and try again."));
    EXPECT_EQ(guarded_box([] { throw 42; }), QStringLiteral("Unknown error"));
    // An error filled into a message as {error} is worded the same way.
    EXPECT_EQ(i18n::_("set_logo_error", {{"error", std::bad_alloc()}}),
              i18n::_("set_logo_error", {{"error", i18n::_("common_out_of_memory")}}));
    EXPECT_FALSE(i18n::_("set_logo_error", {{"error", std::bad_alloc()}}).contains(QStringLiteral("bad_alloc")));
}

TEST_F(MessagesInEnglish, TheOpenerThatCannotStart)
{
    if (config::current_platform() != config::Platform::Linux)
        GTEST_SKIP() << "xdg-open is the Linux opener";
    QTemporaryDir empty;
    const QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    const QString text = guarded_box([] { ui::_open_file(QStringLiteral("/tmp/Setlist_Warm-up.pdf")); });
    qputenv("PATH", old_path);
    EXPECT_EQ(text, QStringLiteral("The file “/tmp/Setlist_Warm-up.pdf” could not be opened: “xdg-open” could "
                                   "not be started."));
}

TEST_F(MessagesInEnglish, AGigFolderThatCannotBeCreated)
{
    const qint64 profile = contact_controller::get_default_profile_id();
    const qint64 gig = gig_controller::create_gig(profile, {{QStringLiteral("title"), QStringLiteral("Club")},
                                                            {QStringLiteral("date"), QDate(2027, 1, 1)}})
                           .gig.id;
    // A file where the gigs' folder belongs.
    QDir().mkpath(config::ATTACHMENTS_DIR());
    QFile blocker(QDir(config::ATTACHMENTS_DIR()).filePath(QStringLiteral("gig_files")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString source = QDir::home().filePath(QStringLiteral("rider.pdf"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();

    ui::gigs::GigDetailPanel panel(profile);
    panel.load_gig(gig);
    prompter.open_files.push_back({source});
    QTest::mouseClick(panel.media()->add_button(), Qt::LeftButton);
    const auto boxes = prompter.calls_of(QStringLiteral("critical"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The folder “%1” for the gig’s files cannot be created.")
                                 .arg(QDir::toNativeSeparators(ui::gigs::gig_files_dir(gig))));
}

TEST_F(MessagesInEnglish, EmailRefusals)
{
    testing_support::SmtpPeer peer;
    const QString problem = peer.start(QStringLiteral("noauth"));
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    email_service::set_ca_file_for_tests(peer.ca_file());
    email_service::set_timeout_for_tests(3000);
    set("smtp_host", QStringLiteral("127.0.0.1"));
    set("smtp_port", QString::number(peer.port));
    set("smtp_user", QStringLiteral("dj@example.test"));
    set("smtp_use_tls", QStringLiteral("1"));
    const QString to = QStringLiteral("kunde@example.test");

    EXPECT_EQ(email_service::send_email(to, QStringLiteral("Test"), QStringLiteral("x")),
              (std::pair<bool, QString>{
                  false, QStringLiteral("The server offers no login. No email is sent without logging in; please "
                                        "check the server and port.")}));
    EXPECT_EQ(email_service::send_email(to, QStringLiteral("Two\nlines"), QStringLiteral("x")),
              (std::pair<bool, QString>{false, QStringLiteral("The email was not sent: recipient, copy, subject and "
                                                              "sender must not contain a line break.")}));
    const QString gone = QDir::home().filePath(QStringLiteral("gone.pdf"));
    EXPECT_EQ(email_service::send_email(to, QStringLiteral("Test"), QStringLiteral("x"), gone),
              (std::pair<bool, QString>{false, QStringLiteral("The email was not sent: the attachment was not "
                                                              "found: ") + gone}));
    EXPECT_FALSE(peer.received_any());

    set("smtp_port", QStringLiteral("58x"));
    try {
        email_service::send_email(to, QStringLiteral("Test"), QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const platform::ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The SMTP port “58x” is not a whole number."));
    }
}

TEST_F(MessagesInEnglish, ACounterBeyondItsBound)
{
    const qint64 profile = contact_controller::get_default_profile_id();
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("UPDATE profiles SET next_invoice_nr = 2147483648 WHERE id = ?"), {profile});
    });
    try {
        finance_controller::next_invoice_number(profile);
        ADD_FAILURE() << "no error";
    } catch (const platform::ValueError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The invoice counter 2147483648 is too large: set it in the profile to "
                                              "a number from 1 to 2147483647."));
    }
}

TEST(MessagesInEnglishAtStart, ADatabaseThatCannotBeOpened)
{
    ui::ScriptedPrompter prompter;
    ASSERT_TRUE(ui::init_data_folder());
    for (const auto& [path, content] : {std::pair{config::DB_PATH(), QByteArray("no database\n").repeated(300)},
                                        std::pair{QDir(config::DATA_DIR()).filePath(QStringLiteral("language.json")),
                                                  QByteArray(R"({"lang": "en"})")}}) {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(ui::start_shell(), nullptr);
    ASSERT_EQ(prompter.calls.size(), 1U);
    const QString prefix =
        QStringLiteral("The database %1 cannot be opened: ").arg(QDir::toNativeSeparators(config::DB_PATH()));
    EXPECT_TRUE(prompter.calls[0].text.startsWith(prefix)) << prompter.calls[0].text.toStdString();
    i18n::reset();
}
