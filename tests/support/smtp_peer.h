#pragma once

// The loopback SMTP server of the e-mail tests (Debian's aiosmtpd, tests/data/smtp_peer.py),
// started per test with a certificate authority it makes itself.

#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

/// The SMTP server of one test, stopped when the test ends.
class SmtpPeer {
  public:
    ~SmtpPeer()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.closeWriteChannel(); // the peer ends when its input closes
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(2000);
        }
    }

    /// Starts the peer in `mode` with extra options; returns the reason on failure.
    QString start(const QString& mode, const QStringList& options = {})
    {
        // A folder of its own: peers of one mode side by side keep their own certificates.
        static int started = 0;
        _dir = QDir::home().filePath(QStringLiteral("smtp-%1-%2").arg(mode).arg(++started));
        QDir().mkpath(_dir);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{testing_support::test_data(QStringLiteral("smtp_peer.py")), _dir, mode} + options);
        QElapsedTimer clock;
        clock.start();
        QByteArray line;
        // A minute: Python and its modules start in a second, longer on a busy machine.
        while (!line.contains('\n') && clock.elapsed() < 60000 && _process.state() != QProcess::NotRunning)
            if (_process.waitForReadyRead(200))
                line += _process.readAllStandardOutput();
        if (!line.startsWith("READY "))
            return QStringLiteral("the SMTP peer did not start: ") + QString::fromUtf8(line);
        port = line.mid(6).trimmed().toInt();
        return {};
    }

    QString ca_file() const { return QDir(_dir).filePath(QStringLiteral("ca.pem")); }

    /// What the parser read from message n (1 = the first received); empty when none arrived.
    QJsonObject message(int n = 1) const
    {
        return QJsonDocument::fromJson(
                   testing_support::read_file(QDir(_dir).filePath(QStringLiteral("msg-%1.json").arg(n))))
            .object();
    }

    bool received_any() const { return QFile::exists(QDir(_dir).filePath(QStringLiteral("msg-1.json"))); }

    /// One line per login attempt: mechanism, "ok" or "refused", whether TLS was on.
    QString auth_log() const
    {
        return QString::fromUtf8(testing_support::read_file(QDir(_dir).filePath(QStringLiteral("auth.log"))));
    }

    int port = 0;

  private:
    QString _dir;
    QProcess _process;
};

} // namespace testing_support
