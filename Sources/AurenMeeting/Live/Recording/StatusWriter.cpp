#include "AurenMeeting/Live/Recording/StatusWriter.hpp"

#include <stop_token>
#include <string>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionNamingStore.hpp"

namespace auren {

const Log& StatusWriter::log() {
    static const Log logger("recorder");
    return logger;
}

std::shared_ptr<StatusWriter> StatusWriter::make(Request request) {
    auto writer = std::make_shared<StatusWriter>(Private{}, std::move(request));
    writer->startHeartbeat();
    return writer;
}

StatusWriter::StatusWriter(Private, Request request)
    : session_(std::move(request.session)),
      url_(session_ / "status.json"),
      interval_(request.heartbeat),
      timer_(std::move(request.timer)),
      observer_(std::move(request.observer)),
      keepsReserve_(!request.write),
      fileWrite_(request.write ? std::move(request.write)
                               : FileWrite([env = request.env](const RecorderStatus& status,
                                                               const std::filesystem::path& url) {
                                     AtomicFile::writeJSON(nlohmann::json(status), url, 0600, env);
                                 })),
      now_(request.now ? std::move(request.now) : Clock([env = request.env] { return env.get().wallNow(); })),
      pause_(request.pause ? std::move(request.pause)
                           : Pause([](BootClock::duration wait) { sleepFor(wait, std::stop_token{}); })),
      sendOff_(request.sendOff ? std::move(request.sendOff)
                               : SendOff([&workers = request.workers.get()](std::function<void()> job) {
                                     return workers.submit([job = std::move(job)](std::stop_token) { job(); });
                                 })),
      reserveURL_(session_ / reserveName),
      env_(request.env) {
    RecorderStatus initial = std::move(request.initial);
    initial.sequence += 1;
    initial.updatedAt = now_();
    fileWrite_(initial, url_);
    if (observer_) observer_(initial);
    status_ = std::move(initial);
    if (keepsReserve_) {
        const MutexLock lock(mutex_);
        makeReserve();
    }
}

StatusWriter::~StatusWriter() { stopHeartbeat(); }

void StatusWriter::publish(const RecorderStatus& status) {
    RecorderStatus copy = status;
    try {
        if (auto name = SessionNamingStore::name(session_, copy.sessionID, env_)) copy.name = std::move(*name);
    } catch (...) {
        // The status keeps the name it has.
    }
    copy.sequence = status_.sequence + 1;
    copy.updatedAt = now_();
    fileWrite_(copy, url_);
    status_ = copy;
    if (observer_) observer_(copy);
}

void StatusWriter::write(const RecorderStatus& status) {
    if (status.phase == RecorderPhase::exited) {
        // The speaker lock's work runs on this thread, with the writer's lock still held.
        SessionArchive::withSpeakerLock(session_, speakerLockTimeout, env_,
                                        [&]() AUREN_NO_THREAD_SAFETY_ANALYSIS { publish(status); });
    } else {
        publish(status);
    }
}

void StatusWriter::update(const Change& change) {
    const MutexLock lock(mutex_);
    if (finished_) return;
    const RecorderPhase previous = status_.phase;
    RecorderStatus changed = status_;
    change(changed);
    if (changed.phase == RecorderPhase::exited) changed.phase = previous;
    // The held record keeps the change even when the write fails; the next
    // publication (at the latest the heartbeat) carries it.
    const std::int64_t sequence = status_.sequence;
    const Date updatedAt = status_.updatedAt;
    status_ = changed;
    status_.sequence = sequence;
    status_.updatedAt = updatedAt;
    write(status_);
    postponeHeartbeat();
}

void StatusWriter::finish(const RecorderExit& exit) {
    {
        const MutexLock lock(mutex_);
        if (finished_) return;
    }
    stopHeartbeat();
    std::exception_ptr lastError;
    std::string sessionID;
    for (int attempt = 1; attempt <= exitAttempts; ++attempt) {
        {
            const MutexLock lock(mutex_);
            if (finished_) return;
            // A full disk has room for the record once the reserve is empty.
            releaseReserve();
            RecorderStatus status = status_;
            status.phase = RecorderPhase::exited;
            status.exit = exit;
            status.progress.reset();
            try {
                write(status);
                finished_ = true;
                removeReserve();
                return;
            } catch (...) {
                lastError = std::current_exception();
            }
            sessionID = status_.sessionID;
        }
        log().error("Session %{public}s: cannot write the exited status (attempt %{public}ld of %{public}ld): %{public}s",
                    {sessionID, std::to_string(attempt), std::to_string(exitAttempts), errorDescription(lastError)});
        if (attempt < exitAttempts) pause_(std::chrono::milliseconds(100) * attempt);
    }
    startHeartbeat();
    std::rethrow_exception(lastError);
}

RecorderStatus StatusWriter::current() const {
    const MutexLock lock(mutex_);
    return status_;
}

bool StatusWriter::isFinished() const {
    const MutexLock lock(mutex_);
    return finished_;
}

void StatusWriter::beat() {
    const MutexLock lock(mutex_);
    if (finished_) return;
    try {
        write(status_);
    } catch (...) {
        log().error("Session %{public}s: cannot refresh status.json: %{public}s",
                    {status_.sessionID, errorDescription(std::current_exception())});
    }
}

void StatusWriter::makeReserve() {
    try {
        AtomicFile::write(std::string(static_cast<std::size_t>(reserveBytes), '\0'), reserveURL_, 0600, env_);
        reserveMade_ = true;
        reserveHeld_ = true;
    } catch (...) {
        log().error("Session %{public}s: cannot keep room for the exited status: %{public}s",
                    {status_.sessionID, errorDescription(std::current_exception())});
    }
}

void StatusWriter::releaseReserve() {
    if (!reserveHeld_) return;
    reserveHeld_ = false;
    try {
        AtomicFile::truncate(reserveURL_, 0, env_);
    } catch (...) {
        log().error("Session %{public}s: cannot free the room kept for the exited status: %{public}s",
                    {status_.sessionID, errorDescription(std::current_exception())});
    }
}

void StatusWriter::removeReserve() {
    if (!reserveMade_) return;
    reserveMade_ = false;
    const bool removed = AtomicFile::removeRegularFile(reserveURL_, nullptr, env_);
    if (!removed) {
        log().notice("Session %{public}s: the emptied %{public}s stays in its folder", {status_.sessionID, reserveName});
    }
}

void StatusWriter::startHeartbeat() {
    std::uint64_t generation = 0;
    {
        const MutexLock lock(heartbeatMutex_);
        generation = ++heartbeatGeneration_;
        beating_ = true;
    }
    scheduleBeat(timer_->now() + interval_, generation);
}

void StatusWriter::postponeHeartbeat() {
    std::function<void()> cancel;
    std::uint64_t generation = 0;
    {
        const MutexLock lock(heartbeatMutex_);
        if (!beating_) return;
        generation = ++heartbeatGeneration_;
        cancel = std::exchange(cancelBeat_, nullptr);
    }
    if (cancel) cancel();
    scheduleBeat(timer_->now() + interval_ + interval_ / 4, generation);
}

void StatusWriter::stopHeartbeat() {
    std::function<void()> cancel;
    {
        const MutexLock lock(heartbeatMutex_);
        ++heartbeatGeneration_;
        beating_ = false;
        cancel = std::exchange(cancelBeat_, nullptr);
    }
    if (cancel) cancel();
}

void StatusWriter::scheduleBeat(BootClock::time_point deadline, std::uint64_t generation) {
    std::weak_ptr<StatusWriter> weak = weak_from_this();
    // On the timer's thread: the beat takes the lock and writes, which may
    // wait for an update's hanging write, so it runs elsewhere. The beat
    // holds the writer weakly too: one that runs after the writer is gone,
    // finished or its heartbeat stopped or put off writes nothing.
    auto fire = [weak, deadline, generation] {
        const auto writer = weak.lock();
        if (!writer || !writer->isCurrentBeat(generation)) return;
        const bool sent = writer->sendOff_([weak, deadline, generation] {
            const auto writer = weak.lock();
            if (!writer || !writer->isCurrentBeat(generation)) return;
            writer->beat();
            writer->scheduleBeatAfter(deadline, generation);
        });
        if (!sent) {
            // Names the file: the session's ID is held under the lock, which
            // the timer's thread does not wait for.
            log().error("Cannot refresh %{private}s: no worker takes the heartbeat", {writer->url_.string()});
            writer->scheduleBeatAfter(deadline, generation);
        }
    };
    if (!isCurrentBeat(generation)) return;
    // Scheduled without the lock: a timer may call `fire` at once, on this
    // thread, when the deadline has passed (a late beat follows at once). A
    // beat of a heartbeat stopped or put off meanwhile is cancelled here;
    // one left in the timer writes nothing.
    auto cancel = timer_->schedule(deadline, std::move(fire));
    {
        const MutexLock lock(heartbeatMutex_);
        if (generation == heartbeatGeneration_) {
            cancelBeat_ = std::move(cancel);
            return;
        }
    }
    cancel();
}

void StatusWriter::scheduleBeatAfter(BootClock::time_point deadline, std::uint64_t generation) {
    // Missed beats are not made up: a late beat is followed one interval
    // after now.
    auto next = deadline + interval_;
    const auto now = timer_->now();
    if (next < now) next = now;
    scheduleBeat(next, generation);
}

bool StatusWriter::isCurrentBeat(std::uint64_t generation) {
    const MutexLock lock(heartbeatMutex_);
    return generation == heartbeatGeneration_;
}

}  // namespace auren
