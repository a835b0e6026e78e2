#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

struct SystemEnv;

// The timing vocabulary of reading an article from a web page: the
// extractor's tuning, the clock of its document wait, deadlines, the error of
// a page script that did not answer in time, and when extraction attempts
// are made. Durations and instants are those of the boot clock, which keeps
// counting while the computer sleeps. The extractor (WebArticleExtractor,
// which runs the page scripts) names these as its own members.
struct WebLoadTiming {
    using Duration = BootClock::duration;
    using Instant = BootClock::time_point;

    // The extractor's four tuning values; every maker gives all four (the
    // tool and the app: 30 s, 1 s, 6 s and 50 words).
    struct Options {
        // The budget of one document wait, and what extraction allows beyond
        // the last attempt of a document cycle.
        Duration loadTimeout;
        // Delay of the first attempt after a document settled, and the spacing
        // of the further ones.
        Duration settle;
        // How long after the first attempt further ones are still made.
        Duration retryWindow;
        // The fewest words an article needs to be accepted.
        std::int64_t minimumWords;

        bool operator==(const Options&) const = default;
    };

    // The document wait's clock: the current instant and a sleep that ends
    // early with CancellationError when the sleeping task is cancelled. Both
    // may be called from any thread.
    struct LoadClock {
        std::function<Instant()> now;
        std::function<Task<void>(Duration)> sleep;

        // The clock of `timer` (a test's ManualTimer moves it by hand).
        static LoadClock on(std::shared_ptr<TaskTimer> timer);
        // The environment's boot clock, sleeping on its worker pool's timer.
        static LoadClock continuous(const SystemEnv& env);
    };

    // An instant of the boot clock by which a step must be done.
    struct Deadline {
        Instant end{};

        // What is left of it at `at`, never less than zero.
        Duration remaining(Instant at) const { return end > at ? end - at : Duration::zero(); }

        bool operator==(const Deadline&) const = default;
    };

    // A page script did not answer within its limit. It carries no text of
    // its own: callers say what was being waited for.
    struct ScriptTimeout : std::exception {
        const char* what() const noexcept override { return "A page script did not answer in time."; }
    };

    // The offsets from the start of a document cycle at which an article is
    // read: settle, then every settle more while before settle + retryWindow,
    // and settle + retryWindow last (negative durations count as zero). Never
    // empty, strictly rising.
    static std::vector<Duration> attemptSchedule(Duration settle, Duration retryWindow);
};

}  // namespace auren
