#pragma once

// A private D-Bus session bus with gnome-keyring-daemon on it, for tests of the SMTP password in
// a real Secret Service. The bus has no service folders, so nothing else is started on demand.
// libsecret keeps its first bus connection: start one per process.

#include "support/fixtures.h"
#include "support/python.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <csignal>

namespace testing_support {

/// A session bus and a Secret Service on it, private to this process's HOME.
class SecretService {
  public:
    ~SecretService() { stop(); }

    /// Starts both and points this process at the bus; returns the reason on failure.
    QString start()
    {
        const QString dir = QDir::homePath() + QStringLiteral("/secret-service");
        QDir().mkpath(dir + QStringLiteral("/run"));
        QFile::setPermissions(dir + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile config(dir + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the bus configuration");
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                         .arg(dir)
                         .toUtf8());
        config.close();

        _bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!_bus.waitForStarted(10000))
            return QStringLiteral("cannot start dbus-daemon");
        QByteArray line;
        QElapsedTimer clock;
        clock.start();
        while (!line.contains('\n') && clock.elapsed() < 60000)
            if (_bus.waitForReadyRead(200))
                line += _bus.readAllStandardOutput();
        _address = QString::fromUtf8(line).trimmed();
        if (_address.isEmpty())
            return QStringLiteral("dbus-daemon printed no address");

        // This process: the private bus, and no desktop hint that would pick another backend.
        qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"})
            qunsetenv(name);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/run"));
        _keyring.setProcessEnvironment(env);
        _keyring.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!_keyring.waitForStarted(10000))
            return QStringLiteral("cannot start gnome-keyring-daemon");
        // The login keyring's password: it is created unlocked and becomes the default collection.
        // (Written out here: nothing runs this process's event loop while it waits below.)
        _keyring.write("tarvello-test-keyring");
        _keyring.waitForBytesWritten(5000);
        _keyring.closeWriteChannel();

        clock.restart();
        QString last_reply;
        while (clock.elapsed() < 60000) { // the keyring takes a second, longer on a busy machine
            const auto reply = testing_support::run_program(
                QStringLiteral("dbus-send"),
                {QStringLiteral("--bus=") + _address, QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")},
                {}, 5000);
            if (reply.out.contains(QStringLiteral("boolean true")))
                return {};
            last_reply = reply.out + reply.err;
            if (_keyring.state() != QProcess::Running)
                return QStringLiteral("gnome-keyring-daemon ended: ") +
                       QString::fromUtf8(_keyring.readAllStandardError());
            QThread::msleep(100);
        }
        return QStringLiteral("the Secret Service did not appear on the bus: %1 / %2")
            .arg(last_reply, QString::fromUtf8(_keyring.readAllStandardError()));
    }

    void stop()
    {
        resume();
        for (QProcess* process : {&_keyring, &_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    /// Freezes the daemon: it keeps its name on the bus but answers nothing.
    void pause()
    {
        if (_keyring.state() == QProcess::Running && ::kill(pid_t(_keyring.processId()), SIGSTOP) == 0)
            _paused = true;
    }
    void resume()
    {
        if (_paused)
            ::kill(pid_t(_keyring.processId()), SIGCONT);
        _paused = false;
    }

  private:
    QProcess _bus;
    QProcess _keyring;
    QString _address;
    bool _paused = false;
};

} // namespace testing_support
