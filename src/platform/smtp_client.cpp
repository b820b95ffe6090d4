#include "platform/smtp_client.h"

#include <curl/curl.h>

#include <QUrl>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace platform::smtp {

namespace {

void init_curl_once()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

/// Follows the server's replies as libcurl hands them to the header callback, one line at a
/// time. libcurl sends the message right after the capability reply when that reply offers no
/// login; the watcher stops the transfer at exactly that reply, so nothing goes out unlogged.
class ReplyWatch {
  public:
    ReplyWatch(Security security, int recipients)
        : _recipients(recipients), _tls_up(security == Security::ImplicitTls)
    {
    }

    /// Takes one reply line; false stops the transfer.
    bool take(const QByteArray& raw)
    {
        const QByteArray line = raw.trimmed();
        if (line.size() < 3)
            return true;
        const int code = line.left(3).toInt();
        const bool last_line = line.size() == 3 || line.at(3) != '-';
        const QByteArray text = line.mid(4).trimmed().toUpper();
        if (text == "AUTH" || text.startsWith("AUTH ") || text.startsWith("AUTH="))
            _auth_in_reply = true;
        if (!last_line)
            return true;

        const bool first_reply = _replies++ == 0;
        const bool auth_in_reply = std::exchange(_auth_in_reply, false);
        if (first_reply) {
            _error_greeting = code != 220;
            return true;
        }
        if (_logged_in)
            take_after_login(code, line);
        else if (code >= 400 && code < 500 && _login_offered)
            _login_unavailable = true; // the answer to AUTH: the server cannot check it now
        if (code == 220)
            _tls_up = true; // the answer to STARTTLS: the handshake follows
        else if (code == 235)
            _logged_in = true;
        else if (code == 535 || code == 534)
            _login_refused = true;
        else if (code == 250 && _tls_up && !_logged_in) {
            if (!auth_in_reply) {
                _no_login_offered = true;
                return false;
            }
            _login_offered = true;
        }
        return true;
    }

    bool error_greeting() const { return _error_greeting; }
    bool no_login_offered() const { return _no_login_offered; }
    bool login_refused() const { return _login_refused; }
    bool login_unavailable() const { return _login_unavailable; }
    bool sender_refused() const { return _sender_refused; }
    /// The index of the first recipient the server refused; -1 when it took them all.
    int refused_recipient() const { return _refused_recipient; }
    /// The server's refusal of the message (to DATA or to its end); code 0 when there was none.
    int message_refusal_code() const { return _message_refusal_code; }
    const QByteArray& message_refusal() const { return _message_refusal; }

  private:
    /// After the login come the reply to MAIL FROM, one reply to each recipient in the order
    /// they were given, the reply to DATA and the reply to the message's end.
    void take_after_login(int code, const QByteArray& line)
    {
        const int reply = _replies_after_login++;
        if (code < 400)
            return;
        if (reply == 0) {
            _sender_refused = true;
        } else if (reply <= _recipients) {
            if (_refused_recipient < 0)
                _refused_recipient = reply - 1;
        } else if (_message_refusal_code == 0) {
            _message_refusal_code = code;
            _message_refusal = line;
        }
    }

    int _replies = 0;
    int _replies_after_login = 0;
    int _recipients;
    int _refused_recipient = -1;
    bool _tls_up;
    bool _auth_in_reply = false;
    bool _logged_in = false;
    bool _login_offered = false;
    bool _login_refused = false;
    bool _login_unavailable = false;
    bool _sender_refused = false;
    int _message_refusal_code = 0;
    QByteArray _message_refusal;
    bool _error_greeting = false;
    bool _no_login_offered = false;
};

size_t on_reply_line(char* data, size_t size, size_t count, void* watch)
{
    const size_t length = size * count;
    const QByteArray lines(data, qsizetype(length));
    for (const QByteArray& line : lines.split('\n'))
        if (!static_cast<ReplyWatch*>(watch)->take(line))
            return 0; // any other count than `length` ends the transfer
    return length;
}

struct Upload {
    const QByteArray* data;
    qsizetype offset = 0;
};

size_t on_read(char* buffer, size_t size, size_t count, void* upload_ptr)
{
    auto* upload = static_cast<Upload*>(upload_ptr);
    const qsizetype left = upload->data->size() - upload->offset;
    const qsizetype n = std::min<qsizetype>(left, qsizetype(size * count));
    std::memcpy(buffer, upload->data->constData() + upload->offset, size_t(n));
    upload->offset += n;
    return size_t(n);
}

QByteArray angle_address(const QString& address)
{
    return QByteArray("<") + address.toUtf8() + '>';
}

/// The server's URL, built by libcurl's own parser so that a host text cannot add a path, a
/// user or another port; no value (with the reason) when the parser refuses a part.
std::unique_ptr<CURLU, UrlDeleter> make_url(const Connection& connection, QString& error)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    QString host = connection.host;
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 address
    const char* scheme = connection.security == Security::ImplicitTls ? "smtps" : "smtp";
    for (const auto& [part, value] :
         {std::pair{CURLUPART_SCHEME, QByteArray(scheme)}, std::pair{CURLUPART_HOST, host.toUtf8()},
          std::pair{CURLUPART_PORT, QByteArray::number(connection.port)}}) {
        const CURLUcode code = curl_url_set(url.get(), part, value.constData(), 0);
        if (code != CURLUE_OK) {
            error = QString::fromUtf8(curl_url_strerror(code));
            return nullptr;
        }
    }
    return url;
}

