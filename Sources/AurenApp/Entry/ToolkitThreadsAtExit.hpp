#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

// Two threads Qt starts and ends itself: its D-Bus connection's (ended by
// its clean-up at exit) and the X event reader's (ended as the application
// goes). Qt's wait for such a thread returns before the thread has run its
// thread-specific clean-up, and Qt's own clean-up at exit then deletes the
// key that clean-up hangs on, so a thread still ending at that moment never
// frees its per-thread record (the leak checker of the sanitized build
// reports it, failing the app's exit). Waited for at exit, after the D-Bus
// clean-up and before Qt's: `install` registers the wait before Qt starts
// the D-Bus thread, as exit handlers run in the reverse order of their
// registration.
class ToolkitThreadsAtExit {
public:
    struct Wait {
        // The names of the threads to outlive (/proc's "comm", at most 15
        // characters).
        std::vector<std::string> names;
        // The names of the process's threads now.
        std::function<std::vector<std::string>()> threadNames;
        std::function<BootClock::time_point()> now;
        std::function<void(BootClock::duration)> pause;
        // Between two looks.
        BootClock::duration step;
        // A thread that still runs after this is left: the exit goes on.
        BootClock::duration limit;
    };

    // The names Qt gives its D-Bus connection's thread and its X event
    // reader.
    static constexpr const char* busThreadName = "QDBusConnection";
    static constexpr const char* xEventReaderName = "QXcbEventQueue";

    // Qt's thread names, a look every millisecond for at most two seconds,
    // over the process's threads and the clocks and pause given.
    static Wait toolkitThreads(std::function<BootClock::time_point()> now,
                               std::function<void(BootClock::duration)> pause);

    // Waits until no thread of the process bears one of the names; false
    // when one still does at the limit.
    static bool waitUntilEnded(const Wait& wait);

    // The names of this process's threads (/proc/self/task/*/comm); none
    // when /proc cannot be read.
    static std::vector<std::string> processThreadNames();

    // Registers the wait to run at the process's exit; once per process.
    static void install(Wait wait);

    // The host's pause between two looks: the calling thread sleeps.
    static void hostPause(BootClock::duration duration);
};

}  // namespace auren
