#pragma once

#include <cassert>
#include <utility>

namespace auren {

// Binds a value on the constructing thread for as long as the scope lives;
// when it ends, the binding it replaced is back. Scopes end in the reverse
// order of their making. `Tag` tells apart bindings of the same type:
//
//   struct ReadHookTag;
//   using ReadHookScope = ThreadLocalScope<ReadHookTag, ReadHook>;
//   if (const ReadHook* hook = ReadHookScope::current()) ...
template <class Tag, class T>
class ThreadLocalScope {
public:
    explicit ThreadLocalScope(T value) : value_(std::move(value)), previous_(bound_) { bound_ = &value_; }
    ~ThreadLocalScope() {
        assert(bound_ == &value_ && "thread-local scopes end in the reverse order of their making");
        bound_ = previous_;
    }
    ThreadLocalScope(const ThreadLocalScope&) = delete;
    ThreadLocalScope& operator=(const ThreadLocalScope&) = delete;

    // The value of the innermost scope on the calling thread; null when none.
    static const T* current() noexcept { return bound_; }

private:
    T value_;
    const T* previous_;
    static inline thread_local const T* bound_ = nullptr;
};

}  // namespace auren
