#pragma once

// The bytes the program's allocations hold, for tests that bound what a piece of work keeps.

#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the bytes its allocations hold (its header is not installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace testing_support {

/// The bytes the program's allocations hold at this moment. Unlike the resident memory it does
/// not count pages that freed memory left touched (the sanitizer keeps freed blocks in
/// quarantine and hands out fresh ones), which grew with what else ran meanwhile.
inline qint64 live_heap_bytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

} // namespace testing_support