/// The failure a libcurl result code stands for; Other for those without a name of their own.
Failure failure_of(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return Failure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return Failure::ConnectFailed;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return Failure::ConnectionClosed;
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Failure::TlsFailed;
    case CURLE_LOGIN_DENIED:
        return Failure::LoginRefused;
    default:
        return Failure::Other;
    }
}

Result failed(Failure failure, QString error = {})
{
    Result result;
    result.failure = failure;
    result.error = std::move(error);
    return result;
}

/// A failed connection by the system's reason: a refusal by the server's machine, a network
/// that does not reach it, a wait that ran out, or another cause (also when none is known).
Failure connect_failure(int system_errno)
{
    switch (system_errno) {
    case ECONNREFUSED:
        return Failure::ConnectionRefused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EADDRNOTAVAIL: // no address of the needed kind: loopback down, or no network at all
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
        return Failure::NetworkUnreachable;
    case ETIMEDOUT:
        return Failure::TimedOut;
#if defined(_WIN32) // the socket errors of Windows
    case WSAECONNREFUSED:
        return Failure::ConnectionRefused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEADDRNOTAVAIL:
    case WSAEHOSTDOWN:
        return Failure::NetworkUnreachable;
    case WSAETIMEDOUT:
        return Failure::TimedOut;
#endif
    default:
        return Failure::ConnectFailed;
    }
}

/// Why the server's name could not be resolved: a name that does not exist, or a lookup that
/// could not be made now (no network, a name server that does not answer). libcurl keeps the
/// resolver's answer to itself, so the name is asked once more.
Failure lookup_failure(const QString& host)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(QUrl::toAce(host).constData(), nullptr, &hints, &found);
    if (found)
        ::freeaddrinfo(found);
#if defined(_WIN32)
    return code == WSATRY_AGAIN ? Failure::LookupFailed : Failure::HostNotFound;
#else
    return code == EAI_AGAIN ? Failure::LookupFailed : Failure::HostNotFound;
#endif
}

} // namespace

Result send_message(const Connection& connection, const QString& envelope_from, const QStringList& recipients,
                    const QByteArray& message)
{
    init_curl_once();
    Result result;
    QString url_error;
    auto url = make_url(connection, url_error);
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!url || !curl)
        return failed(Failure::Other, url ? QStringLiteral("libcurl could not be initialised") : url_error);

    std::unique_ptr<curl_slist, ListDeleter> rcpt;
    for (const QString& recipient : recipients)
        rcpt.reset(curl_slist_append(rcpt.release(), angle_address(recipient).constData()));

    const QByteArray user = connection.user.toUtf8();
    const QByteArray password = connection.password.toUtf8();
    const QByteArray from = angle_address(envelope_from);
    const QByteArray ca_file = connection.ca_file.toLocal8Bit();
    const long timeout_s = std::max(1L, long((connection.timeout_ms + 999) / 1000));
    ReplyWatch watch(connection.security, int(recipients.size()));
    Upload upload{&message};
    char error_buffer[CURL_ERROR_SIZE] = {};

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_CURLU, url.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    // TLS is required in both forms: ALL makes a missing or failed STARTTLS an error.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.constData());
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &on_read);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_reply_line);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &watch);
    // The connection phase (TLS and login included), every reply, and a stalled upload.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connection.timeout_ms));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout_s);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeout_s);

    const CURLcode code = curl_easy_perform(h);
    if (watch.error_greeting())
        return failed(Failure::ErrorGreeting);
    if (watch.no_login_offered())
        return failed(Failure::NoLoginOffered);
    if (code == CURLE_OK)
        return result;
    if (watch.login_unavailable())
        return failed(Failure::LoginUnavailable);
    if (watch.login_refused())
        return failed(Failure::LoginRefused);
    if (watch.sender_refused())
        return failed(Failure::SenderRefused);
    const QString detail = QString::fromUtf8(error_buffer).trimmed();
    result.error = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
    if (watch.refused_recipient() >= 0) {
        result.failure = Failure::RecipientRefused;
        result.recipient = recipients.at(watch.refused_recipient());
        return result;
    }
    if (watch.message_refusal_code() != 0) {
        result.failure = Failure::MessageRefused;
        result.reply_code = watch.message_refusal_code();
        result.error = QString::fromUtf8(watch.message_refusal());
        return result;
    }
    result.failure = failure_of(code);
    if (result.failure == Failure::HostNotFound)
        result.failure = lookup_failure(connection.host);
    if (result.failure == Failure::ConnectFailed) {
        long os_errno = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
        result.system_errno = int(os_errno);
        result.failure = connect_failure(result.system_errno);
    }
    return result;
}

} // namespace platform::smtp
