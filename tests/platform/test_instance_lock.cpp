// The running-instance guard: a start tells whether another instance runs beside it, and a
// guard whose holder died is free again, however it died. The other instance is a forked child
// that takes the guard, reports through a pipe and waits on another until it is killed.

#include "platform/instance_lock.h"

#include "support/fixtures.h"

#include <QDir>

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// A process that holds the guard of the folder `path` until it is killed.
class Holder {
  public:
    explicit Holder(const QString& path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(ready[0]);
            platform::InstanceLock lock(path);
            lock.share();
            char byte = 'h';
            if (::write(ready[1], &byte, 1) == 1)
                ::pause(); // until killed
            std::_Exit(1);
        }
        ::close(ready[1]);
        char byte = 0;
        _holding = _pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~Holder() { kill(); }

    bool holding() const { return _holding; }

    /// Ends the holder as a crash or a power cut would end the program: no clean-up of its own.
    void kill()
    {
        if (_pid <= 0)
            return;
        ::kill(_pid, SIGKILL);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
    }

  private:
    pid_t _pid = -1;
    bool _holding = false;
};

TEST(InstanceLock, AloneOnlyWhileNoOtherInstanceHoldsItAndFreeAgainAfterACrash)
{
    const QString path = QDir::home().filePath(QStringLiteral("Tarvello"));
    ASSERT_TRUE(QDir().mkpath(path));
    {
        platform::InstanceLock first(path);
        EXPECT_TRUE(first.alone());
    }
    {
        Holder running(path);
        ASSERT_TRUE(running.holding());
        // Two starts beside the running instance: neither is alone, and both get in.
        platform::InstanceLock second(path);
        EXPECT_FALSE(second.alone());
        platform::InstanceLock third(path);
        EXPECT_FALSE(third.alone());

        // The running instance is killed: the lock is not left behind with it.
        running.kill();
        platform::InstanceLock after_crash(path);
        EXPECT_FALSE(after_crash.alone()) << "the two starts still run";
    }
    Holder killed(path);
    ASSERT_TRUE(killed.holding());
    killed.kill();
    platform::InstanceLock next_start(path);
    EXPECT_TRUE(next_start.alone());
    // Once it has shared the lock, a further start runs beside it.
    next_start.share();
    EXPECT_FALSE(next_start.alone());
    Holder beside(path);
    EXPECT_TRUE(beside.holding());
}

// Where the folder cannot be locked, the start goes on without the guard: it never counts as
// alone, so it leaves whatever may be another instance's work alone.
TEST(InstanceLock, AFolderThatCannotBeLockedGivesNoGuardAndNoError)
{
    platform::InstanceLock none(QDir::home().filePath(QStringLiteral("missing")));
    EXPECT_FALSE(none.holds());
    EXPECT_FALSE(none.alone());
    none.share();
    EXPECT_FALSE(none.alone());
}

} // namespace
