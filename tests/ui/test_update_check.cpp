/*
 * Tests the update check at three levels: the version comparison, the fetch and parsing of a
 * version document over HTTPS, and the top bar's button that runs the check and shows a box.
 * TlsPeer makes a throwaway CA and a server certificate with openssl, starts a Python HTTPS server
 * with them and learns its port from the server's output. Requests built by the peer carry the
 * test CA as an extra trusted certificate unless told not to. UpdateCheckTest gives each test its
 * own peer and afterwards clears the test override and sets German again. UpdateButtonTest drives
 * the button through set_test_override and a scripted prompter that records every box.
 */
#include "config.h"
#include "i18n.h"
#include "ui/prompter.h"
#include "ui/topbar.h"
#include "ui/update_check.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using i18n::_;
using namespace ui::update_check;

namespace {

// Only latest strings of plain dot-separated ASCII digits that fit a number can be newer; empty,
// doubled dots, signs, spaces, non-ASCII digits, suffixes and overflowing parts all give false.
TEST(VersionCompare, WholeNumberPartsFromTheLeft)
{
    struct Case {
        const char* latest;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.0.0", "1.0.0", false}, {"1.0.1", "1.0.0", true},   {"2", "1.0.0", true},
        {"1.0", "1.0.0", false},   {"1.0.0.1", "1.0.0", true}, {"0.9.9", "1.0.0", false},
        {"10.0.0", "9.9.9", true}, {"01.0.0", "1.0.0", false}, {"1.1.0-beta", "1.0.0", false},
        {"", "1.0.0", false},      {"1..1", "1.0.0", false},   {"+2", "1.0.0", false},
        {" 2", "1.0.0", false},    {"٢", "1.0.0", false},     {"99999999999999999999999", "1.0.0", false},
        {"1.0.0", "0", true},      {"0", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_newer(QString::fromUtf8(c.latest), QString::fromUtf8(c.current)), c.newer)
            << c.latest << " vs " << c.current;
    // Each dot-separated part becomes one number, so "1.2.30" gives {1, 2, 30}; a string that does
    // not parse gives {0}, the lowest version.
    EXPECT_EQ(version_tuple(QStringLiteral("1.2.30")), (std::vector<qulonglong>{1, 2, 30}));
    EXPECT_EQ(version_tuple(QStringLiteral("1.1.0-beta")), std::vector<qulonglong>{0});
}

// An HTTPS server on 127.0.0.1 with a certificate of a test CA, answering fixed documents.
const char* const SERVER = R"PY(
import http.server, ssl, sys, time
cert, key = sys.argv[1], sys.argv[2]
def limit_body():
    head, tail = b'{"version": "1.0.1", "pad": "', b'"}'
    return head + b"x" * (65536 - len(head) - len(tail)) + tail
ROUTES = {
    "/newer": b'{"version": "1.0.1"}',
    "/equal": b'{"version": "1.0.0"}',
    "/older": b'{"version": "0.9.9"}',
    "/beta": b'{"version": "1.1.0-beta"}',
    "/number": b'{"version": 2}',
    "/padded": b'{"version": "  1.0.2 \\n"}',
    "/missing": b'{"name": "Tarvello"}',
    "/notjson": b"<html>hello</html>",
    "/array": b'["1.0.1"]',
    "/latin1": b'{"version": "1.0.1", "note": "\xe4"}',
    "/big": b'{"version": "1.0.1", "pad": "' + b"x" * 100000 + b'"}',
    "/limit": limit_body(),
}
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        print("UA", self.headers.get("User-Agent"), flush=True)
        if self.path == "/slow":
            time.sleep(60)
        if self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/newer" % self.server.server_port)
            self.end_headers()
            return
        if self.path == "/nolength":
            self.send_response(200)
            self.end_headers()
            for _ in range(40):
                self.wfile.write(b"y" * 4096)
            return
        body = ROUTES.get(self.path)
        if body is None:
            body = b"not here"
            self.send_response(404)
        else:
            self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT", server.server_port, flush=True)
server.serve_forever()
)PY";

// The constructor creates the CA, then the server key and request, then signs it, and returns only
// once the server has reported its port.
class TlsPeer {
public:
    TlsPeer()
    {
        EXPECT_TRUE(dir.isValid());
        // A self-signed EC P-256 CA valid for two days, with an unencrypted key (-nodes), marked
        // as a CA allowed to sign certificates.
        run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), path("ca.key"), QStringLiteral("-out"), path("ca.pem"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Tarvello Test CA"),
             QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
        run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
             path("server.key"), QStringLiteral("-out"), path("server.csr"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1")});
        // TLS hostname checks against an IP address in the URL match the certificate's
        // subjectAltName IP entry, not its CN, so the server certificate needs this extension.
        QFile ext(path("server.ext"));
        EXPECT_TRUE(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        // -CAcreateserial writes a serial file next to the CA, inside the temporary directory.
        run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path("server.csr"),
             QStringLiteral("-CA"), path("ca.pem"), QStringLiteral("-CAkey"), path("ca.key"),
             QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), path("server.pem"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-extfile"), path("server.ext")});
        // Exactly one certificate is expected; this list becomes extra_ca of trusted requests.
        ca = QSslCertificate::fromPath(path("ca.pem"));
        EXPECT_EQ(ca.size(), 1);

        QFile script(path("server.py"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(SERVER);
        script.close();
        // The certificate and key reach the script as sys.argv[1] and sys.argv[2].
        server.start(QStringLiteral("/usr/bin/python3"), {path("server.py"), path("server.pem"), path("server.key")});
        EXPECT_TRUE(server.waitForStarted(10000));
        // The server binds port 0, so the system picks the port; lines are read until one reads
        // "PORT n", with up to a minute per wait. If none comes, port stays 0 and the check below
        // prints the server's stderr.
        while (port == 0 && server.waitForReadyRead(60000)) {
            while (server.canReadLine()) {
                const QString line = QString::fromUtf8(server.readLine()).trimmed();
                if (line.startsWith(QLatin1String("PORT ")))
                    port = line.mid(5).toInt();
            }
        }
        EXPECT_GT(port, 0) << server.readAllStandardError().toStdString();
    }

    // serve_forever never returns, so the server has to be killed.
    ~TlsPeer()
    {
        server.kill();
        server.waitForFinished(5000);
    }

    QUrl url(const char* route) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(QLatin1String(route)));
    }

    // With trusted false, extra_ca stays empty, so the test CA is unknown to the request and the
    // certificate does not verify.
    Request request(const char* route, bool trusted = true) const
    {
        Request r;
        r.url = url(route);
        if (trusted)
            r.extra_ca = ca;
        return r;
    }

    /// The user agents of the requests served so far.
    QStringList user_agents()
    {
        // The server prints "UA <agent>" for each request. readAllStandardOutput consumes what it
        // reads, so the output is kept in output, and every call returns all agents seen so far.
        server.waitForReadyRead(200);
        output += QString::fromUtf8(server.readAllStandardOutput());
        QStringList agents;
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("UA ")))
                agents << line.mid(3).trimmed();
        return agents;
    }

