// E-mail against a real SMTP server: Debian's aiosmtpd on loopback (tests/data/smtp_peer.py),
// started per test with a certificate authority it makes itself, which the program trusts only
// through the test seam. Python's email parser reads what arrived.

#include "services/email_service.h"

#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/errors.h"
#include "support/fixtures.h"
#include "support/smtp_peer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

using i18n::_;

namespace {

// Serves as the login name, and as the sender address and display name when no sender settings are
// given.
const QString USER = QStringLiteral("dj@example.test");
const QString PASSWORD = QStringLiteral("geheim-Passwort-42");

using testing_support::SmtpPeer;

// Goes through the settings controller, the same path the program uses to store a setting.
void set(const char* key, const QString& value)
{
    settings_controller::set_setting(QString::fromLatin1(key), value);
}

/// The password as a row of an earlier version: the tests have no credential store.
void set_password_row(const QString& password)
{
    // Writes the password straight into the settings table. INSERT OR REPLACE lets a later call,
    // such as the wrong-password test, overwrite the row that serve() wrote.
    database::db_session([&](database::Session& s) {
        s.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('smtp_password', ?)"), {password});
    });
}

// Every TEST_F gets a fresh fixture, so each test starts its own peer and its own database state.
class EmailTest : public testing_support::DatabaseTest {
  protected:
    void TearDown() override
    {
        // The test seams are set back to an empty CA file and a timeout of 0 before the database
        // is torn down, so that no later test inherits this peer's trust or step limit.
        email_service::set_ca_file_for_tests({});
        email_service::set_timeout_for_tests(0);
        DatabaseTest::TearDown();
    }

    /// Starts the peer and points the settings at it (STARTTLS unless `use_tls` says "0").
    void serve(const QString& mode, const QStringList& options = {}, const QString& use_tls = QStringLiteral("1"))
    {
        // start() returns an empty string on success and a description of the problem otherwise.
        const QString problem = peer.start(mode, options);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        // The client then trusts only the authority that this peer generated, which lets the
        // untrusted-server cases fail verification.
        email_service::set_ca_file_for_tests(peer.ca_file());
        // 3000 is in the same unit as the 1000 used by the silent-server test, whose whole run
        // must stay under 5000 ms.
        email_service::set_timeout_for_tests(3000);
        set("smtp_host", QStringLiteral("127.0.0.1"));
        set("smtp_port", QString::number(peer.port));
        set("smtp_user", USER);
        set("smtp_use_tls", use_tls);
        // The password is written last, after the other settings point at the peer.
        set_password_row(PASSWORD);
    }

    QString write_attachment(const QString& name, const QByteArray& data)
    {
        // The file is written under the home directory, where the missing-attachment case also
        // looks.
        const QString path = QDir::home().filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // The QFile is closed when it goes out of scope on return, so all bytes are on disk before
        // send_email reads the path.
        return path;
    }

    // This peer is used through serve(). The untrusted-server test starts its own peer for each
    // case instead.
    SmtpPeer peer;
};

// Returns size random bytes plus the 10-byte tail, so the attachment size checked later is size +
// 10.
QByteArray random_bytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (char& b : data)
        b = char(QRandomGenerator::global()->bounded(256));
    // Dot-stuffing must turn these tail bytes into valid DATA and back again without changing
    // them, or the hash comparison fails.
    return data.append("\r\n.\r\n..\n."); // SMTP's end-of-data and dot lines inside the file
}

// toHex gives lowercase hex, which is the form compared with the digest the peer reports.
QString sha256_hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace

// --- Delivery ----------------------------------------------------------------------------------

