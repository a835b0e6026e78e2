#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define AUREN_COUNTED_ALLOCATOR 1
#endif
#endif

#ifdef AUREN_COUNTED_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace auren::testsupport {

// The most heap a piece of work held at once beyond what was held when it
// started, in bytes asked of malloc and operator new (the allocator's own
// red zones and bookkeeping not counted), on every thread: counted by the
// sanitizer's allocator hooks, so only in a sanitized build (the debug
// build's AddressSanitizer, ThreadSanitizer); elsewhere nothing is measured.
// A limit on the address space would not do: AddressSanitizer reserves
// terabytes of it for its shadow.
class PeakAllocation {
public:
    static constexpr bool available() {
#ifdef AUREN_COUNTED_ALLOCATOR
        return true;
#else
        return false;
#endif
    }

    // The peak while `work` ran; nothing when no allocator counts.
    template <typename Work>
    static std::optional<std::size_t> during(Work&& work) {
#ifdef AUREN_COUNTED_ALLOCATOR
        install();
        current().store(0);
        peak().store(0);
        armed().store(true);
        struct Disarm {
            ~Disarm() { armed().store(false); }
        } disarm;
        work();
        return static_cast<std::size_t>(peak().load());
#else
        work();
        return std::nullopt;
#endif
    }

private:
    static std::atomic<std::int64_t>& current() {
        static std::atomic<std::int64_t> value{0};
        return value;
    }
    static std::atomic<std::int64_t>& peak() {
        static std::atomic<std::int64_t> value{0};
        return value;
    }
    static std::atomic<bool>& armed() {
        static std::atomic<bool> value{false};
        return value;
    }

#ifdef AUREN_COUNTED_ALLOCATOR
    static void allocated(const volatile void*, std::size_t size) {
        if (!armed().load(std::memory_order_relaxed)) return;
        const std::int64_t now = current().fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
        std::int64_t seen = peak().load();
        while (now > seen && !peak().compare_exchange_weak(seen, now)) {
        }
    }
    static void freed(const volatile void* pointer) {
        if (!armed().load(std::memory_order_relaxed) || pointer == nullptr) return;
        current().fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)));
    }
    static void install() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&allocated, &freed) != 0;
        (void)installed;
    }
#endif
};

}  // namespace auren::testsupport
