/*
 * Reads the SMTP settings afresh for each send, builds a MIME message from them and the caller's
 * values, and rejects a header value with a line break or a given attachment path without a file
 * before any connection is opened. It then passes the built message to the SMTP client and maps
 * each failure kind to a translated (success, text) pair. Two function-local statics hold the CA
 * file and timeout overrides: the two setters write them and send_email reads them on every call,
 * so a value set before a send applies to that send. build_contract_email stands apart and only
 * derives a subject and body from a contract's gig and contact.
 */
#include "services/email_service.h"

#include "controllers/settings_controller.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/mime_message.h"
#include "platform/smtp_client.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace email_service {

using i18n::_;
using settings_controller::get_setting;

namespace {

// Wait in milliseconds for the connection and for each step, used whenever the timeout override is
// 0 or below.
constexpr int STEP_TIMEOUT_MS = 15000;

// Function-local static, created on first call and shared by set_ca_file_for_tests and send_email;
// its value goes to the connection unchanged on every send.
QString& ca_file_override()
{
    static QString path;
    return path;
}

// Function-local static shared the same way; send_email uses it only when it is above 0, so 0 or a
// negative value falls back to STEP_TIMEOUT_MS.
int& timeout_override()
{
    static int milliseconds = 0;
    return milliseconds;
}

// White space is trimmed before parsing, so " 587 " gives 587, while "0", "70000", "abc" or an
// empty text throw ValueError quoting the text as stored.
int port_number(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    ok = ok && port >= 1 && port <= 65535; // no other port can be dialled
    if (!ok)
        throw platform::ValueError(_("mail_port_invalid", {{"value", text}}));
    return port;
}

/// The attachment of a given path; no value when no file is there. Throws ValueError when the
/// file exists but cannot be read.
std::optional<platform::mime::Attachment> read_attachment(const QString& path)
{
    // isFile() is false both for a missing path and for a directory; both give no value, which
    // send_email reports as a missing attachment instead of throwing.
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    // Builds the error from the file device's state together with the errno captured when the open
    // or read failed.
    const auto unreadable = [&](int error) {
        return platform::ValueError(_("mail_attachment_unreadable",
                                      {{"path", path},
                                       {"error", i18n::reason_text(platform::reason_from_file_device(file, error))}}));
    };
    // errno is cleared before each call so that a value left over from earlier calls is not
    // reported as this failure's cause.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(errno);
    errno = 0;
    // readAll() does not report failure through its result, so the device's error state is checked
    // after it.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw unreadable(errno);
    // The attachment carries only the file name, without its directory, together with the bytes
    // read.
    return platform::mime::Attachment{info.fileName(), data};
}

} // namespace

// A stored port that is not a number from 1 to 65535 throws ValueError here, before any other
// setting is used.
SmtpConfig get_smtp_config()
{
    SmtpConfig config;
    config.host = get_setting(QStringLiteral("smtp_host"));
    config.port = port_number(get_setting(QStringLiteral("smtp_port"), QStringLiteral("587")));
    config.user = get_setting(QStringLiteral("smtp_user"));
    config.password = get_setting(settings_controller::SMTP_PASSWORD_KEY);
    config.from_name = get_setting(QStringLiteral("smtp_from_name"));
    config.from_addr = get_setting(QStringLiteral("smtp_from_addr"));
    // Only the exact text "1" selects STARTTLS; any other stored value, such as "true", selects
    // TLS from the first byte.
    config.use_tls = get_setting(QStringLiteral("smtp_use_tls"), QStringLiteral("1")) == QLatin1String("1");
    return config;
}