TEST_F(EmailTest, StartTlsDeliversSubjectBodyAndAttachmentAsPythonReadsThem)
{
    serve(QStringLiteral("starttls"));
    set("smtp_from_name", QStringLiteral("DJ Jürgen „Bass“ Groß"));
    set("smtp_from_addr", QStringLiteral("booking@example.test"));
    // Umlauts, typographic quotes, an en dash, an emoji and 60 extra characters force a header
    // that must be encoded and folded across several encoded words and still read back exactly.
    const QString subject = QStringLiteral("Auftrittsvereinbarung – Sommerfest Köln, Größe XXL 🎵 ") +
                            QString(60, QLatin1Char('x')); // long enough to take several encoded words
    // The body contains a line holding only ".", and it mixes LF and CRLF endings. Both sides are
    // normalised to LF before they are compared.
    const QString body = QStringLiteral("Hallo Frau Müller,\n\nanbei die Vereinbarung.\n.\nGrüße\r\nJürgen");
    const QByteArray bytes = random_bytes(150000);
    // A non-ASCII filename checks that the attachment name reaches Python's parser unchanged.
    const QString path = write_attachment(QStringLiteral("Vertrag Müller – 2026.pdf"), bytes);

    // The fifth argument is the Cc address. The result is an ok flag paired with a user-facing
    // text.
    const auto [ok, text] = email_service::send_email(QStringLiteral("kunde@example.test"), subject, body, path,
                                                      QStringLiteral("kopie@example.test"));

    ASSERT_TRUE(ok) << text.toStdString();
    EXPECT_EQ(text, QStringLiteral("E-Mail erfolgreich versendet."));
    // message() is the peer's JSON view of the single message it received, as Python parsed it.
    const QJsonObject m = peer.message();
    EXPECT_EQ(m[u"subject"].toString(), subject);
    EXPECT_EQ(m[u"body"].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(m[u"body_charset"].toString(), QStringLiteral("utf-8"));
    EXPECT_EQ(m[u"content_type"].toString(), QStringLiteral("multipart/mixed"));
    EXPECT_EQ(m[u"from_display_name"].toString(), QStringLiteral("DJ Jürgen „Bass“ Groß"));
    EXPECT_EQ(m[u"from_addr"].toString(), QStringLiteral("booking@example.test"));
    EXPECT_TRUE(m[u"from_defects"].toArray().isEmpty());
    EXPECT_TRUE(m[u"defects"].toArray().isEmpty());
    EXPECT_EQ(m[u"to"].toString(), QStringLiteral("kunde@example.test"));
    EXPECT_EQ(m[u"cc"].toString(), QStringLiteral("kopie@example.test"));
    EXPECT_TRUE(m[u"date_valid"].toBool());
    EXPECT_TRUE(m[u"message_id"].toString().endsWith(QStringLiteral("@example.test>")));
    const QJsonArray attachments = m[u"attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    const QJsonObject a = attachments[0].toObject();
    EXPECT_EQ(a[u"filename"].toString(), QStringLiteral("Vertrag Müller – 2026.pdf"));
    // The attachment goes out as application/octet-stream even though its name ends in .pdf.
    EXPECT_EQ(a[u"content_type"].toString(), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(a[u"size"].toInt(), bytes.size());
    EXPECT_EQ(a[u"sha256"].toString(), sha256_hex(bytes));
    // The envelope: the sender address, both recipients; after a login made over TLS.
    EXPECT_EQ(m[u"mail_from"].toString(), QStringLiteral("booking@example.test"));
    // Both the To and the Cc address appear in the SMTP envelope, in that order, not only in the
    // headers.
    EXPECT_EQ(m[u"rcpt_tos"].toArray(),
              (QJsonArray{QStringLiteral("kunde@example.test"), QStringLiteral("kopie@example.test")}));
    EXPECT_TRUE(m[u"authenticated"].toBool());
    // The peer logs each login attempt with its outcome and whether TLS was active, so this check
    // proves the password only travelled encrypted.
    EXPECT_TRUE(peer.auth_log().contains(QStringLiteral("ok tls=True"))) << peer.auth_log().toStdString();
}

TEST_F(EmailTest, ImplicitTlsWithoutSenderSettingsSendsFromTheUserName)
{
    // With "implicit" mode and use_tls "0", the connection is TLS from the first byte rather than
    // upgraded by STARTTLS.
    serve(QStringLiteral("implicit"), {}, QStringLiteral("0"));

    // The three-argument form sends no attachment and no Cc.
    const auto [ok, text] = email_service::send_email(QStringLiteral("kunde@example.test"), QStringLiteral("Test"),
                                                      QStringLiteral("Nur Text"));

    ASSERT_TRUE(ok) << text.toStdString();
    const QJsonObject m = peer.message();
    EXPECT_EQ(m[u"from_display_name"].toString(), USER);
    EXPECT_EQ(m[u"from_addr"].toString(), USER);
    EXPECT_EQ(m[u"mail_from"].toString(), USER);
    EXPECT_EQ(m[u"rcpt_tos"].toArray(), QJsonArray{QStringLiteral("kunde@example.test")});
    // With no Cc given, the peer reports cc as null rather than as an empty string.
    EXPECT_TRUE(m[u"cc"].isNull());
    EXPECT_TRUE(m[u"attachments"].toArray().isEmpty());
    // Only the fields of the form, and the two that mail software expects.
    QStringList names;
    for (const auto& name : m[u"header_names"].toArray())
        names << name.toString();
    // The header names are compared in exact order, so adding any header, for example one naming
    // the mailer, makes this test fail.
    EXPECT_EQ(names, (QStringList{QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Subject"),
                                  QStringLiteral("Date"), QStringLiteral("Message-ID"), QStringLiteral("MIME-Version"),
                                  QStringLiteral("Content-Type")}));
}

// --- Failures against a server -----------------------------------------------------------------

TEST_F(EmailTest, WrongPasswordGivesTheAuthenticationTextWithoutThePassword)
{
    serve(QStringLiteral("starttls"));
    const QString wrong = QStringLiteral("falsches-Geheimnis-99");
    // Overwrites the correct password that serve() stored.
    set_password_row(wrong);

    const auto [ok, text] =
        email_service::send_email(QStringLiteral("kunde@example.test"), QStringLiteral("Test"), QStringLiteral("x"));

    EXPECT_FALSE(ok);
    // The text is the fixed authentication message. Its exact wording is checked here and its key
    // is used in the next test.
    EXPECT_EQ(text, QStringLiteral("Authentifizierung fehlgeschlagen. Bitte Benutzername/Passwort prüfen."));
    EXPECT_FALSE(text.contains(wrong));
    // "refused tls=True" shows the server rejected the login, and that the login was still made
    // over TLS.
    EXPECT_TRUE(peer.auth_log().contains(QStringLiteral("refused tls=True")));
    // After the refused login no message may reach the peer.
    EXPECT_FALSE(peer.received_any());
}

TEST_F(EmailTest, ServersThatCannotBeTrustedGetNoLoginAndNoMessage)
{
    // Each case differs only in how the peer is started and which TLS choice the client makes.
    struct Case {
        const char* name;
        const char* mode;
        QStringList options;
        const char* use_tls;
    };
    const Case cases[] = {
        {"no STARTTLS, login offered in the clear", "plain", {}, "1"},
        {"certificate of another authority",
         "starttls",
         {QStringLiteral("--cert-signer"), QStringLiteral("rogue")},
         "1"},
        {"certificate for another host",
         "starttls",
         {QStringLiteral("--cert-host"), QStringLiteral("mail.example.test")},
         "1"},
        {"implicit TLS, other authority", "implicit", {QStringLiteral("--cert-signer"), QStringLiteral("rogue")}, "0"},
        {"implicit TLS on a STARTTLS port", "starttls", {}, "0"},
    };
    // Each case creates its own SmtpPeer, destroyed at the end of the iteration, so no login log
    // or message carries over from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpPeer server;
        const QString problem = server.start(QString::fromLatin1(c.mode), c.options);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        email_service::set_ca_file_for_tests(server.ca_file());
        email_service::set_timeout_for_tests(3000);
        set("smtp_host", QStringLiteral("127.0.0.1"));
        set("smtp_port", QString::number(server.port));
        set("smtp_user", USER);
        set("smtp_use_tls", QString::fromLatin1(c.use_tls));
        set_password_row(PASSWORD);

        const auto [ok, text] = email_service::send_email(QStringLiteral("kunde@example.test"), QStringLiteral("Test"),
                                                          QStringLiteral("x"));

        EXPECT_FALSE(ok);
        EXPECT_FALSE(text.isEmpty());
        // The error must not be the authentication-failure text, because no login should have been
        // attempted at all.
        EXPECT_NE(text, _("mail_auth_failed"));
        EXPECT_FALSE(text.contains(PASSWORD));
        // An empty auth log means the client stopped before sending any credentials.
        EXPECT_EQ(server.auth_log(), QString()) << "a login was sent";
        EXPECT_FALSE(server.received_any());
    }
}

TEST_F(EmailTest, ServerWithoutLoginIsRefusedBeforeTheMessageGoesOut)
{
    // The "noauth" peer offers no login. The client refuses instead of sending without
    // authentication.
    serve(QStringLiteral("noauth"));

    const auto [ok, text] =
        email_service::send_email(QStringLiteral("kunde@example.test"), QStringLiteral("Test"), QStringLiteral("x"));

    EXPECT_FALSE(ok);
    EXPECT_TRUE(text.contains(QStringLiteral("keine Anmeldung"))) << text.toStdString();
    EXPECT_FALSE(peer.received_any());
}

TEST_F(EmailTest, ErrorGreetingNamesHostAndPort)
{
    // The peer answers the connection with an error greeting.
    serve(QStringLiteral("badgreeting"));

    const auto [ok, text] =
        email_service::send_email(QStringLiteral("kunde@example.test"), QStringLiteral("Test"), QStringLiteral("x"));

    EXPECT_FALSE(ok);
    // The text names exactly the host and port from the settings.
    EXPECT_EQ(text, QStringLiteral("Verbindung zu 127.0.0.1:%1 fehlgeschlagen.").arg(peer.port));
}

TEST_F(EmailTest, SilentServerFailsWithinTheStepLimit)
{
    serve(QStringLiteral("silent"));
    // Overrides the 3000 set by serve(), so that the total time stays well under the 5000 ms limit
    // checked below.
    email_service::set_timeout_for_tests(1000);
    QElapsedTimer clock;
    clock.start();

    const auto [ok, text] =
        email_service::send_email(QStringLiteral("kunde@example.test"), QStringLiteral("Test"), QStringLiteral("x"));

    EXPECT_FALSE(ok);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
}

// No peer is started, so no CA file is set and the timeout seam stays at 0. Port 1 is expected to
// refuse the connection.
TEST_F(EmailTest, ClosedPortGivesTheErrorsOwnText)
{
    set("smtp_host", QStringLiteral("127.0.0.1"));
    set("smtp_port", QStringLiteral("1"));
    set("smtp_user", USER);

    const auto [ok, text] =
        email_service::send_email(QStringLiteral("kunde@example.test"), QStringLiteral("Test"), QStringLiteral("x"));

    EXPECT_FALSE(ok);
    // The error text depends on the connection error, so only the host is checked.
    EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1"))) << text.toStdString();
}

// --- Refused before any connection --------------------------------------------------------------

TEST_F(EmailTest, RefusalsBeforeAnyConnection)
{
    // A running peer lets the final checks prove that none of these refusals opened a connection
    // or sent a login.
    serve(QStringLiteral("starttls"));
    const QString not_configured =
        QStringLiteral("SMTP nicht konfiguriert. Bitte in Einstellungen → E-Mail eintragen.");
    const QString to = QStringLiteral("kunde@example.test");
    const QString s = QStringLiteral("Betreff");
    const QString b = QStringLiteral("Text");
    // This path is never written, so the attachment is missing.
    const QString missing = QDir::home().filePath(QStringLiteral("gelöscht.pdf"));

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<std::pair<bool, QString>()> send;
        QString expected_start;
    };
    // All the line-break refusals share this prefix, which lists the fields that were checked.
    const QString line_break = QStringLiteral("Die E-Mail wurde nicht gesendet: Empfänger, Kopie, Betreff");
    // The cases run in order and their setups accumulate. The LF sender name stays set until the
    // next case clears it, and the cleared host stays empty until the last case restores it.
    const std::vector<Case> cases{
        {"subject with a line break", [] {},
         [&] { return email_service::send_email(to, s + QStringLiteral("\r\nBcc: x@y"), b); }, line_break},
        {"subject with a bare LF", [] {}, [&] { return email_service::send_email(to, QStringLiteral("a\nb"), b); },
         line_break},
        {"recipient with CR", [] {},
         [&] { return email_service::send_email(QStringLiteral("a@b\rRCPT TO:<c@d>"), s, b); }, line_break},
        {"copy with LF", [] {}, [&] { return email_service::send_email(to, s, b, {}, QStringLiteral("c@d\n")); },
         line_break},
        {"sender name with LF", [] { set("smtp_from_name", QStringLiteral("DJ\nBcc: x@y")); },
         [&] { return email_service::send_email(to, s, b); }, line_break},
        {"attachment path without file", [] { set("smtp_from_name", {}); },
         [&] { return email_service::send_email(to, s, b, missing); },
         QStringLiteral("Die E-Mail wurde nicht gesendet: Der Anhang wurde nicht gefunden: ") + missing},
        {"attachment path is a folder", [] {}, [&] { return email_service::send_email(to, s, b, QDir::homePath()); },
         QStringLiteral("Die E-Mail wurde nicht gesendet: Der Anhang wurde nicht gefunden")},
        {"empty host", [] { set("smtp_host", {}); }, [&] { return email_service::send_email(to, s, b); },
         not_configured},
        {"empty user",
         [&] {
             set("smtp_host", QStringLiteral("127.0.0.1"));
             set("smtp_user", {});
         },
         [&] { return email_service::send_email(to, s, b); }, not_configured},
    };
    // setup() changes settings before send() runs, so each case sees the settings left by the
    // cases before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        const auto [ok, text] = c.send();
        EXPECT_FALSE(ok);
        // Only the start of the text is compared, because the folder case and others may add
        // detail after the prefix.
        EXPECT_TRUE(text.startsWith(c.expected_start)) << text.toStdString();
    }
    // These are checked once after all cases: no refusal may have led to a login or a delivered
    // message.
    EXPECT_EQ(peer.auth_log(), QString());
    EXPECT_FALSE(peer.received_any());
}

