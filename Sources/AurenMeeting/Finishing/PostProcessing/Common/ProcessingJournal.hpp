#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"

namespace auren {

// The durable record of one post-processing run: postprocess.json in the
// session folder, rewritten whole (0600, through the durable write) after
// every change that matters, while other processes read it. Every progress
// report goes on to the run's caller; a report that only moves the fraction
// of the same stage, track and message is written at most once a quarter of
// a second. A failed write never stops the run: the first one is logged,
// the record in memory keeps the change and the next write carries it.
// Shared by the run's task and whatever threads report progress; every
// change and write happens under one mutex.
class ProcessingJournal {
public:
    using Forward = std::function<void(const PostProcessingProgress&)>;
    // The file write: the record, the file, its permissions.
    using Write = std::function<void(const PostProcessingRecord&, const std::filesystem::path&, std::uint16_t)>;
    using Clock = std::function<BootClock::time_point()>;
    using Now = std::function<Date()>;

    // The seams of the journal: the durable write, the boot clock of the
    // throttle and the wall clock of `updatedAt`.
    struct Effects {
        Write write;
        Clock clock;
        Now now;
        // The durable write through the file layer of `env`; the boot and
        // wall clocks of `env`.
        static Effects live(const SystemEnv& env);
    };

    // Fraction-only reports closer than this to the last successful write
    // stay in memory.
    static constexpr std::chrono::milliseconds throttle{250};
    static constexpr std::uint16_t permissions = 0600;

    // Writes nothing; `forward` may be empty.
    ProcessingJournal(const std::filesystem::path& session, PostProcessingRecord record, Forward forward,
                      Effects effects);
    ProcessingJournal(const ProcessingJournal&) = delete;
    ProcessingJournal& operator=(const ProcessingJournal&) = delete;

    const std::filesystem::path& url() const noexcept { return url_; }

    // Writes the first record; the write's error passes through unlogged.
    void begin();
    // Forwards `progress` on the calling thread, then stores it and writes
    // unless the throttle holds it back. Never throws; any thread.
    void progress(const PostProcessingProgress& progress);
    // Applies `change` to the record, stamps it and writes at once.
    void update(const std::function<void(PostProcessingRecord&)>& change);
    PostProcessingRecord currentRecord() const;

private:
    // Under the mutex.
    void write(BootClock::time_point now) AUREN_REQUIRES(mutex_);

    const std::filesystem::path url_;
    const Forward forward_;
    const Effects effects_;
    mutable Mutex mutex_;
    PostProcessingRecord record_ AUREN_GUARDED_BY(mutex_);
    std::optional<BootClock::time_point> lastWrite_ AUREN_GUARDED_BY(mutex_);
    bool loggedFailure_ AUREN_GUARDED_BY(mutex_) = false;
};

}  // namespace auren