std::pair<bool, QString> send_email(const QString& to_addr, const QString& subject, const QString& body,
                                    const QString& attachment_path, const QString& cc)
{
    // A bad stored port throws from here and leaves send_email before any check or connection.
    const SmtpConfig config = get_smtp_config();
    if (config.host.isEmpty() || config.user.isEmpty())
        return {false, _("mail_smtp_not_configured")};

    platform::mime::Message message;
    // Fallback chain: with no from_addr the login name is the sender, and with no from_name the
    // display name is the sender address, so with both empty the login name fills both.
    message.from_addr = config.from_addr.isEmpty() ? config.user : config.from_addr;
    message.from_name = config.from_name.isEmpty() ? message.from_addr : config.from_name;
    message.to = to_addr;
    message.cc = cc;
    message.subject = subject;
    message.body = body;
    message.date = platform::clock::now_local();
    // Each header value, cc included, is checked before the attachment is read; the body is not a
    // header and is not checked.
    for (const QString* value : {&message.from_addr, &message.from_name, &message.to, &message.cc, &message.subject})
        if (platform::mime::breaks_header(*value))
            return {false, _("mail_header_break")};
    // An empty path means no attachment at all; a non-empty path with no file there ends the send
    // with a message rather than sending without it.
    if (!attachment_path.isEmpty()) {
        message.attachment = read_attachment(attachment_path);
        if (!message.attachment)
            return {false, _("mail_attachment_missing", {{"path", attachment_path}})};
    }

    platform::smtp::Connection connection;
    connection.host = config.host;
    connection.port = config.port;
    // use_tls true means STARTTLS after a plain greeting; false means TLS from the first byte.
    connection.security = config.use_tls ? platform::smtp::Security::StartTls : platform::smtp::Security::ImplicitTls;
    connection.user = config.user;
    connection.password = config.password;
    connection.ca_file = ca_file_override();
    connection.timeout_ms = timeout_override() > 0 ? timeout_override() : STEP_TIMEOUT_MS;

    // cc is added as one recipient exactly as given, so the envelope has at most two entries:
    // to_addr and cc.
    QStringList recipients{to_addr};
    if (!cc.isEmpty())
        recipients << cc;
    // The resolved sender address is also the envelope sender, so SenderRefused below names the
    // same address.
    const auto result =
        platform::smtp::send_message(connection, message.from_addr, recipients, platform::mime::build(message));
    // Connection-level failures put host and, where relevant, port into their text; the password
    // is never placed in any text.
    switch (result.failure) {
    case platform::smtp::Failure::None:
        return {true, _("mail_send_success")};
    case platform::smtp::Failure::LoginRefused:
        return {false, _("mail_auth_failed")};
    case platform::smtp::Failure::LoginUnavailable:
        return {false, _("mail_auth_unavailable")};
    case platform::smtp::Failure::NoLoginOffered:
        return {false, _("mail_no_login")};
    case platform::smtp::Failure::ErrorGreeting:
        return {false, _("mail_connect_failed", {{"host", config.host}, {"port", config.port}})};
    case platform::smtp::Failure::HostNotFound:
        return {false, _("mail_host_not_found", {{"host", config.host}})};
    case platform::smtp::Failure::LookupFailed:
        return {false, _("mail_lookup_failed", {{"host", config.host}})};
    case platform::smtp::Failure::ConnectionRefused:
        return {false, _("mail_connection_refused", {{"host", config.host}, {"port", config.port}})};
    case platform::smtp::Failure::NetworkUnreachable:
        return {false, _("mail_network_unreachable", {{"host", config.host}})};
    case platform::smtp::Failure::ConnectFailed: {
        // A system error number, when the client reports one, is turned into its reason text;
        // otherwise the client's own error text is shown.
        const QString reason = result.system_errno != 0
                                   ? i18n::reason_text(platform::reason_from_errno(result.system_errno))
                                   : result.error;
        return {false, _("mail_connect_error", {{"host", config.host}, {"port", config.port}, {"error", reason}})};
    }
    case platform::smtp::Failure::ConnectionClosed:
        return {false, _("mail_connection_closed", {{"host", config.host}, {"port", config.port}})};
    case platform::smtp::Failure::SenderRefused:
        return {false, _("mail_sender_refused", {{"name", message.from_addr}})};
    case platform::smtp::Failure::RecipientRefused:
        return {false, _("mail_recipient_refused", {{"name", result.recipient}})};
    case platform::smtp::Failure::MessageRefused:
        // 552: the server's storage for the message is exceeded, in practice its size limit.
        if (result.reply_code == 552)
            return {false, _("mail_message_too_large")};
        return {false, _("mail_message_refused", {{"error", result.error}})};
    case platform::smtp::Failure::TimedOut:
        return {false, _("mail_timeout", {{"host", config.host}, {"port", config.port}})};
    case platform::smtp::Failure::TlsFailed:
        return {false, _("mail_tls_failed", {{"host", config.host}})};
    // Other leaves the switch and gets the generic text below, which carries the client's error
    // text unchanged.
    case platform::smtp::Failure::Other:
        break;
    }
    // An unnamed failure in libcurl's words, which carry no password.
    return {false, _("mail_send_failed", {{"error", result.error}})};
}

std::pair<QString, QString> build_contract_email(const models::Contract& contract, const QString& profile_name)
{
    QString title = _("mail_performance");
    QString contact_name;
    if (contract.gig.is_loaded()) {
        const models::Gig& gig = contract.gig.get();
        title = gig.title;
        if (const auto& contact = gig.contact.get())
            contact_name = contact->name;
    }
    const QString subject = _("mail_contract_subject", {{"title", title}});
    // The space is part of the value, so where no contact name exists nothing, not even a stray
    // space, is inserted into the body.
    const QString greeting_name = contact_name.isEmpty() ? QString() : QLatin1Char(' ') + contact_name;
    const QString body =
        _("mail_contract_body", {{"name", greeting_name}, {"title", title}, {"profile", profile_name}});
    return {subject, body};
}

// Stored until changed; later sends in the same process keep using it.
void set_ca_file_for_tests(const QString& path)
{
    ca_file_override() = path;
}

// Stored until changed; 0 makes later sends use STEP_TIMEOUT_MS again.
void set_timeout_for_tests(int milliseconds)
{
    timeout_override() = milliseconds;
}

} // namespace email_service
