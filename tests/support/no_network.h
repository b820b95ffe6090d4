#pragma once

// No network for the calling thread: while the object lives, the thread stands in a network
// namespace of its own, whose only interface (loopback) is down, so that every connection it
// starts fails as it does on a machine without network ("Network is unreachable"). Making the
// namespace needs the right to administer the system (root with all its capabilities); without
// it the test skips itself with the reason. The thread returns to its own network when the
// object ends, on every way out of the test.

#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace testing_support {

class NoNetwork {
  public:
    NoNetwork()
    {
        _own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (_own < 0) {
            _problem = QStringLiteral("cannot open the thread's network namespace: ") + error();
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            _problem = QStringLiteral("cannot make a network namespace: ") + error();
            return;
        }
        _active = true;
    }
    ~NoNetwork()
    {
        // Staying without network would break every later case of the process.
        if (_active && ::setns(_own, CLONE_NEWNET) != 0)
            std::abort();
        if (_own >= 0)
            ::close(_own);
    }
    NoNetwork(const NoNetwork&) = delete;
    NoNetwork& operator=(const NoNetwork&) = delete;

    bool active() const { return _active; }
    /// Why the thread still has its network; empty when it has none.
    const QString& problem() const { return _problem; }

  private:
    static QString error() { return QString::fromLocal8Bit(std::strerror(errno)); }

    int _own = -1;
    bool _active = false;
    QString _problem;
};

} // namespace testing_support
