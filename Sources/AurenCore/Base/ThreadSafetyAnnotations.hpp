#pragma once

// Clang's thread-safety attributes (-Wthread-safety), as the compiler's
// analysis documents them; nothing under other compilers. A member marked
// AUREN_GUARDED_BY(mutex_) is read and written only while `mutex_` (an
// auren::Mutex) is held; a function marked AUREN_REQUIRES(mutex_) is called
// only with it held. libstdc++'s std::mutex carries no such attributes: the
// classes checked hold an auren::Mutex.
#if defined(__clang__)
#define AUREN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define AUREN_THREAD_ANNOTATION(x)
#endif

#define AUREN_CAPABILITY(x) AUREN_THREAD_ANNOTATION(capability(x))
#define AUREN_SCOPED_CAPABILITY AUREN_THREAD_ANNOTATION(scoped_lockable)
#define AUREN_GUARDED_BY(x) AUREN_THREAD_ANNOTATION(guarded_by(x))
#define AUREN_PT_GUARDED_BY(x) AUREN_THREAD_ANNOTATION(pt_guarded_by(x))
#define AUREN_REQUIRES(...) AUREN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define AUREN_ACQUIRE(...) AUREN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define AUREN_RELEASE(...) AUREN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define AUREN_TRY_ACQUIRE(...) AUREN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define AUREN_EXCLUDES(...) AUREN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define AUREN_RETURN_CAPABILITY(x) AUREN_THREAD_ANNOTATION(lock_returned(x))
#define AUREN_NO_THREAD_SAFETY_ANALYSIS AUREN_THREAD_ANNOTATION(no_thread_safety_analysis)
