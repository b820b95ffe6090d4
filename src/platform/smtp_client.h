#pragma once

// Sends one finished message over SMTP with libcurl: STARTTLS that must succeed (never a plain
// fallback) or TLS from the first byte, the peer's certificate and host name verified, and a
// login that must happen. libcurl leaves the login out without a word when the server offers
// none; here that stops the session before the message goes out. Nothing is logged: libcurl's
// protocol trace would carry the credentials.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::smtp {

enum class Security {
    StartTls,    ///< plain connection upgraded with STARTTLS
    ImplicitTls, ///< TLS from the first byte (SMTPS)
};

struct Connection {
    QString host;
    int port = 587;
    Security security = Security::StartTls;
    QString user;
    QString password;
    /// A PEM file of the certificates to trust instead of the system's; empty: the system's.
    QString ca_file;
    /// The limit of the connection (TLS and login included) and of every wait for the server.
    int timeout_ms = 15000;
};

enum class Failure {
    None,
    LoginRefused,       ///< the server refused the user name or password
    LoginUnavailable,   ///< the server could not check the login now (a temporary failure, 4xx)
    NoLoginOffered,     ///< the server offered no login; nothing was sent
    ErrorGreeting,      ///< the server answered the connection with an error
    HostNotFound,       ///< the server's name does not exist
    LookupFailed,       ///< the server's name could not be looked up now (no network, no name server)
    ConnectionRefused,  ///< the server's machine refused a connection to the port
    NetworkUnreachable, ///< no network, or no route to the server's machine
    ConnectFailed,      ///< no connection for another reason; Result::system_errno says which
    ConnectionClosed,   ///< the server ended the connection before the session was done
    SenderRefused,      ///< the server refused the envelope sender
    RecipientRefused,   ///< the server refused a recipient; Result::recipient names it
    MessageRefused,     ///< the server refused the message itself; Result::reply_code and error say how
    TimedOut,           ///< the server did not answer within the limit
    TlsFailed,          ///< TLS could not be set up or the certificate was not accepted
    Other,              ///< anything else; Result::error says what
};

struct Result {
    Failure failure = Failure::None;
    QString error; ///< libcurl's description of the failure (never holds the password)
    int system_errno = 0; ///< the system's error number of a failed connection, when known
    QString recipient;    ///< the recipient the server refused
    int reply_code = 0;   ///< the server's reply code of a refused message
    bool ok() const { return failure == Failure::None; }
};

/// Delivers `message` (complete, with CRLF line ends) from `envelope_from` to every address of
/// `recipients` and ends the session. Never throws.
Result send_message(const Connection& connection, const QString& envelope_from, const QStringList& recipients,
                    const QByteArray& message);

} // namespace platform::smtp