    QList<QSslCertificate> ca;

private:
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // Fatal gtest assertions need a void function, which is why they sit in this helper and not in
    // the constructor.
    void run(const QStringList& args)
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), args);
        ASSERT_TRUE(openssl.waitForFinished(30000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    }

    QTemporaryDir dir;
    QProcess server;
    QString output;
    int port = 0;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    // config::init runs before each test.
    void SetUp() override { config::init(); }
    // Tests switch to English and set overrides, and later tests expect German texts with no
    // override, so both are reset here.
    void TearDown() override
    {
        set_test_override(std::nullopt);
        i18n::save_lang(QStringLiteral("de"));
    }
    // Each test starts its own server with new certificates.
    TlsPeer peer;
};

// "/number" holds a JSON number, which comes back as "2". "/padded" comes back trimmed. "/missing"
// succeeds with empty info. "/limit" is exactly 65536 bytes and is still accepted.
TEST_F(UpdateCheckTest, ReadsTheVersionMemberOfTheAnswer)
{
    struct Case {
        const char* route;
        const char* version;
    };
    for (const Case& c : {Case{"/newer", "1.0.1"}, Case{"/number", "2"}, Case{"/padded", "1.0.2"},
                          Case{"/missing", ""}, Case{"/limit", "1.0.1"}}) {
        const Result result = fetch_latest(peer.request(c.route));
        EXPECT_TRUE(result.ok) << c.route << ": " << result.info.toStdString();
        EXPECT_EQ(result.info, QString::fromUtf8(c.version)) << c.route;
        EXPECT_EQ(result.page, config::UPDATE_DOWNLOAD_MAC) << c.route;
    }
    // Every request sent so far must have carried the same user agent.
    const QStringList agents = peer.user_agents();
    ASSERT_FALSE(agents.isEmpty());
    for (const QString& agent : agents)
        EXPECT_EQ(agent, QStringLiteral("Tarvello/1.0.0"));
}

