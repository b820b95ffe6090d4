// Desktop notifications against a real D-Bus: a private session bus from dbus-run-session with
// a small notification service on it (tests/data/notification_peer.py) that records each call.
// Qt keeps the session bus of a process once it has connected, so each bus case is a test of
// its own (every test runs in its own process).

#include "services/notification_service.h"
#include "services/reminder_service.h"

#include "i18n.h"
#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace ns = notification_service;
namespace rs = reminder_service;

namespace {

/// A private session bus with the notification service on it, for one test.
class NotificationPeer {
  public:
    ~NotificationPeer()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.closeWriteChannel(); // the service ends with its input, the bus with the service
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(2000);
        }
    }

    /// Starts bus and service ("answer", "error", "hang" or "absent", which owns no name) and
    /// points this process at the bus; returns the reason on failure.
    QString start(const QString& mode)
    {
        _log = QDir::home().filePath(QStringLiteral("notifications.jsonl"));
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(
            QStringLiteral("dbus-run-session"),
            {QStringLiteral("--config-file=") + testing_support::test_data(QStringLiteral("test_session_bus.conf")),
             QStringLiteral("--"), QStringLiteral("/usr/bin/python3"),
             testing_support::test_data(QStringLiteral("notification_peer.py")), _log, mode});
        QElapsedTimer clock;
        clock.start();
        QByteArray line;
        // A minute: the bus and Python start in a second, longer on a busy machine.
        while (!line.contains('\n') && clock.elapsed() < 60000 && _process.state() != QProcess::NotRunning)
            if (_process.waitForReadyRead(200))
                line += _process.readAllStandardOutput();
        if (!line.startsWith("READY "))
            return QStringLiteral("the notification peer did not start: ") + QString::fromUtf8(line);
        qputenv("DBUS_SESSION_BUS_ADDRESS", line.mid(6).trimmed());
        return {};
    }

    /// Every Notify call received, in order.
    std::vector<QJsonObject> calls() const
    {
        std::vector<QJsonObject> out;
        for (const QByteArray& line : testing_support::read_file(_log).split('\n'))
            if (!line.isEmpty())
                out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }

  private:
    QString _log;
    QProcess _process;
};

class Notifications : public testing_support::DatabaseTest {
  protected:
    void TearDown() override
    {
        ns::set_timeouts_for_tests(0, 0);
        DatabaseTest::TearDown();
    }

    void serve(const QString& mode)
    {
        const QString problem = peer.start(mode);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    NotificationPeer peer;
};

/// Alerts with `actions`, `reminders` and `invoices` entries (contents do not matter here).
rs::StartupAlerts alerts_of(int actions, int reminders, int invoices)
{
    rs::StartupAlerts alerts;
    for (int i = 0; i < actions; ++i)
        alerts.due_actions.push_back({0, QStringLiteral("contact"), models::Contact{}});
    alerts.due_reminders.resize(std::size_t(reminders));
    alerts.overdue_invoices.resize(std::size_t(invoices));
    return alerts;
}

rs::DueActionItem item(const char* kind, qint64 id, const char* text, const char* reference)
{
    return {QString::fromUtf8(kind), id, QString::fromUtf8(text), QString::fromUtf8(reference)};
}

/// Puts a shell script named `program` first on the search path.
void stand_in(const QString& program, const QByteArray& body)
{
    const QString bin = QDir::home().filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile script(QDir(bin).filePath(program));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + body);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
}

QString recorded_osascript_arguments()
{
    return QString::fromUtf8(testing_support::read_file(QDir::home().filePath(QStringLiteral("osascript.args"))));
}

} // namespace

// --- Through the notification service -----------------------------------------------------------

