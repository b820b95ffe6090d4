#pragma once

// The bytes the program's allocations hold, for tests that bound what a piece of work keeps.

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the bytes its allocations hold, and its hooks on every allocation
// and release (its header is not installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                                         void (*on_free)(const volatile void*));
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

#if defined(__SANITIZE_ADDRESS__)
namespace heap_detail {
inline std::atomic<bool> following{false};
inline std::atomic<qint64> grown{0};
inline std::atomic<qint64> most{0};

inline void on_malloc(const volatile void*, std::size_t size)
{
    if (!following.load(std::memory_order_relaxed))
        return;
    const qint64 now = grown.fetch_add(qint64(size), std::memory_order_relaxed) + qint64(size);
    for (qint64 seen = most.load(std::memory_order_relaxed);
         now > seen && !most.compare_exchange_weak(seen, now, std::memory_order_relaxed);) {
    }
}

inline void on_free(const volatile void* pointer)
{
    if (following.load(std::memory_order_relaxed))
        grown.fetch_sub(qint64(__sanitizer_get_allocated_size(pointer)), std::memory_order_relaxed);
}
} // namespace heap_detail
#endif

/// The most the allocations held beyond what they held before, at any moment while `work` ran:
/// each allocation and release is counted as it is made, so what a piece of work holds only for
/// a while (records read and let go of) counts too. None, and `work` not run, where the
/// allocator cannot be followed so (a build without the sanitizer).
inline std::optional<qint64> peak_heap_growth(const std::function<void()>& work)
{
#if defined(__SANITIZE_ADDRESS__)
    static const bool hooked =
        __sanitizer_install_malloc_and_free_hooks(heap_detail::on_malloc, heap_detail::on_free) != 0;
    if (!hooked)
        return std::nullopt;
    heap_detail::grown = 0;
    heap_detail::most = 0;
    heap_detail::following = true;
    struct Stop {
        ~Stop() { heap_detail::following = false; }
    } stop;
    work();
    return heap_detail::most.load();
#else
    Q_UNUSED(work);
    return std::nullopt;
#endif
}

} // namespace testing_support