TEST_F(EmailTest, PortThatIsNoWholeNumberIsAnError)
{
    set("smtp_host", QStringLiteral("127.0.0.1"));
    set("smtp_user", USER);
    // With smtp_port unset, the port defaults to 587.
    EXPECT_EQ(email_service::get_smtp_config().port, 587);
    set("smtp_port", QStringLiteral(" 2525 "));
    // Blanks around the number are ignored.
    EXPECT_EQ(email_service::get_smtp_config().port, 2525);
    set("smtp_port", QStringLiteral("25x"));
    // A port that is not a whole number throws ValueError rather than being reported as a failed
    // send, and send_email lets the exception through too.
    EXPECT_THROW(email_service::get_smtp_config(), platform::ValueError);
    EXPECT_THROW(email_service::send_email(QStringLiteral("a@b"), QStringLiteral("s"), QStringLiteral("b")),
                 platform::ValueError);
}

TEST_F(EmailTest, APortOutsideOneTo65535IsRefusedLikeOneThatIsNoWholeNumber)
{
    // Returns the ValueError's message, or "accepted" when the port was not refused.
    const auto refusal = [&](const QString& port) {
        set("smtp_port", port);
        try {
            email_service::get_smtp_config();
        } catch (const platform::ValueError& e) {
            return e.message();
        }
        return QStringLiteral("accepted");
    };
    // The refusal for a non-number is the template. Every out-of-range port must give the same
    // message with its own text in place of "25x".
    const QString no_number = refusal(QStringLiteral("25x"));
    ASSERT_TRUE(no_number.contains(QStringLiteral("25x"))) << no_number.toStdString();
    // 99999999999 does not fit in a 32-bit int, so overflow has to be refused the same way as 0,
    // -1 and 65536.
    for (const char* port : {"-1", "0", "65536", "99999999999"})
        EXPECT_EQ(refusal(QString::fromLatin1(port)), QString(no_number).replace(QStringLiteral("25x"), QString::fromLatin1(port)));
    // Both ends of the range are accepted as they stand.
    for (const char* port : {"1", "65535"}) {
        set("smtp_port", QString::fromLatin1(port));
        EXPECT_EQ(email_service::get_smtp_config().port, QString::fromLatin1(port).toInt());
    }
}