TEST_F(Notifications, NotifyPassesTitleMessageAppNameAndDisplayTime)
{
    serve(QStringLiteral("answer"));

    EXPECT_TRUE(ns::notify(QStringLiteral("Tarvello – Fällige Aktion"), QStringLiteral("Anrufen – Club \"Süd\"")));
    EXPECT_TRUE(ns::notify(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Andere App")));

    const auto calls = peer.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][u"app_name"].toString(), QStringLiteral("Tarvello"));
    EXPECT_EQ(calls[0][u"summary"].toString(), QStringLiteral("Tarvello – Fällige Aktion"));
    EXPECT_EQ(calls[0][u"body"].toString(), QStringLiteral("Anrufen – Club \"Süd\""));
    EXPECT_EQ(calls[0][u"expire_timeout"].toInt(), 8000);
    EXPECT_EQ(calls[0][u"replaces_id"].toInt(), 0);
    EXPECT_EQ(calls[1][u"app_name"].toString(), QStringLiteral("Andere App"));

    // This service reads plain text: "&", "<" and ">" go as they are.
    EXPECT_TRUE(ns::notify(QStringLiteral("A & B"), QStringLiteral("Müller & Söhne <dringend>")));
    ASSERT_EQ(peer.calls().size(), 3u);
    EXPECT_EQ(peer.calls()[2][u"summary"].toString(), QStringLiteral("A & B"));
    EXPECT_EQ(peer.calls()[2][u"body"].toString(), QStringLiteral("Müller & Söhne <dringend>"));
}

TEST_F(Notifications, AServiceThatReadsMarkupGetsTheTextsEscaped)
{
    serve(QStringLiteral("markup"));

    EXPECT_TRUE(ns::notify(QStringLiteral("Tarvello – Fällige Aktion <1> & mehr"),
                           QStringLiteral("Angebot an Müller & Söhne <dringend> schicken – &amp; bleibt")));

    const auto calls = peer.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][u"summary"].toString(), QStringLiteral("Tarvello – Fällige Aktion &lt;1&gt; &amp; mehr"));
    EXPECT_EQ(calls[0][u"body"].toString(),
              QStringLiteral("Angebot an Müller &amp; Söhne &lt;dringend&gt; schicken – &amp;amp; bleibt"));
}

TEST_F(Notifications, SummaryNamesTheCountsInOrderAndNothingWhenNothingIsPending)
{
    serve(QStringLiteral("answer"));

    rs::_notify_summary(alerts_of(0, 0, 0));
    rs::_notify_summary(alerts_of(7, 2, 1));
    rs::_notify_summary(alerts_of(0, 0, 1));

    const auto calls = peer.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][u"summary"].toString(), QStringLiteral("Tarvello – Ausstehende Aufgaben"));
    EXPECT_EQ(calls[0][u"body"].toString(),
              QStringLiteral("7 fällige Aktion(en) · 2 Erinnerung(en) · 1 überfällige Rechnung(en)"));
    EXPECT_EQ(calls[1][u"body"].toString(), QStringLiteral("1 überfällige Rechnung(en)"));
}

TEST_F(Notifications, NewDueActionsOneWithTextAndReferenceSeveralAsACountEachRecordOnce)
{
    serve(QStringLiteral("answer"));
    rs::NotifiedKeys notified{{QStringLiteral("gig"), 1}}; // due at start: the dialog showed it

    const std::vector<rs::DueActionItem> first{item("gig", 1, "Technik klären", "Sommerfest"),
                                               item("contact", 4, "Anrufen", "Club Süd")};
    EXPECT_EQ(rs::notify_new_due_actions(first, notified), 1);
    EXPECT_EQ(rs::notify_new_due_actions(first, notified), 0);
    const std::vector<rs::DueActionItem> later{
        item("gig", 1, "Technik klären", "Sommerfest"), item("invoice", 4, "Mahnen", "RE-2026-003"),
        item("offer", 4, "Nachfassen", "ANG-2026-001"), item("gig", 9, "Setlist", "Gig"),
        item("contact", 4, "Neue Aktion", "Club Süd")};
    EXPECT_EQ(rs::notify_new_due_actions(later, notified), 3);

    const auto calls = peer.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][u"summary"].toString(), QStringLiteral("Tarvello – Fällige Aktion"));
    EXPECT_EQ(calls[0][u"body"].toString(), QStringLiteral("Anrufen – Club Süd"));
    EXPECT_EQ(calls[1][u"summary"].toString(), QStringLiteral("Tarvello – Fällige Aktionen"));
    EXPECT_EQ(calls[1][u"body"].toString(), QStringLiteral("3 nächste Schritte sind jetzt fällig"));
}

// --- When the service fails ---------------------------------------------------------------------

