#pragma once

// A recorder in a real session folder with fake captures, a hand-moved
// timer and session clock, a counting stop source and scripted power events.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Recorder/ManualSessionClock.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Recording/RecordingDependencies.hpp"
#include "AurenMeeting/Live/Recording/EpochPlanning.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenMeetingTests/LiveSpeechFakes.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

using namespace std::chrono_literals;

// A capture whose start and stop do what the test says: return at once,
// throw, or wait until the test lets them go.
class FakeCapture final : public MeetingCapture {
public:
    enum class Behaviour { succeed, fail, hang };
    Behaviour startBehaviour = Behaviour::succeed;
    Behaviour stopBehaviour = Behaviour::succeed;
    std::string startError = "The capture failed.";
    double origin = 1000;
    std::set<std::string> unavailable;
    std::set<std::string> unavailableTails;
    std::int64_t dropped = 0;
    std::shared_ptr<CapturedAudioStream> stream = std::make_shared<CapturedAudioStream>(4096);

    const std::shared_ptr<CapturedAudioStream>& frames() const override { return stream; }
    double hostTimeOrigin() const override { return origin; }
    std::int64_t droppedBuffers() const override { return dropped; }
    std::set<std::string> unavailableTracks() const override { return unavailable; }
    std::set<std::string> unavailableTailTracks() const override { return unavailableTails; }

    // Called as the start begins, on the recorder's executor.
    std::function<void()> onStart;

    Task<void> start(CaptureRequest request) override {
        if (onStart) onStart();
        {
            std::lock_guard lock(mutex_);
            requests.push_back(request);
            ++starts;
        }
        co_await behave(startBehaviour, startRelease);
    }
    Task<void> stop() override {
        {
            std::lock_guard lock(mutex_);
            ++stops;
        }
        co_await behave(stopBehaviour, stopRelease);
        stream->finish();
    }

    // Lets a hanging start or stop return.
    void releaseStart() { resolve(startRelease); }
    void releaseStop() { resolve(stopRelease); }

    int startCount() {
        std::lock_guard lock(mutex_);
        return starts;
    }
    int stopCount() {
        std::lock_guard lock(mutex_);
        return stops;
    }
    std::vector<CaptureRequest> requests;

private:
    Task<void> behave(Behaviour behaviour, std::shared_ptr<std::optional<Resolver<void>>>& release) {
        if (behaviour == Behaviour::fail) throw AurenError::unavailable(startError);
        if (behaviour == Behaviour::hang) {
            auto made = makePending<void>();
            {
                std::lock_guard lock(mutex_);
                *release = made.first;
            }
            co_await std::move(made.second);
        }
    }
    void resolve(const std::shared_ptr<std::optional<Resolver<void>>>& release) {
        std::optional<Resolver<void>> resolver;
        {
            std::lock_guard lock(mutex_);
            resolver = *release;
        }
        if (resolver) resolver->resolve();
    }

    std::mutex mutex_;
    int starts = 0;
    int stops = 0;
    std::shared_ptr<std::optional<Resolver<void>>> startRelease = std::make_shared<std::optional<Resolver<void>>>();
    std::shared_ptr<std::optional<Resolver<void>>> stopRelease = std::make_shared<std::optional<Resolver<void>>>();
};

class CountingStopSource final : public RecorderStopSource {
public:
    bool shouldStop() const override { return stop.load(); }
    void restoreDefaultHandlers() override { ++restores; }
    bool stopsOnSignal() const noexcept override { return signal; }
    void setInterruptNotice(std::optional<std::string> line) override {
        std::lock_guard lock(mutex_);
        notices_.push_back(std::move(line));
    }
    // Every interrupt notice set so far, in order (none: cleared).
    std::vector<std::optional<std::string>> notices() {
        std::lock_guard lock(mutex_);
        return notices_;
    }
    std::atomic<bool> stop{false};
    std::atomic<int> restores{0};
    bool signal = true;

private:
    std::mutex mutex_;
    std::vector<std::optional<std::string>> notices_;
};

class FakePower final : public SystemPowerEvents {
public:
    std::vector<PowerEvent> pendingEvents() override { return {}; }
    std::vector<TimedPowerEvent> pendingTimedEvents() override { return std::exchange(events, {}); }
    void allowPowerChange(std::int64_t token) override { allowed.push_back(token); }
    bool isLidOpen() override { return lidOpen; }
    void observe() override {}
    void attach() override {}
    void detach() override {}
    std::vector<TimedPowerEvent> events;
    std::vector<std::int64_t> allowed;
    bool lidOpen = true;
};

class FakeAssertion final : public PowerAssertionHandle {
public:
    void release() override { released = true; }
    bool released = false;
};

// Everything a recorder test needs, around one session folder.
struct RecorderFixture {
    // The threads the recorder sends work to: the fixture's own, joined when
    // the test ends.
    WorkerPool workers;
    WorkerPool::ProcessScope usingWorkers{workers};
    TemporaryFolder root;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<ManualSessionClock> clock = std::make_shared<ManualSessionClock>(0);
    std::shared_ptr<CountingStopSource> stop = std::make_shared<CountingStopSource>();
    std::shared_ptr<FakePower> power = std::make_shared<FakePower>();
    std::deque<std::shared_ptr<FakeCapture>> captures;
    std::vector<std::shared_ptr<FakeCapture>> made;
    std::vector<std::string> messages;
    std::vector<std::shared_ptr<FakeAssertion>> assertions;
    FakeSpeechFactory speech;
    InputDevices devices = RecordingDependencies::placeholderDevices;
    std::mutex mutex;