// "/big" declares more than 64 KiB and "/nolength" sends 40 × 4096 = 163840 bytes with no length;
// both end as TooLarge. "/nowhere" gets a 404, and "/redirect" points to plain http; both give
// Network with Qt's own text.
TEST_F(UpdateCheckTest, BadAnswersFailWithAReason)
{
    struct Case {
        const char* route;
        Failure failure;
        const char* de;
        const char* en;
    };
    for (const Case& c : {Case{"/notjson", Failure::NotJson, "Die Antwort ist kein JSON: ", "The answer is not JSON: "},
                          Case{"/array", Failure::NotObject, "kein JSON-Objekt", "not a JSON object"},
                          Case{"/latin1", Failure::NotUtf8, "kein UTF-8-Text", "not UTF-8"},
                          Case{"/big", Failure::TooLarge, "größer als 64 KiB", "larger than 64 KiB"},
                          Case{"/nolength", Failure::TooLarge, "größer als 64 KiB", "larger than 64 KiB"},
                          // The system's own texts, as Qt gives them.
                          Case{"/nowhere", Failure::Network, "Not Found", "Not Found"},
                          Case{"/redirect", Failure::Network, "nsecure", "nsecure"}}) {
        const Result result = fetch_latest(peer.request(c.route));
        EXPECT_FALSE(result.ok) << c.route;
        EXPECT_EQ(result.failure, c.failure) << c.route;
        EXPECT_TRUE(result.page.isEmpty());
        for (const char* lang : {"de", "en"}) {
            i18n::save_lang(QString::fromUtf8(lang));
            const QString text = failure_text(result);
            // lang is a C string, so it is compared through std::string and not by pointer.
            const char* reason = lang == std::string("de") ? c.de : c.en;
            EXPECT_TRUE(text.contains(QString::fromUtf8(reason))) << c.route << ": " << text.toStdString();
        }
        // Sets German again so the next route's check does not depend on the last language used.
        i18n::save_lang(QStringLiteral("de"));
    }
}

TEST_F(UpdateCheckTest, AnUntrustedCertificateFails)
{
    const Result result = fetch_latest(peer.request("/newer", false));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(failure_text(result).contains(QLatin1String("SSL"))) << result.info.toStdString();
}

// The http address fails before any connection is tried, with the German refusal text.
TEST_F(UpdateCheckTest, PlainHttpIsRefusedAndASlowServerTimesOut)
{
    Request plain;
    plain.url = QUrl(QStringLiteral("http://127.0.0.1:1/version.json"));
    const Result refused = fetch_latest(plain);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(failure_text(refused), QStringLiteral("Nur HTTPS-Adressen werden abgefragt: http://127.0.0.1:1/version.json"));

    Request slow = peer.request("/slow");
    // The server sleeps 60 s on "/slow"; a timeout of 1000 ms is shown as "1 s".
    slow.timeout_ms = 1000;
    QElapsedTimer clock;
    clock.start();
    const Result result = fetch_latest(slow);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(failure_text(result), QStringLiteral("Keine Antwort von 127.0.0.1 innerhalb von 1 s."));
    i18n::save_lang(QStringLiteral("en"));
    EXPECT_EQ(failure_text(result), QStringLiteral("No answer from 127.0.0.1 within 1 s."));
    // Ended at its limit, far from the minute the server keeps it waiting.
    EXPECT_LT(clock.elapsed(), 30000);
}

