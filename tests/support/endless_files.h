#pragma once

// Files a reader must refuse because reading them never ends: a FIFO that no one writes to and a
// link to a device without end; and a socket, which cannot be opened as a file at all. A reader
// that takes them anyway must fail its test case, not hang the suite or fill the machine's
// memory.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

/// A FIFO at `path` with no writer. A reader whose open() waits for a writer, or whose read()
/// waits for bytes, is let go within a few milliseconds: a thread keeps opening the writing end
/// without waiting and closes it at once, which ends the reader's wait with the end of the file.
class FifoWithoutWriter {
  public:
    explicit FifoWithoutWriter(const QString& path) : _path(QFile::encodeName(path))
    {
        _made = ::mkfifo(_path.constData(), 0600) == 0;
        if (_made)
            _releaser = std::thread([this] { release_readers(); });
    }
    ~FifoWithoutWriter()
    {
        {
            const std::lock_guard lock(_mutex);
            _done = true;
        }
        _wake.notify_all();
        if (_releaser.joinable())
            _releaser.join();
        ::unlink(_path.constData());
    }
    FifoWithoutWriter(const FifoWithoutWriter&) = delete;
    FifoWithoutWriter& operator=(const FifoWithoutWriter&) = delete;

    bool made() const { return _made; }

  private:
    void release_readers()
    {
        std::unique_lock lock(_mutex);
        while (!_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return _done; })) {
            // Fails at once while no reader has it open; otherwise the reader sees the end.
            const int fd = ::open(_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }

    QByteArray _path;
    bool _made = false;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _done = false;
    std::thread _releaser;
};

/// A Unix socket bound at `path`, as a program that serves on it leaves one in a folder; its
/// open() fails ("No such device or address"). Removed with the object.
class BoundSocket {
  public:
    explicit BoundSocket(const QString& path) : _path(QFile::encodeName(path))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, _path.constData(), size_t(_path.size()));
        _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        _made = _fd >= 0 && ::bind(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket()
    {
        if (_fd >= 0)
            ::close(_fd);
        if (_made)
            ::unlink(_path.constData());
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    bool made() const { return _made; }

  private:
    QByteArray _path;
    int _fd = -1;
    bool _made = false;
};

/// Ends the test process with a message when the guarded part has not ended within `limit` or
/// its memory has grown by more than `memory_mb`: a bound far from what the guarded behaviour
/// takes (it ends at once), for a fault that never ends (a reader of /dev/zero fills the memory).
class Watchdog {
  public:
    Watchdog(const char* what, std::chrono::seconds limit, long memory_mb = 1500)
        : _what(what), _start_kb(resident_kb()), _memory_kb(memory_mb * 1024)
    {
        _guard = std::thread([this, limit] {
            const auto until = std::chrono::steady_clock::now() + limit;
            std::unique_lock lock(_mutex);
            while (!_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return _done; })) {
                const bool late = std::chrono::steady_clock::now() > until;
                if (late || resident_kb() - _start_kb > _memory_kb) {
                    std::fprintf(stderr, "watchdog: %s did not end (%s)\n", _what, late ? "time" : "memory");
                    std::fflush(stderr);
                    std::_Exit(3);
                }
            }
        });
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(_mutex);
            _done = true;
        }
        _wake.notify_all();
        _guard.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    static long resident_kb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        return 0;
    }

    const char* _what;
    long _start_kb;
    long _memory_kb;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _done = false;
    std::thread _guard;
};

} // namespace testing_support
