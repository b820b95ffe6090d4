#pragma once

// A small file system of its own for one test: a tmpfs mounted over a folder, which a test can
// fill to the last byte to see what a writer does on a full disk; and a folder mounted once more
// elsewhere, one file system under two mounts. Mounting needs root; without it the test skips
// itself with the reason. Each is unmounted when its object ends, so on every way out of the
// test (a passed or failed check, an exception).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testing_support {

class SmallDisk {
  public:
    /// Mounts a tmpfs of `kib` KiB over `folder` (created when missing), owner-only.
    explicit SmallDisk(const QString& folder, int kib = 4096) : _folder(QDir::cleanPath(folder))
    {
        if (::geteuid() != 0) {
            _problem = QStringLiteral("mounting a small file system needs root");
            return;
        }
        QDir().mkpath(_folder);
        const QByteArray options = QStringLiteral("size=%1k,mode=0700").arg(kib).toUtf8();
        if (::mount("tarvello-test", QFile::encodeName(_folder).constData(), "tmpfs", 0, options.constData()) != 0) {
            _problem = QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        _mounted = true;
    }
    ~SmallDisk()
    {
        if (_mounted)
            ::umount2(QFile::encodeName(_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return _mounted; }
    /// Why the file system is not there; empty when it is.
    const QString& problem() const { return _problem; }
    const QString& folder() const { return _folder; }

    /// Takes every free byte with a filler file, so that the next byte written fails with
    /// "No space left on device".
    void fill() const
    {
        const QByteArray path = QFile::encodeName(_folder + QStringLiteral("/.filler"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const QByteArray chunk(4096, 'f');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        // The last pages may take a few bytes each: write single bytes until nothing goes.
        while (::write(fd, chunk.constData(), 1) > 0) {
        }
        ::close(fd);
    }

    /// Mounts the file system read-only from now on, as a write-protected medium is; false when
    /// the system refuses.
    bool make_read_only() const
    {
        return ::mount("tarvello-test", QFile::encodeName(_folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

    /// Gives `bytes` back from the filler, rounded to whole pages by the file system.
    void free(qint64 bytes) const
    {
        const QString path = _folder + QStringLiteral("/.filler");
        QFile filler(path);
        ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - bytes)));
    }

  private:
    QString _folder;
    QString _problem;
    bool _mounted = false;
};

/// The folder `source` mounted once more over `folder` (a bind mount): the same file system
/// and device, another mount, which a rename cannot cross. Needs root, like SmallDisk; unmounted
/// when the object ends.
class BindMount {
  public:
    BindMount(const QString& source, const QString& folder) : _folder(QDir::cleanPath(folder))
    {
        if (::geteuid() != 0) {
            _problem = QStringLiteral("a bind mount needs root");
            return;
        }
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(_folder).constData(), nullptr, MS_BIND,
                    nullptr) != 0) {
            _problem = QStringLiteral("cannot bind-mount a folder: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        _mounted = true;
    }
    ~BindMount()
    {
        if (_mounted)
            ::umount2(QFile::encodeName(_folder).constData(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return _mounted; }
    const QString& problem() const { return _problem; }

  private:
    QString _folder;
    QString _problem;
    bool _mounted = false;
};

} // namespace testing_support

/// Skips the running test when `mount` (a SmallDisk or a BindMount) could not be mounted.
#define SKIP_WITHOUT_MOUNT(mount)                                                                                      \
    if (!(mount).mounted())                                                                                            \
    GTEST_SKIP() << (mount).problem().toStdString()

/// Skips the running test when `disk` could not be mounted.
#define SKIP_WITHOUT_SMALL_DISK(disk) SKIP_WITHOUT_MOUNT(disk)
