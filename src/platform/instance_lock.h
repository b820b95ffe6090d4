#pragma once

#include <QString>

namespace platform {

/// The running-instance lock of a data folder: an advisory lock on one file that every running
/// instance of the program holds for its whole life, so that a start can tell whether another
/// instance runs beside it. The system drops the lock with its process, however that ends: no
/// lock goes stale after a crash, and no other process can take it over by mistake.
class InstanceLock {
  public:
    /// Takes the lock on the file `path` (created owner-only when missing): alone when no other
    /// process holds it, otherwise shared beside the others (waiting while a starting instance
    /// holds it alone). Throws FileError when the file cannot be opened or locked.
    explicit InstanceLock(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// Whether this process holds the lock alone: no other instance runs, and none can start
    /// until share() is called.
    bool alone() const { return _alone; }

    /// Holds the lock shared from now on, so that further instances can start beside this one.
    void share();

  private:
    QString _path;
    qintptr _handle = -1;
    bool _alone = false;
};

} // namespace platform