TEST_F(Notifications, ServiceThatAnswersWithAnErrorCountsAsFailed)
{
    serve(QStringLiteral("error"));
    EXPECT_FALSE(ns::notify(QStringLiteral("T"), QStringLiteral("M")));
    EXPECT_EQ(peer.calls().size(), 1u);
}

TEST_F(Notifications, BusWithoutTheServiceFailsAtOnce)
{
    serve(QStringLiteral("absent"));
    // A call that waited for an answer would take the whole half minute.
    ns::set_timeouts_for_tests(30000, 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ns::notify(QStringLiteral("T"), QStringLiteral("M")));
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(Notifications, ServiceThatNeverAnswersFailsAfterTheCallTimeout)
{
    serve(QStringLiteral("hang"));
    ns::set_timeouts_for_tests(500, 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ns::notify(QStringLiteral("T"), QStringLiteral("M")));
    EXPECT_GE(clock.elapsed(), 450);
    // Far from the toolkit's own limit of 25 s, which a call without this one would wait for.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(peer.calls().size(), 1u);
    rs::_notify_summary(alerts_of(1, 0, 0)); // swallowed like any other failure
}

TEST_F(Notifications, NoBusAtAllNeitherFailsNorHangs)
{
    // Nothing to connect to: no address, no X display to start a bus for, no runtime folder bus.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const QString runtime = QDir::home().filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // A call that waited for a bus would take the whole half minute.
    ns::set_timeouts_for_tests(30000, 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ns::notify(QStringLiteral("T"), QStringLiteral("M")));
    rs::_notify_summary(alerts_of(1, 1, 1));
    EXPECT_LT(clock.elapsed(), 10000);
}

// --- The osascript way --------------------------------------------------------------------------

TEST(Osascript, ScriptKeepsQuotesAndBackslashesInsideTheLiterals)
{
    EXPECT_EQ(ns::_osascript_script(QStringLiteral("Titel"), QStringLiteral("Er sagt \"Hallo\"")),
              QStringLiteral("display notification \"Er sagt 'Hallo'\" with title \"Titel\""));
    EXPECT_EQ(ns::_osascript_script(QStringLiteral("T \\\"x"), QStringLiteral("C:\\Pfad\\")),
              QStringLiteral("display notification \"C:\\\\Pfad\\\\\" with title \"T \\\\'x\""));
}

TEST_F(Notifications, OsascriptRunsWithoutShellAndCountsAnyEndAsSuccess)
{
    stand_in(QStringLiteral("osascript"), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/osascript.args\"\nexit 3\n");

    EXPECT_TRUE(ns::_osascript(QStringLiteral("Titel"), QStringLiteral("Text mit $(rm -rf /) \"Zitat\"")));
    EXPECT_EQ(recorded_osascript_arguments(),
              QStringLiteral("-e\ndisplay notification \"Text mit $(rm -rf /) 'Zitat'\" with title \"Titel\"\n"));

    // Without a notification service the desktop way fails and osascript is the fallback.
    EXPECT_TRUE(ns::notify(QStringLiteral("Fallback"), QStringLiteral("M")));
    EXPECT_TRUE(recorded_osascript_arguments().contains(QStringLiteral("with title \"Fallback\"")));
}

// --- The Windows way -----------------------------------------------------------------------------
// PowerShell runs only on Windows; its command line, its escaping and the run with its limit are
// checked everywhere, against a stand-in program of the same name.

TEST(PowerShellToast, LiteralsKeepEveryTextInsideItsQuotes)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QString(), QStringLiteral("''")},
        {QStringLiteral("Müller & Söhne <dringend>"), QStringLiteral("'Müller & Söhne <dringend>'")},
        {QStringLiteral("Club's Nacht"), QStringLiteral("'Club''s Nacht'")},
        {QStringLiteral("‘a’ ‚b‛"), QStringLiteral("'‘‘a’’ ‚‚b‛‛'")}, // PowerShell ends literals on these too
        {QStringLiteral("$(Remove-Item C:\\x) `n $env:USERNAME \"q\""),
         QStringLiteral("'$(Remove-Item C:\\x) `n $env:USERNAME \"q\"'")},
        {QStringLiteral("'; Stop-Computer; '"), QStringLiteral("'''; Stop-Computer; '''")},
        {QStringLiteral("zwei\nZeilen\tmit Tab"), QStringLiteral("'zwei\nZeilen\tmit Tab'")},
        {QStringLiteral("bell\x07" "esc\x1b" "del\x7f"), QStringLiteral("'bell esc del '")},
    };
    for (const auto& [text, literal] : cases)
        EXPECT_EQ(ns::_powershell_literal(text), literal) << text.toStdString();
}

