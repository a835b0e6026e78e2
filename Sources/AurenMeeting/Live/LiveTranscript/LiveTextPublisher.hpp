#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextFile.hpp"

namespace auren {

// The one writer of a recording's live.json. Live speech tracks hand it the
// complete volatile text of their track whenever it changes (`set`, from any
// thread, never waiting for the disk); a writer thread writes the whole state
// at most once per `interval`: the first change after a quiet spell at once,
// the changes of the following interval together at its end. `close` ends
// publishing and removes the file.
//
// Lock order: a live speech track's state lock before this publisher's lock;
// the publisher calls nothing else while holding its lock.
class LiveTextPublisher {
public:
    // Writes one file; may throw (a failure is dropped, the next change
    // writes the whole state again).
    using FileWrite = std::function<void(const LiveTextFile& file, const std::filesystem::path& url)>;

    static constexpr std::chrono::milliseconds interval{200};

    // A publisher of the file `url` whose writer runs on a worker of
    // `workers` (which outlives it) and dates each file on the wall clock of
    // `env` (which outlives it too). Without `write`, files are replaced
    // atomically with mode 0600; they are written and removed through the
    // file steps of `env`.
    static std::shared_ptr<LiveTextPublisher> make(std::filesystem::path url, BootClock::duration interval,
                                                   WorkerPool& workers, const SystemEnv& env,
                                                   FileWrite write = nullptr);
    // The publisher of `session`/live.json with the standard interval.
    static std::shared_ptr<LiveTextPublisher> make(const std::filesystem::path& session, WorkerPool& workers,
                                                   const SystemEnv& env);

    ~LiveTextPublisher();
    LiveTextPublisher(const LiveTextPublisher&) = delete;
    LiveTextPublisher& operator=(const LiveTextPublisher&) = delete;

    const std::filesystem::path& url() const noexcept { return url_; }

    // The complete current volatile text of `track`; an empty list removes
    // the track. Ignored after close and when nothing changed.
    void set(const std::string& track, std::vector<TranscriptSegment> segments);

    // Ends publishing: waits for a write under way (a writer waiting out its
    // interval ends at once), then removes live.json. Later `set` calls are
    // ignored. Blocking; a failed removal is only logged by the storage layer.
    void close();

private:
    struct Private {};

public:
    LiveTextPublisher(Private, std::filesystem::path url, BootClock::duration interval, WorkerPool& workers,
                      FileWrite write, const SystemEnv& env);

private:
    static void runWriter(std::weak_ptr<LiveTextPublisher> weak, std::stop_token token);
    // The next file to write, or nothing (the writer then ends).
    std::optional<LiveTextFile> nextFile();

    const std::filesystem::path url_;
    const BootClock::duration interval_;
    WorkerPool& workers_;
    const FileWrite fileWrite_;
    const SystemEnv& env_;
    std::weak_ptr<LiveTextPublisher> self_;

    Mutex mutex_;
    std::map<std::string, std::vector<TranscriptSegment>> volatile_ AUREN_GUARDED_BY(mutex_);
    bool dirty_ AUREN_GUARDED_BY(mutex_) = false;
    bool closed_ AUREN_GUARDED_BY(mutex_) = false;
    std::int64_t sequence_ AUREN_GUARDED_BY(mutex_) = 0;
    std::optional<TaskHandle<void>> writer_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