// Through the top bar's button: the worker thread, the queued result and the boxes.
class UpdateButtonTest : public UpdateCheckTest {
protected:
    // The override has to be set before the click. While the check runs the button is disabled,
    // and it is enabled again once the first box has been recorded, waited for up to 15 s.
    void check(const char* route, bool trusted = true)
    {
        set_test_override(TestOverride{peer.url(route), trusted ? peer.ca : QList<QSslCertificate>{}, 10000});
        QTest::mouseClick(bar.update_button(), Qt::LeftButton);
        EXPECT_FALSE(bar.update_button()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!prompter.calls.empty(), 15000);
        EXPECT_TRUE(bar.update_button()->isEnabled());
    }

    // The boxes the bar shows land in prompter.calls, answered from prompter.answers.
    ui::ScriptedPrompter prompter;
    ui::Topbar bar;
};

// "No" leaves opened_urls empty; "Yes" opens the download page exactly once.
TEST_F(UpdateButtonTest, ANewerVersionOpensTheDownloadPageOnlyOnYes)
{
    prompter.answers = {QMessageBox::No};
    check("/newer");
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("question"));
    EXPECT_EQ(prompter.calls[0].title, _("upd_avail_title"));
    EXPECT_EQ(prompter.calls[0].text, _("upd_avail_msg", {{"cur", "1.0.0"}, {"new", "1.0.1"}}));
    EXPECT_TRUE(prompter.opened_urls.empty());

    prompter.calls.clear();
    prompter.answers = {QMessageBox::Yes};
    check("/number");
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].text, _("upd_avail_msg", {{"cur", "1.0.0"}, {"new", "2"}}));
    ASSERT_EQ(prompter.opened_urls.size(), 1U);
    EXPECT_EQ(prompter.opened_urls[0], QUrl(config::UPDATE_DOWNLOAD_MAC));
}

// The equal, older, beta and missing versions each give one information box naming the current
// version.
TEST_F(UpdateButtonTest, EqualOlderAndNonNumericVersionsReportNoUpdate)
{
    for (const char* route : {"/equal", "/older", "/beta", "/missing"}) {
        prompter.calls.clear();
        check(route);
        ASSERT_EQ(prompter.calls.size(), 1U) << route;
        EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("information")) << route;
        EXPECT_EQ(prompter.calls[0].title, _("upd_none_title"));
        EXPECT_EQ(prompter.calls[0].text, _("upd_none_msg", {{"ver", "1.0.0"}}));
    }
    EXPECT_TRUE(prompter.opened_urls.empty());
}

// The failure box starts with the German intro and then adds the reason text.
TEST_F(UpdateButtonTest, FailuresShowTheFailureBoxWithTheReason)
{
    check("/notjson");
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(prompter.calls[0].title, _("upd_fail_title"));
    EXPECT_TRUE(prompter.calls[0].text.startsWith(QStringLiteral("Die Online-Version konnte nicht geprüft werden.\n\n")));
    EXPECT_TRUE(prompter.calls[0].text.contains(QStringLiteral("Die Antwort ist kein JSON: ")));

    prompter.calls.clear();
    check("/newer", false); // no test CA: the certificate does not verify
    ASSERT_EQ(prompter.calls.size(), 1U);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("warning"));
    EXPECT_TRUE(prompter.calls[0].text.contains(QStringLiteral("SSL")));
    EXPECT_TRUE(prompter.opened_urls.empty());
}

TEST_F(UpdateButtonTest, ClosingTheBarDuringACheckWaitsForItsThread)
{
    // A 10 s timeout on "/slow" keeps the check running when the bar is destroyed 100 ms after the
    // click.
    set_test_override(TestOverride{peer.url("/slow"), peer.ca, 10000});
    {
        ui::Topbar short_lived;
        QTest::mouseClick(short_lived.update_button(), Qt::LeftButton);
        QTest::qWait(100);
    } // aborted and joined here, no result delivered to a dead receiver
    // The extra wait gives a queued result time to arrive; no box may appear.
    QTest::qWait(200);
    EXPECT_TRUE(prompter.calls.empty());
}

} // namespace