TEST_F(EmailTest, ConfigurationDefaultsAndTlsChoice)
{
    // With no settings stored, the host is empty, the port is 587 and STARTTLS is on.
    const auto defaults = email_service::get_smtp_config();
    EXPECT_EQ(defaults.host, QString());
    EXPECT_EQ(defaults.port, 587);
    EXPECT_TRUE(defaults.use_tls);
    set("smtp_use_tls", QStringLiteral("0"));
    set("smtp_from_name", QStringLiteral("DJ Max"));
    const auto changed = email_service::get_smtp_config();
    EXPECT_FALSE(changed.use_tls);
    EXPECT_EQ(changed.from_name, QStringLiteral("DJ Max"));
    set("smtp_use_tls", QStringLiteral("true")); // only "1" means STARTTLS
    EXPECT_FALSE(email_service::get_smtp_config().use_tls);
}

// --- Contract mail text ------------------------------------------------------------------------

TEST_F(EmailTest, ContractMailTextWithAndWithoutGigAndContact)
{
    models::Contact contact;
    contact.name = QStringLiteral("Frau Müller");
    models::Gig gig;
    gig.title = QStringLiteral("Sommerfest");
    // The gig holds the contact by value in an optional.
    gig.contact = std::optional<models::Contact>(contact);
    models::Contract with_contact;
    // with_contact keeps its own copy of the gig, so clearing gig.contact later still leaves the
    // English check below with a contact name.
    with_contact.gig = gig;

    // The second argument is the name signed under the greeting. The result is a subject and body
    // pair.
    auto [subject, body] = email_service::build_contract_email(with_contact, QStringLiteral("DJ Max"));
    EXPECT_EQ(subject, QStringLiteral("Auftrittsvereinbarung – Sommerfest"));
    EXPECT_EQ(body,
              QStringLiteral("Hallo Frau Müller,\n\nanbei erhalten Sie die Auftrittsvereinbarung für Sommerfest.\n\n"
                             "Bitte lesen Sie den Vertrag sorgfältig durch und senden Sie mir ein unterzeichnetes "
                             "Exemplar zurück.\n\nMit freundlichen Grüßen\nDJ Max"));

    gig.contact = std::optional<models::Contact>();
    models::Contract without_contact;
    without_contact.gig = gig;
    // Without a contact the greeting has no name, and without a sender name the body ends right
    // after the closing words with a newline.
    std::tie(subject, body) = email_service::build_contract_email(without_contact);
    EXPECT_TRUE(body.startsWith(QStringLiteral("Hallo,\n\n")));
    EXPECT_TRUE(body.endsWith(QStringLiteral("Grüßen\n")));

    // An empty contract has no gig title, so the subject and body fall back to the word for a
    // performance.
    std::tie(subject, body) = email_service::build_contract_email(models::Contract{});
    EXPECT_EQ(subject, QStringLiteral("Auftrittsvereinbarung – Auftritt"));
    EXPECT_TRUE(body.contains(QStringLiteral("für Auftritt.")));

    // After the language is switched, the same contract gives the English subject and greeting.
    i18n::save_lang(QStringLiteral("en"));
    std::tie(subject, body) = email_service::build_contract_email(with_contact, QStringLiteral("DJ Max"));
    EXPECT_EQ(subject, QStringLiteral("Performance agreement – Sommerfest"));
    EXPECT_TRUE(body.startsWith(QStringLiteral("Hello Frau Müller,\n\nplease find attached")));
    std::tie(subject, body) = email_service::build_contract_email(models::Contract{});
    EXPECT_EQ(subject, QStringLiteral("Performance agreement – performance"));
}
