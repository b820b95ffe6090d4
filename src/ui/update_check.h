#pragma once

// The update check: one HTTPS request for the maker's version document, run on a worker thread.
// The answer is only read (size-limited, parsed as JSON); nothing is downloaded or run.

#include <QList>
#include <QMetaType>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace ui::update_check {

/// The parts of a version text split at "." when every part is a whole number; {0} otherwise
/// (so "1.1.0-beta" and "" are the lowest version).
std::vector<qulonglong> version_tuple(const QString& version);

/// True when `latest` is a higher version than `current`, comparing the tuples part by part from
/// the left; of two where one is a prefix of the other the shorter is lower (1.0 < 1.0.0).
bool is_newer(const QString& latest, const QString& current);

struct Request {
    QUrl url;
    int timeout_ms = 10000;         ///< the whole exchange, connect to last byte
    qint64 max_bytes = 64 * 1024;   ///< a longer answer is refused
    QList<QSslCertificate> extra_ca; ///< trusted besides the system's certificate authorities
};

/// Why a check failed. The worker thread only records it; the text is made in the GUI thread,
/// in the active language (failure_text).
enum class Failure {
    None,
    NotHttps,  ///< `where`: the address
    TooLarge,  ///< `where`: the host, `number`: the limit in KiB
    TimedOut,  ///< `where`: the host, `number`: the limit in seconds
    Cancelled,
    Network,   ///< `info`: the system's own text
    NotUtf8,
    NotJson,   ///< `info`: the parser's message, `number`: the offset
    NotObject,
};

struct Result {
    bool ok = false;
    QString info; ///< the latest version (trimmed) on success; the system's or parser's text on failure
    QString page; ///< the download page on success
    Failure failure = Failure::None;
    QString where;
    qint64 number = 0;
};

/// The readable message of a failed check in the active language. GUI thread.
QString failure_text(const Result& result);

/// The request the program sends: the maker's version address, 10 s, 64 KiB.
Request default_request();

/// Runs the check in the calling thread (it spins its own event loop): an HTTPS GET with the
/// user agent "Tarvello/<version>", certificates verified, then the answer decoded as UTF-8 and
/// parsed as a JSON object whose member "version" is the latest version. Every failure gives
/// ok = false with a readable message. `cancelled` is polled; when it answers true the request
/// is aborted.
Result fetch_latest(const Request& request, const std::function<bool()>& cancelled = {});

/// Tests only: replaces the address and adds trusted certificate authorities (and a shorter time
/// limit) for the requests the top bar starts from now on. nullopt restores the real request.
struct TestOverride {
    QUrl url;
    QList<QSslCertificate> extra_ca;
    int timeout_ms = 10000;
};
void set_test_override(std::optional<TestOverride> override_request);

/// The worker thread of one check; emits `checked` once from the worker thread, so a receiver in
/// the GUI thread gets it queued. Destroying it aborts a running request and waits for the thread.
class UpdateCheckThread : public QThread {
    Q_OBJECT
public:
    explicit UpdateCheckThread(Request request, QObject* parent = nullptr);
    ~UpdateCheckThread() override;

Q_SIGNALS:
    void checked(const ui::update_check::Result& result);

protected:
    void run() override;

private:
    Request _request;
};

} // namespace ui::update_check

Q_DECLARE_METATYPE(ui::update_check::Result)