    RecordingOptions options(AudioSource source = AudioSource::microphone) const {
        RecordingOptions o;
        o.name = "Standup";
        o.source = source;
        o.locale = "en-CA";
        o.root = root.path();
        o.recordOnly = true;
        o.microphone = RecordingOptions::microphoneFor(source);
        return o;
    }

    RecordingDependencies dependencies() {
        auto d = RecordingDependencies::make({
            .services = {WorkerPool::current(), testsupport::testEnv()},
            .makeCapture = [this]() -> std::shared_ptr<MeetingCapture> {
                std::lock_guard lock(mutex);
                auto capture = captures.empty() ? std::make_shared<FakeCapture>() : captures.front();
                if (!captures.empty()) captures.pop_front();
                made.push_back(capture);
                return capture;
            },
            .makeSpeech = speech.function(),
            .stop = stop,
            .reporter = RecordingReporter{nullptr,
                                          [this](const std::string& message) {
                                              std::lock_guard lock(mutex);
                                              messages.push_back(message);
                                          }},
            .makeClock = [clock = clock](double) -> std::shared_ptr<SessionClock> { return clock; },
            .freeSpace = std::make_shared<FixedFreeSpace>(std::int64_t{100'000'000'000}),
            .timeouts = StopTimeouts::standard,
            .power = power,
            .makePowerAssertion = [this](const std::string&) -> std::shared_ptr<PowerAssertionHandle> {
                auto assertion = std::make_shared<FakeAssertion>();
                assertions.push_back(assertion);
                return assertion;
            },
            .findInputDevices = [this] { return devices; },
        });
        d.makeStartingClock = [clock = clock] { return std::static_pointer_cast<SessionClock>(clock); };
        d.timer = timer;
        d.hostTime = [] { return 1000.0; };
        return d;
    }

    // A recorder on a new session in `o.root`, its writer working in the
    // environment of `d`'s services, as a recording's run makes it.
    std::shared_ptr<Recorder> make(const RecordingOptions& o, RecordingDependencies d) {
        auto archive = SessionArchive::create(o.root, {.name = o.name,
                                                       .source = o.source,
                                                       .locale = o.locale,
                                                       .backend = o.backend,
                                                       .id = o.sessionID,
                                                       .env = d.services.env});
        const auto plan = EpochPlanning::make(o, devices, true);
        return Recorder::make(main, archive, o, std::move(d), plan.value_or(EpochPlan{}));
    }

    // Runs the executor's jobs until `done`; false after 30 s without it.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!main->runOne()) std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Runs the executor's jobs and moves the timer in steps of `step` until
    // `done`; whether `done` came. The first 2000 steps follow each other
    // closely. The work on the pool's threads (a status write's flush, a lock
    // held by another process) takes real time, and on a busy machine it can
    // still be under way then: the timer goes on a step each 20 ms, for at most
    // two minutes more, so that the recording's own time-outs do not outrun it.
    bool driveUntil(const std::function<bool()>& done, BootClock::duration step = 100ms) {
        for (int i = 0; i < 2000; ++i) {
            main->runUntilIdle();
            if (done()) return true;
            timer->advance(step);
            std::this_thread::sleep_for(1ms);
        }
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            main->runUntilIdle();
            if (done()) return true;
            timer->advance(step);
            std::this_thread::sleep_for(20ms);
        }
        return done();
    }

    // Launches `task` and pumps until it ends; returns its result or rethrows.
    template <class T>
    T await(Task<T> task) {
        const auto running = launch(main, std::move(task));
        EXPECT_TRUE(pumpUntil([&] { return running.isFinished(); }));
        return running.get();
    }

    std::vector<std::string> messagesSoFar() {
        std::lock_guard lock(mutex);
        return messages;
    }
};

// The chunk writer's pump runner of a recorder that a test drives without
// `start`: closing chunks waits for it. Ends when the recorder finishes the
// pump or when the returned thread is destroyed, whichever comes first.
inline std::jthread runPump(const std::shared_ptr<Recorder>& recorder) {
    return std::jthread([pump = recorder->pump()](std::stop_token token) {
        try {
            pump->run(token);
        } catch (...) {
        }
    });
}

// Whether another process can take the session's writer lock at once.
inline bool writerLockFree(const std::filesystem::path& session) {
    return ChildProcess::run("/usr/bin/flock", {"-n", (session / ".writer.lock").string(), "/bin/true"}) == 0;
}

inline std::vector<ArchiveEvent> eventsOf(const std::filesystem::path& session, const std::string& kind) {
    std::vector<ArchiveEvent> found;
    for (const auto& event : SessionArchive::readEvents(session, testsupport::testEnv()).events) {
        if (event.kind == kind) found.push_back(event);
    }
    return found;
}

inline RecorderStatus statusFile(const std::filesystem::path& session) {
    return AtomicFile::readJSON<RecorderStatus>(session / "status.json", 1 << 20, testsupport::testEnv());
}

}  // namespace auren::testsupport
