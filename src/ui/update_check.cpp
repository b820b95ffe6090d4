/*
 * Checks whether a newer version exists by fetching one version document over HTTPS and comparing
 * dotted version texts. fetch_latest does the whole exchange in the calling thread: it refuses
 * non-HTTPS addresses, verifies certificates, caps the answer's size and time, polls a cancel
 * function, then decodes UTF-8 and reads the member "version" from a JSON object. Failures are
 * only recorded as a Failure kind with host, limit or offset; failure_text later turns them into
 * translated text in the GUI thread. UpdateCheckThread runs fetch_latest on a worker and hands the
 * Result back through one queued signal. default_request builds the real request unless tests have
 * set an override under a mutex.
 */
#include "ui/update_check.h"

#include "config.h"
#include "i18n.h"
#include "platform/number_text.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

using i18n::_;

namespace ui::update_check {
namespace {

// Guards the test override, which tests set while a worker thread may be reading it in
// default_request.
QMutex override_mutex;
std::optional<TestOverride>& override_storage()
{
    static std::optional<TestOverride> value;
    return value;
}

// Empty counts as not digits, so an empty part such as the one in "1..2" makes the whole version
// {0}.
bool all_ascii_digits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The member "version" as text: strings as they are, numbers as written in their shortest form
// (2 → "2", 1.5 → "1.5"); anything else is no version.
QString version_text(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble()) {
        const QVariant v = value.toVariant();
        // Whole numbers come back as LongLong and are printed without a decimal point, so 2 gives
        // "2" and not "2.0".
        if (v.metaType().id() == QMetaType::LongLong)
            return QString::number(v.toLongLong());
        return platform::shortest_float_text(value.toDouble());
    }
    // A missing or non-text, non-number "version" gives an empty text; the check still succeeds,
    // and version_tuple ranks the empty text as {0}.
    return {};
}

Result failure(Failure kind, const QString& info = {}, const QString& where = {}, qint64 number = 0)
{
    Result result;
    result.failure = kind;
    result.info = info;
    result.where = where;
    result.number = number;
    return result;
}

QString download_page()
{
    // Windows gets its own download page; every other platform gets the other one.
    return config::current_platform() == config::Platform::Windows ? config::UPDATE_DOWNLOAD_WIN
                                                                    : config::UPDATE_DOWNLOAD_MAC;
}

} // namespace

std::vector<qulonglong> version_tuple(const QString& version)
{
    std::vector<qulonglong> parts;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        bool ok = false;
        // toULongLong alone also accepts signs and spaces, so the digit check runs too; "+1" or "
        // 1" makes the whole result {0}.
        const qulonglong number = part.toULongLong(&ok);
        if (!all_ascii_digits(part) || !ok)
            return {0};
        parts.push_back(number);
    }
    return parts;
}

// Example: "1.10" against "1.9" compares {1,10} with {1,9} and is newer, where a text comparison
// would say it is not.
bool is_newer(const QString& latest, const QString& current)
{
    // std::vector's lexicographic order is exactly the part-by-part comparison wanted.
    return version_tuple(latest) > version_tuple(current);
}

QString failure_text(const Result& result)
{
    switch (result.failure) {
    case Failure::None:
        // A success carries no failure text; the version itself is returned.
        return result.info;
    case Failure::NotHttps:
        return _("upd_err_https", {{"value", result.where}});
    case Failure::TooLarge:
        return _("upd_err_too_large", {{"host", result.where}, {"n", result.number}});
    case Failure::TimedOut:
        return _("upd_err_timeout", {{"host", result.where}, {"n", result.number}});
    case Failure::Cancelled:
        return _("upd_err_cancelled");
    case Failure::Network:
        return result.info;
    case Failure::NotUtf8:
        return _("upd_err_not_utf8");
    case Failure::NotJson:
        return _("upd_err_not_json", {{"error", result.info}, {"n", result.number}});
    case Failure::NotObject:
        return _("upd_err_not_object");
    }
    return result.info;
}

Request default_request()
{
    Request request;
    request.url = QUrl(config::UPDATE_VERSION_URL);
    // The lock is held only while the override is copied into the request.
    QMutexLocker lock(&override_mutex);
    if (const auto& o = override_storage()) {
        request.url = o->url;
        request.extra_ca = o->extra_ca;
        request.timeout_ms = o->timeout_ms;
    }
    return request;
}

