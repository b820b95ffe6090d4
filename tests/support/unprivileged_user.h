#pragma once

// A step run as a user without privileges, for tests of files that such a user may not write:
// the permission bits of a file bind every user but root, and the tests run as root too. A
// process that is root runs the step as the user "nobody" (real and effective user id, which
// file access checks read) and returns to root afterwards, through the saved user id it keeps;
// any other process runs the step as it is. The step's files lie in a folder of their own that
// every user may enter and write, below a folder every user can reach: the temporary folder when
// it is such a folder, else /tmp (a TMPDIR may well be private to its owner).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

class UnprivilegedUser {
  public:
    UnprivilegedUser() : _folder(reachable_folder() + QStringLiteral("/tarvello-unprivileged-XXXXXX"))
    {
        if (!_folder.isValid()) {
            _problem = QStringLiteral("cannot make a folder for the unprivileged user: ") + _folder.errorString();
            return;
        }
        QFile::setPermissions(_folder.path(), QFileDevice::Permissions(0x7777));
        if (::geteuid() != 0)
            return;
        const passwd* nobody = ::getpwnam("nobody");
        _uid = nobody ? nobody->pw_uid : 65534;
        // A first switch and back: a process that may not switch users skips here, not later.
        if (::setresuid(_uid, _uid, 0) != 0) {
            _problem = QStringLiteral("root cannot switch to the user nobody: ") +
                       QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        back_to_root();
    }
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

    /// The user id the step runs under.
    uid_t uid() const { return _uid; }

    /// Why the step cannot be run without privileges; empty when it can.
    const QString& problem() const { return _problem; }
    /// The folder every user may write in; it goes with this object.
    QString file_path(const QString& name) const { return _folder.filePath(name); }

    /// Runs `step` without privileges; back to where it was when `step` returns or throws.
    void run(const std::function<void()>& step) const
    {
        if (::geteuid() != 0) {
            step();
            return;
        }
        if (::setresuid(_uid, _uid, 0) != 0) {
            ADD_FAILURE() << "cannot switch to the user nobody: " << std::strerror(errno);
            return;
        }
        struct Back {
            ~Back() { back_to_root(); }
        } back;
        step();
    }

  private:
    /// Whether every user may pass through `path` and each folder above it.
    static bool reachable_by_everyone(const QString& path)
    {
        for (QString level = QDir::cleanPath(path);; level = QFileInfo(level).absolutePath()) {
            struct stat status {};
            if (::stat(QFile::encodeName(level).constData(), &status) != 0 || !(status.st_mode & S_IXOTH))
                return false;
            if (QDir(level).isRoot())
                return true;
        }
    }

    static QString reachable_folder()
    {
        const QString temp = QDir::tempPath();
        return reachable_by_everyone(temp) ? temp : QStringLiteral("/tmp");
    }

    static void back_to_root()
    {
        // Staying an unprivileged user would break every later case of the process.
        if (::setresuid(0, 0, 0) != 0)
            std::abort();
    }

    QTemporaryDir _folder;
    QString _problem;
    uid_t _uid = 0;
};

} // namespace testing_support

/// Skips the running test when `user` cannot run a step without privileges.
#define SKIP_WITHOUT_UNPRIVILEGED_USER(user)                                                                           \
    if (!(user).problem().isEmpty())                                                                                   \
    GTEST_SKIP() << (user).problem().toStdString()
