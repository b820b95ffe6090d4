#pragma once

#include <QString>

namespace platform {

/// The running-instance guard of a data folder: every running instance of the program holds an
/// advisory lock on the data folder itself for its whole life, so that a start can tell whether
/// another instance runs beside it. Whatever happens to the files in the folder (a lock file of
/// an earlier version deleted or replaced, say) leaves the guard as it is, and the system drops
/// the lock with its process, however that ends: no lock goes stale after a crash. The guard
/// stands for the folder at its path when it was taken: a folder moved away under a running
/// instance takes the lock with it, and a copy put in its place is a folder no instance holds,
/// so a start there counts as alone. Where the file system gives no working lock (none at all,
/// or one that locks nothing), the guard does not hold: the start goes on, and counts as one
/// beside another instance.
class InstanceLock {
  public:
    /// Takes the guard of `folder`: alone when no other process holds it, otherwise shared
    /// beside the others (waiting while a starting instance holds it alone). Never throws.
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// Whether this process holds the guard alone: no other instance runs, and none can start
    /// until share() is called. Never true where the guard does not hold.
    bool alone() const { return _alone; }

    /// Whether the guard holds: false where the folder could not be locked, or where the file
    /// system's lock locks nothing.
    bool holds() const { return _holds; }

    /// Holds the guard shared from now on, so that further instances can start beside this one.
    void share();

  private:
    qintptr _handle = -1;
    bool _alone = false;
    bool _holds = false;
};

} // namespace platform
