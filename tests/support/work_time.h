#pragma once

// The work a test bounds, measured as CPU time: a busy machine makes work wait longer for its
// turns on a core, but does not make it more, so a bound on it holds however loaded the machine
// is. Time on the wall is left to what must wait for something outside (a peer, a child).

#include <ctime>

namespace testing_support {

/// The CPU time `clock` has counted, in ms.
inline double cpu_ms(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// The work done since its construction, by the calling thread (CLOCK_THREAD_CPUTIME_ID: the
/// GUI thread of a view) or by the whole process (CLOCK_PROCESS_CPUTIME_ID: with the threads a
/// step starts).
class WorkTimer {
  public:
    explicit WorkTimer(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) : _clock(clock), _start(cpu_ms(clock)) {}
    double elapsed_ms() const { return cpu_ms(_clock) - _start; }
    void restart() { _start = cpu_ms(_clock); }

  private:
    clockid_t _clock;
    double _start;
};

} // namespace testing_support
