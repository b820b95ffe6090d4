// A stand-in for the C library's flock(), preloaded (LD_PRELOAD) into a start of the program to
// play a file system whose locks do not work. FLOCK_SHIM=enolck fails every lock with ENOLCK
// ("No locks available", as NFS does without its lock service); any other value takes every
// lock and locks nothing, as some network and FUSE file systems do.

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int flock(int, int)
{
    const char* mode = std::getenv("FLOCK_SHIM");
    if (mode && std::strcmp(mode, "enolck") == 0) {
        errno = ENOLCK;
        return -1;
    }
    return 0;
}