TEST(PowerShellToast, CommandLineCarriesTheScriptEncodedAndTheTextsOnlyAsLiterals)
{
    const QString title = QStringLiteral("Tarvello – Fällige Aktion");
    const QString message = QStringLiteral("Angebot an Müller & Söhne <dringend>'; Stop-Computer; '");
    const ns::Command command = ns::_powershell_toast_command(title, message, QStringLiteral("Tarvello"));
    EXPECT_EQ(command.program, QStringLiteral("powershell.exe"));
    ASSERT_EQ(command.arguments.size(), 6);
    EXPECT_EQ(command.arguments.mid(0, 5),
              (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                           QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                           QStringLiteral("-EncodedCommand")}));
    // -EncodedCommand takes Base64 of the script's UTF-16LE bytes.
    const QByteArray bytes = QByteArray::fromBase64(command.arguments[5].toLatin1());
    const QString script = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    EXPECT_EQ(script, ns::_powershell_toast_script(title, message, QStringLiteral("Tarvello")));

    // Taking the three literals out leaves the script of empty texts: nothing of the texts
    // stands outside its quotes.
    QString rest = script;
    for (const QString& text : {title, message, QStringLiteral("Tarvello")}) {
        const QString literal = ns::_powershell_literal(text);
        ASSERT_EQ(rest.count(literal), 1) << literal.toStdString();
        rest.replace(rest.indexOf(literal), literal.size(), QStringLiteral("''"));
    }
    EXPECT_EQ(rest, ns::_powershell_toast_script(QString(), QString(), QString()));
    EXPECT_TRUE(script.contains(QStringLiteral("AddMilliseconds(8000)")));
}

TEST_F(Notifications, PowerShellRunsWithoutShellWithinItsLimitAndNeedsExitStatusZero)
{
    EXPECT_FALSE(ns::_powershell_toast(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("A"))); // missing

    stand_in(QStringLiteral("powershell.exe"),
             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/powershell.args\"\nexit 0\n");
    const QString hostile = QStringLiteral("$(touch \"$HOME/pwned\") `whoami` & | ;");
    EXPECT_TRUE(ns::_powershell_toast(QStringLiteral("Titel"), hostile, QStringLiteral("Tarvello")));
    const ns::Command expected = ns::_powershell_toast_command(QStringLiteral("Titel"), hostile, QStringLiteral("Tarvello"));
    EXPECT_EQ(QString::fromUtf8(testing_support::read_file(QDir::home().filePath(QStringLiteral("powershell.args")))),
              expected.arguments.join(u'\n') + u'\n');
    EXPECT_FALSE(QFile::exists(QDir::home().filePath(QStringLiteral("pwned"))));

    stand_in(QStringLiteral("powershell.exe"), "exit 1\n"); // the script failed: no toast
    EXPECT_FALSE(ns::_powershell_toast(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("A")));

    stand_in(QStringLiteral("powershell.exe"), "exec sleep 120\n");
    ns::set_timeouts_for_tests(0, 300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ns::_powershell_toast(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("A")));
    EXPECT_LT(clock.elapsed(), 20000); // stopped at its limit, long before the two minutes it sleeps
}

TEST_F(Notifications, OsascriptThatRunsTooLongOrIsMissingFails)
{
    EXPECT_FALSE(ns::_osascript(QStringLiteral("T"), QStringLiteral("M"))); // not installed here

    stand_in(QStringLiteral("osascript"), "exec sleep 120\n");
    ns::set_timeouts_for_tests(0, 300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ns::_osascript(QStringLiteral("T"), QStringLiteral("M")));
    EXPECT_LT(clock.elapsed(), 20000); // stopped at its limit, long before the two minutes it sleeps
}
