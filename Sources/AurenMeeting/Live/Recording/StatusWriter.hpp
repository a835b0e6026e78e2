#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Recorder/RecorderExit.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"

namespace auren {

// The only writer of a recorder's status.json. Every publication carries the
// previous sequence number plus one and the time of writing, and the
// meeting's current name; a heartbeat republishes the held status once per
// interval so readers can tell a live recorder from a dead one. A change
// published meanwhile stands for a beat: the next beat then comes an
// interval and a quarter after it, so that a recorder refreshing its status
// every tick is not written twice a tick (and its timer not woken for it). The exit
// record is written once, under the session's speaker lock, with three
// attempts; after it the writer writes nothing more.
//
// Writing status.json itself (the default write), the writer keeps a small
// reserve file beside it from its first status on and gives its space back
// right before the exit record is written, so that the exit record lands
// when the disk has filled up meanwhile; once the record is written the
// reserve goes.
//
// Every operation takes the writer's one lock for its whole length (the
// publications never overlap); the waits between exit attempts are taken
// without it. Held by std::shared_ptr; the heartbeat holds it weakly.
//
// The heartbeat's call on its timer only sends the beat off (to a worker): a
// beat waiting for the lock or for the disk (an update's write that hangs)
// never holds up the timer's other calls. The next beat is scheduled once the
// beat has written.
class StatusWriter : public std::enable_shared_from_this<StatusWriter> {
public:
    using Observer = std::function<void(const RecorderStatus&)>;
    using FileWrite = std::function<void(const RecorderStatus&, const std::filesystem::path&)>;
    using Change = std::function<void(RecorderStatus&)>;
    using Clock = std::function<Date()>;
    // Waits the given time between two exit attempts.
    using Pause = std::function<void(BootClock::duration)>;
    // Runs a heartbeat's beat away from the timer's thread; false when the
    // job was refused (it never runs).
    using SendOff = std::function<bool(std::function<void()>)>;

    static constexpr std::chrono::seconds speakerLockTimeout{2};
    static constexpr int exitAttempts = 3;
    // The reserve file's name in the session folder and its size.
    static constexpr const char* reserveName = ".status-reserve";
    static constexpr std::int64_t reserveBytes = 64 * 1024;

    // What a writer writes and through what: the session folder, the first
    // status, the heartbeat's interval and timer, and the optional services
    // below (none: the default named with them).
    struct Request {
        std::filesystem::path session;
        RecorderStatus initial{};
        BootClock::duration heartbeat{};
        std::shared_ptr<TaskTimer> timer;
        // Runs the beats unless `sendOff` is given; outlives the writer.
        std::reference_wrapper<WorkerPool> workers;
        Observer observer{};
        // None: status.json is replaced atomically with mode 0600 and the
        // reserve is made (a failure to make it is logged).
        FileWrite write{};
        // Dates every publication; none: the wall clock of `env`.
        Clock now{};
        // The clocks and file steps of the writer.
        std::reference_wrapper<const SystemEnv> env;
        // The waits between exit attempts; none: the calling thread sleeps
        // on the boot clock.
        Pause pause{};
        // Runs the beats; none: a worker of `workers`. A beat that cannot be
        // sent off is skipped, and the next one scheduled.
        SendOff sendOff{};
    };

    // Writes the first status (sequence plus one) at once and starts the
    // heartbeat on the request's timer; throws the first write's error.
    static std::shared_ptr<StatusWriter> make(Request request);

    ~StatusWriter();
    StatusWriter(const StatusWriter&) = delete;
    StatusWriter& operator=(const StatusWriter&) = delete;

    // Applies the change and publishes; a change that sets `exited` keeps
    // the previous phase. Does nothing once finished; throws the write's
    // error (the held status keeps the change).
    void update(const Change& change);

    // Writes the exit record: phase exited, the record, no progress. First
    // gives the reserve's space back, then makes three attempts, 0.1 s and
    // 0.2 s apart; after three failures the heartbeat starts again and the
    // last error is thrown. Once the record is written the reserve is
    // removed. Nothing once finished.
    void finish(const RecorderExit& exit);

    RecorderStatus current() const;
    bool isFinished() const;

    // One heartbeat: republishes the held status unless finished; a failure
    // is logged.
    void beat();

    const std::filesystem::path& url() const noexcept { return url_; }
    // The environment whose clocks and file steps the writer takes.
    const SystemEnv& env() const noexcept { return env_; }
    static const Log& log();

private:
    struct Private {};

public:
    StatusWriter(Private, Request request);

private:
    // With the lock held: publishes `status` (under the speaker lock when
    // its phase is exited).
    void write(const RecorderStatus& status) AUREN_REQUIRES(mutex_);
    void publish(const RecorderStatus& status) AUREN_REQUIRES(mutex_);
    void startHeartbeat();
    void stopHeartbeat();
    // After a published change: the next beat an interval and a quarter
    // from now, unless the heartbeat is stopped.
    void postponeHeartbeat() AUREN_EXCLUDES(heartbeatMutex_);
    void scheduleBeat(BootClock::time_point deadline, std::uint64_t generation);
    // After the beat due at `deadline`: the next one an interval after it,
    // or now when that has passed.
    void scheduleBeatAfter(BootClock::time_point deadline, std::uint64_t generation);
    bool isCurrentBeat(std::uint64_t generation);
    // With the lock held: makes the reserve, empties it (its space given
    // back), removes it. Failures are logged.
    void makeReserve() AUREN_REQUIRES(mutex_);
    void releaseReserve() AUREN_REQUIRES(mutex_);
    void removeReserve() AUREN_REQUIRES(mutex_);

    const std::filesystem::path session_;
    const std::filesystem::path url_;
    const BootClock::duration interval_;
    const std::shared_ptr<TaskTimer> timer_;
    const Observer observer_;
    // The writer writes status.json itself, and so keeps the reserve.
    const bool keepsReserve_;
    const FileWrite fileWrite_;
    const Clock now_;
    const Pause pause_;
    const SendOff sendOff_;
    const std::filesystem::path reserveURL_;
    // The file steps of every write, the speaker lock's included.
    const SystemEnv& env_;

    mutable Mutex mutex_;
    RecorderStatus status_ AUREN_GUARDED_BY(mutex_);
    bool finished_ AUREN_GUARDED_BY(mutex_) = false;
    // The reserve exists (holding its bytes while `reserveHeld_`).
    bool reserveMade_ AUREN_GUARDED_BY(mutex_) = false;
    bool reserveHeld_ AUREN_GUARDED_BY(mutex_) = false;

    Mutex heartbeatMutex_;
    std::function<void()> cancelBeat_ AUREN_GUARDED_BY(heartbeatMutex_);
    std::uint64_t heartbeatGeneration_ AUREN_GUARDED_BY(heartbeatMutex_) = 0;
    bool beating_ AUREN_GUARDED_BY(heartbeatMutex_) = false;
};

}  // namespace auren