void set_test_override(std::optional<TestOverride> override_request)
{
    QMutexLocker lock(&override_mutex);
    override_storage() = std::move(override_request);
}

Result fetch_latest(const Request& request, const std::function<bool()>& cancelled)
{
    if (request.url.scheme() != QLatin1String("https"))
        return failure(Failure::NotHttps, {}, request.url.toString());

    // The reply is declared after the manager, so it is destroyed first, while the manager that
    // made it still exists.
    QNetworkAccessManager manager;
    QNetworkRequest get(request.url);
    get.setHeader(QNetworkRequest::UserAgentHeader, QString(QStringLiteral("Tarvello/") + config::APP_VERSION));
    // A redirect may only lead to another HTTPS address.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!request.extra_ca.isEmpty())
        tls.addCaCertificates(request.extra_ca);
    get.setSslConfiguration(tls);

    std::unique_ptr<QNetworkReply> reply(manager.get(get));
    QByteArray body;
    bool too_large = false;
    bool timed_out = false;
    bool was_cancelled = false;

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > request.max_bytes) {
            too_large = true;
            reply->abort();
        }
    });
    // A declared length above the limit is refused as soon as the headers arrive, before any body
    // is read.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > request.max_bytes) {
            too_large = true;
            reply->abort();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    // The deadline covers the whole exchange, from connecting to the last byte.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    deadline.start(request.timeout_ms);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Polled every 50 ms, since a blocking loop cannot otherwise see a cancel request; so
        // cancellation takes effect within about that time.
        if (cancelled && cancelled()) {
            was_cancelled = true;
            reply->abort();
        }
    });
    poll.start(50);
    // A reply that is already finished would never emit finished again, and exec would wait until
    // the deadline.
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();
    poll.stop();

    // The limit is reported in KiB: 65536 bytes gives 64.
    const auto too_large_failure = [&] { return failure(Failure::TooLarge, {}, request.url.host(), request.max_bytes / 1024); };
    // The flags are checked before the reply's error, because each abort also sets a network error
    // that would hide the real reason.
    if (too_large)
        return too_large_failure();
    if (timed_out)
        return failure(Failure::TimedOut, {}, request.url.host(), request.timeout_ms / 1000);
    if (was_cancelled)
        return failure(Failure::Cancelled);
    if (reply->error() != QNetworkReply::NoError)
        return failure(Failure::Network, reply->errorString());
    // Reads data that arrived without a readyRead before the loop ended, then checks the limit
    // again.
    body += reply->readAll();
    if (body.size() > request.max_bytes)
        return too_large_failure();

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    // Stateless decoding reports a truncated multi-byte sequence at the end as an error instead of
    // holding it back.
    if (utf8.hasError())
        return failure(Failure::NotUtf8);
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        return failure(Failure::NotJson, parse_error.errorString(), {}, parse_error.offset);
    if (!document.isObject())
        return failure(Failure::NotObject);
    Result result;
    result.ok = true;
    result.info = version_text(document.object().value(QStringLiteral("version")));
    result.page = download_page();
    return result;
}

UpdateCheckThread::UpdateCheckThread(Request request, QObject* parent) : QThread(parent), _request(std::move(request))
{
    // Registered per construction; repeated registration of the same type is harmless.
    qRegisterMetaType<Result>(); // crosses into the GUI thread in a queued signal
}

UpdateCheckThread::~UpdateCheckThread()
{
    // Makes the polling in fetch_latest abort a running request, so wait returns within about 50
    // ms or when the network call ends.
    requestInterruption();
    wait();
}

void UpdateCheckThread::run()
{
    Result result;
    try {
        // The cancel function reads the thread's own interruption flag, which the destructor sets.
        result = fetch_latest(_request, [this] { return isInterruptionRequested(); });
    } catch (const std::exception& e) {
        // Any exception becomes a network failure, so checked is still emitted exactly once.
        result = failure(Failure::Network, QString::fromUtf8(e.what()));
    }
    Q_EMIT checked(result);
}

} // namespace ui::update_check
