/*
 * Drives a dictation controller through whole dictations, with a scripted microphone and
 * recognizer in place of real ones. Time and the controller's jobs move when a test advances the
 * timer or runs the executor, while opening the services happens on a real worker pool, so tests
 * poll until that work has come back as jobs. Gates park a start-up at a chosen point, and each
 * published status is recorded in order for the tests to compare. The last test checks on its own
 * how transcript segments are joined into text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDictation/Controller/DictationController.hpp"
#include "Support/TestGate.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace DictationControllerTests {

using namespace std::chrono_literals;
using testsupport::TestGate;

// 160 equal samples at 16 kHz, which is 10 ms. The contents never differ, so tests tell frames
// apart by their start time.
PCMFrame frameAt(double start) { return PCMFrame(std::vector<float>(160, 0.1f), 16000, 1, start); }

TranscriptUpdate update(double start, double end, std::string text, bool isFinal) {
    TranscriptUpdate made;
    made.segment.start = start;
    made.segment.end = end;
    made.segment.text = std::move(text);
    made.isFinal = isFinal;
    return made;
}

TranscriptSegment segment(double start, double end, std::string text) {
    TranscriptSegment made;
    made.start = start;
    made.end = end;
    made.text = std::move(text);
    return made;
}

// A microphone whose frames the test queues; its start may wait at a gate.
class ScriptedCapture final : public DictationCapture {
public:
    // Not owned. Set it before the dictation begins, and keep the gate alive until start() has
    // returned; null lets start() through at once.
    TestGate* startGate = nullptr;

    // Set before the gate is waited at, so a test can see that the start is under way while it
    // still hangs. It is atomic because it is read without the mutex.
    std::atomic<bool> startEntered{false};

    void start() override {
        startEntered = true;
        // Waited at before the mutex is taken: with the lock held, stop(), queue() and the
        // counters would block for as long as the start hangs. A start therefore counts in starts_
        // only once it is past the gate.
        if (startGate) startGate->wait();
        std::lock_guard lock(mutex_);
        ++starts_;
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        ++stops_;
        // Nothing resets this, so after a stop the capture hands out what is still queued and then
        // reports its end.
        ended_ = true;
        changed_.notify_all();
    }
    std::optional<CapturedAudio> nextFrame(std::stop_token token) override {
        std::unique_lock lock(mutex_);
        // Wakes for a frame, for stop() or for a stop request on the token. Queued frames win over
        // both endings: they are handed out first, and nullopt comes once the queue is empty.
        changed_.wait(lock, token, [&] { return ended_ || !frames_.empty(); });
        if (frames_.empty()) return std::nullopt;
        CapturedAudio item = std::move(frames_.front());
        frames_.pop_front();
        ++taken_;
        changed_.notify_all();
        return item;
    }

    void queue(std::string track, double start) {
        std::lock_guard lock(mutex_);
        frames_.push_back(CapturedAudio{std::move(track), frameAt(start)});
        changed_.notify_all();
    }
    // Counts frames of all tracks, including those the controller takes and then ignores.
    int taken() const {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    int starts() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }
    int stops() const {
        std::lock_guard lock(mutex_);
        return stops_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<CapturedAudio> frames_;
    bool ended_ = false;
    int taken_ = 0;
    int starts_ = 0;
    int stops_ = 0;
};

// A recognizer that notes the start time of each frame it gets and answers finish() with prepared
// segments, whatever was appended. The counters and the list are locked because the controller may
// call from another thread than the test's.
class ScriptedSpeech final : public DictationSpeech {
public:
    // Written by the test without the lock, so it has to be filled in before the dictation begins.
    std::vector<TranscriptSegment> finalSegments;

    void append(const PCMFrame& frame) override {
        std::lock_guard lock(mutex_);
        appended_.push_back(frame.startTime());
    }
    std::vector<TranscriptSegment> finish() override {
        std::lock_guard lock(mutex_);
        ++finishes_;
        return finalSegments;
    }
    void cancel() noexcept override {
        std::lock_guard lock(mutex_);
        ++cancels_;
    }
    std::vector<double> appended() const {
        std::lock_guard lock(mutex_);
        return appended_;
    }
    int cancels() const {
        std::lock_guard lock(mutex_);
        return cancels_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> appended_;
    int finishes_ = 0;
    int cancels_ = 0;
};

class CountedHold final : public PowerAssertionHandle {
public:
    // Refers to a counter of the rig, which must outlive the handle. Each release() call counts,
    // so a hold released twice would show as 2.
    explicit CountedHold(int& released) : released_(released) {}
    void release() override { ++released_; }

private:
    int& released_;
};

// The manual executor, where the test may hold back the next job posted
// (the order the controller's jobs run in is then the test's to choose).
class HoldingExecutor final : public Executor {
public:
    explicit HoldingExecutor(std::shared_ptr<ManualExecutor> inner) : inner_(std::move(inner)) {}

    // Hands out the inner executor's pool, so work given straight to the pool is not held back.
    WorkerPool* workers() const noexcept override { return inner_->workers(); }
    void post(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            if (holdNext_) {
                // Cleared under the same lock that tests it, so exactly one job is held and the
                // one after it passes through.
                holdNext_ = false;
                held_ = std::move(job);
                return;
            }
        }
        // Posted after the lock is dropped, so the inner executor is never entered with mutex_
        // held.
        inner_->post(std::move(job));
    }

    void holdNext() {
        std::lock_guard lock(mutex_);
        holdNext_ = true;
    }
    bool holding() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(held_);
    }
    // Queues the held job behind what waits.
    void release() {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            // Emptying held_ here makes holding() false again and turns a second release() into a
            // no-op.
            job = std::exchange(held_, nullptr);
        }
        if (job) inner_->post(std::move(job));
    }

private:
    const std::shared_ptr<ManualExecutor> inner_;
    mutable std::mutex mutex_;
    bool holdNext_ = false;
    std::function<void()> held_;
};

// The controller on a manual executor and timer, with scripted services.
struct ControllerRig {
    WorkerPool pool{2, "dictation-test"};
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>(pool);
    std::shared_ptr<HoldingExecutor> holding = std::make_shared<HoldingExecutor>(executor);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    // Read when the controller asks, not when the rig is built, so a test can change it up to
    // begin().
    std::string permission = "authorized";
    // Makes the opening of the speech session hang until the gate opens. The opening has to run on
    // the pool for this: on the test's thread it would block the very code that opens the gate.
    TestGate* speechGate = nullptr;
    // Sent from inside makeSpeech, before the controller has the session it belongs to.
    std::optional<TranscriptUpdate> updateWhileOpening;
    std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
    std::shared_ptr<ScriptedSpeech> speech = std::make_shared<ScriptedSpeech>();
    // Guards sessionsOpened and sendUpdate, which makeSpeech writes while the test may read them.
    std::mutex sessionMutex;
    std::function<void(const TranscriptUpdate&)> sendUpdate;
    int sessionsOpened = 0;
    int holdsTaken = 0;
    int holdsReleased = 0;
    std::vector<DictationStatus> statuses;
    std::function<void(const DictationStatus&)> onStatus;
    std::shared_ptr<DictationController> controller;

    ControllerRig() {
        DictationDependencies dependencies;
        dependencies.permission = [this] { return permission; };
        dependencies.makeCapture = [this]() -> std::shared_ptr<DictationCapture> { return capture; };
        dependencies.makeSpeech = [this](const DictationSpeechRequest& request) -> std::shared_ptr<DictationSpeech> {
            if (updateWhileOpening) request.onUpdate(*updateWhileOpening);
            if (speechGate) speechGate->wait();
            // Locked after the gate, so opened() still answers while a session hangs in opening.
            std::lock_guard lock(sessionMutex);
            ++sessionsOpened;
            sendUpdate = request.onUpdate;
            return speech;
        };
        dependencies.keepDisplayAwake = [this](const std::string&) -> std::shared_ptr<PowerAssertionHandle> {
            ++holdsTaken;
            return std::make_shared<CountedHold>(holdsReleased);
        };
        DictationControllerSetup setup;
        // The controller posts through the holding executor, while the tests run the manual one
        // inside it. A held job therefore stays out of runUntilIdle() until it is released.
        setup.executor = holding;
        setup.locale = "en-US";
        // In seconds; the start-up limit test advances the timer by 119 and then 1 to meet it.
        setup.startupTimeout = 120;
        setup.onUpdate = [this](const DictationStatus& status) {
            // Recorded before onStatus runs: a callback that calls the controller again publishes
            // its own status after this one, which keeps the list in order.
            statuses.push_back(status);
            if (onStatus) onStatus(status);
        };
        setup.dependencies = std::move(dependencies);
        setup.timer = timer;
        controller = DictationController::make(std::move(setup));
    }

    // The order matters, since the callbacks and jobs refer to the rig. The controller goes first,
    // then a job still held is queued so that it runs with the rest, and the pool is shut down
    // last, while the members are still there.
    ~ControllerRig() {
        controller.reset();
        holding->release();
        executor->runUntilIdle();
        pool.shutdown();
    }

    // Pumps the executor until `condition` holds (work on the pool comes
    // back as jobs).
    void pumpUntil(const std::function<bool()>& condition) {
        // The executor is drained before each look at the condition, because pool work ends at a
        // moment the test does not control. A timeout fails the test but leaves only this helper,
        // so the test's next lines still run.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            executor->runUntilIdle();
            return condition();
        }));
    }
    void pumpUntilPhase(DictationPhase phase) {
        // Looks at the present phase after a full drain. A phase that is entered and left within
        // one drain is not seen here, only in `statuses`.
        pumpUntil([&] { return controller->status().phase == phase; });
    }
    int opened() {
        std::lock_guard lock(sessionMutex);
        return sessionsOpened;
    }
    void send(const TranscriptUpdate& made) {
        // Copied under the lock and called without it. A session must have been opened before,
        // since calling an empty std::function throws.
        std::function<void(const TranscriptUpdate&)> callback;
        {
            std::lock_guard lock(sessionMutex);
            callback = sendUpdate;
        }
        callback(made);
    }
    // One entry per published status, so a phase repeats when several updates arrive in it.
    std::vector<DictationPhase> phases() const {
        std::vector<DictationPhase> seen;
        for (const auto& status : statuses) seen.push_back(status.phase);
        return seen;
    }
};

TEST(DictationController, PermissionOtherThanAuthorizedFailsAtOnceWithItsSentence) {
    const std::string blocked =
        "Microphone access is blocked. Check that a microphone is connected and not muted in the sound settings.";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"denied", blocked},
        {"restricted", blocked},
        {"notDetermined", "Microphone access has not been granted. Use Murmel microphone setup before dictating."},
        {"unknown", "Microphone access is unavailable. Check Murmel microphone settings and try again."},
    };
    for (const auto& [permission, message] : cases) {
        ControllerRig rig;
        rig.permission = permission;
        EXPECT_TRUE(rig.controller->begin()) << permission;
        rig.executor->runUntilIdle();
        // Asserted, not just expected, because the lines below index the second status.
        ASSERT_EQ(rig.phases(), (std::vector{DictationPhase::preparing, DictationPhase::failed})) << permission;
        EXPECT_EQ(rig.statuses[1].message, message);
        EXPECT_EQ(rig.statuses[1].utteranceID, rig.statuses[0].utteranceID);
        EXPECT_EQ(rig.opened(), 0);
        // The hold is taken even for a dictation that is refused, so it must also be given back.
        EXPECT_EQ(rig.holdsTaken, 1);
        EXPECT_EQ(rig.holdsReleased, 1);
        // The dictation is over: the next press is taken.
        EXPECT_TRUE(rig.controller->begin()) << permission;
        // Two more statuses without another run of the executor: begin() itself has published both
        // preparing and failed by the time it returns.
        EXPECT_EQ(rig.statuses.size(), 4u);
    }
}

TEST(DictationController, ACallbackThatCancelsOnPreparingStopsTheStartUp) {
    ControllerRig rig;
    rig.onStatus = [&](const DictationStatus& status) {
        // Runs inside begin(), which still returns true but must notice on the way back that its
        // dictation is gone.
        if (status.phase == DictationPhase::preparing) rig.controller->cancel();
    };
    EXPECT_TRUE(rig.controller->begin());
    rig.executor->runUntilIdle();
    EXPECT_EQ(rig.phases(), (std::vector{DictationPhase::preparing, DictationPhase::idle}));
    EXPECT_EQ(rig.statuses[1], DictationStatus{});
    EXPECT_EQ(rig.opened(), 0);
    EXPECT_EQ(rig.capture->starts(), 0);
    // Compared with each other and not with a number, so it holds whether or not a hold was taken
    // before the callback cancelled.
    EXPECT_EQ(rig.holdsReleased, rig.holdsTaken);
}

TEST(DictationController, ADictationFromPressToResult) {
    ControllerRig rig;
    rig.speech->finalSegments = {segment(0, 1, "hello there"), segment(1, 2, "how are you")};
    std::vector<double> tapped;
    rig.controller->frameTap = [&](const UUID&, const PCMFrame& frame) { tapped.push_back(frame.startTime()); };

    EXPECT_TRUE(rig.controller->begin());
    rig.pumpUntilPhase(DictationPhase::listening);
    // A press during a dictation is refused, and it must not take a second hold either.
    EXPECT_FALSE(rig.controller->begin());
    EXPECT_EQ(rig.holdsTaken, 1);
    EXPECT_EQ(rig.holdsReleased, 0);

    rig.capture->queue("mic", 0.0);
    rig.capture->queue("system", 0.5);
    rig.capture->queue("mic", 1.0);
    // All three frames leave the capture, but the "system" one reaches neither the recognizer nor
    // the tap, hence 3 taken and 2 tapped.
    rig.pumpUntil([&] { return tapped.size() == 2 && rig.capture->taken() == 3; });
    EXPECT_EQ(rig.speech->appended(), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(tapped, (std::vector<double>{0.0, 1.0}));

    rig.send(update(0, 1, "hello there", true));
    rig.send(update(1, 1.5, "how", false));
    // Preparing, listening and one status for each of the two updates.
    rig.pumpUntil([&] { return rig.statuses.size() == 4; });
    const DictationStatus listening = rig.statuses.back();
    EXPECT_EQ(listening.phase, DictationPhase::listening);
    // The finalized segment alone is committed; `text` also shows the provisional "how".
    EXPECT_EQ(listening.committedText, DictationStatus::transcript({segment(0, 1, "hello there")}, {}, nullptr));
    EXPECT_NE(listening.text, listening.committedText);
    EXPECT_NE(listening.text.find("how"), std::string::npos);

    // A rejected update (an invalid range) publishes nothing.
    rig.send(update(3, 2, "backwards", false));
    rig.executor->runUntilIdle();
    EXPECT_EQ(rig.statuses.size(), 4u);

    rig.controller->end();
    // end() publishes the finalizing status before it returns, so the count already includes it.
    const auto finalizingCount = rig.statuses.size();
    rig.controller->end();  // while finalizing: nothing
    EXPECT_EQ(rig.statuses.size(), finalizingCount);
    rig.pumpUntilPhase(DictationPhase::result);
    ASSERT_GE(rig.statuses.size(), 2u);
    const DictationStatus& finalizing = rig.statuses[rig.statuses.size() - 2];
    EXPECT_EQ(finalizing.phase, DictationPhase::finalizing);
    // The preview stays on show while the dictation finalizes.
    EXPECT_EQ(finalizing.text, listening.text);
    const DictationStatus result = rig.statuses.back();
    // The result comes from what finish() returned, not from the updates: it ends in "how are
    // you", where the preview had got no further than "how".
    EXPECT_EQ(result.text, DictationStatus::transcript(rig.speech->finalSegments, {}, nullptr));
    EXPECT_EQ(result.committedText, "");
    EXPECT_EQ(result.message, std::nullopt);
    EXPECT_EQ(result.utteranceID, rig.statuses.front().utteranceID);
    EXPECT_EQ(rig.capture->stops(), 1);
    EXPECT_EQ(rig.holdsTaken, 1);
    EXPECT_EQ(rig.holdsReleased, 1);

    // Key releases and updates of the finished dictation change nothing.
    rig.controller->end();
    rig.send(update(2, 3, "late", true));
    rig.executor->runUntilIdle();
    EXPECT_EQ(rig.statuses.back(), result);

    // After a result, cancel() goes back to the default status. From there, further calls find
    // nothing to end and publish nothing.
    rig.controller->cancel();
    EXPECT_EQ(rig.statuses.back(), DictationStatus{});
    const auto count = rig.statuses.size();
    rig.controller->cancel();
    rig.controller->end();
    EXPECT_EQ(rig.statuses.size(), count);
}

TEST(DictationController, FinishingWithoutSegmentsGivesAnEmptyResult) {
    ControllerRig rig;
    EXPECT_TRUE(rig.controller->begin());
    rig.pumpUntilPhase(DictationPhase::listening);
    rig.controller->end();
    rig.pumpUntilPhase(DictationPhase::result);
    EXPECT_EQ(rig.statuses.back().text, "");
    EXPECT_EQ(rig.phases(), (std::vector{DictationPhase::preparing, DictationPhase::listening,
                                         DictationPhase::finalizing, DictationPhase::result}));
}

TEST(DictationController, UpdatesWhilePreparingOrOfAnOldDictationChangeNothing) {
    ControllerRig rig;
    rig.updateWhileOpening = update(0, 1, "too early", true);
    EXPECT_TRUE(rig.controller->begin());
    // The start-up's first job posts the preview's first read: it runs only
    // once the dictation listens, as it may on a busy machine.
    rig.holding->holdNext();
    rig.pumpUntilPhase(DictationPhase::listening);
    // Without a held job the order under test would not have happened, and the checks below would
    // pass for nothing.
    ASSERT_TRUE(rig.holding->holding());
    rig.holding->release();
    rig.executor->runUntilIdle();
    EXPECT_EQ(rig.phases(), (std::vector{DictationPhase::preparing, DictationPhase::listening}));
    EXPECT_EQ(rig.controller->status().text, "");

    // The first dictation's session still calls back during the second one.
    const auto firstSession = [&] {
        // Kept now, because the second dictation's session overwrites sendUpdate.
        std::lock_guard lock(rig.sessionMutex);
        return rig.sendUpdate;
    }();
    rig.controller->cancel();
    // A press may be refused while the cancelled dictation is still being cleaned up, so it is
    // repeated until one is taken. The polling ends with that one, so a single dictation starts.
    rig.pumpUntil([&] { return rig.controller->begin(); });
    rig.pumpUntilPhase(DictationPhase::listening);
    const auto count = rig.statuses.size();
    firstSession(update(5, 6, "stale", true));
    rig.executor->runUntilIdle();
    EXPECT_EQ(rig.statuses.size(), count);
}

TEST(DictationController, ReleaseWhilePreparingStopsWhatTheStartUpOpened) {
    ControllerRig rig;
    TestGate startGate;
    rig.capture->startGate = &startGate;
    EXPECT_TRUE(rig.controller->begin());
    // From here the start-up is parked inside the capture's start(), with the speech gate unused.
    rig.pumpUntil([&] { return rig.capture->startEntered.load(); });

    rig.controller->end();
    ASSERT_EQ(rig.statuses.back().phase, DictationPhase::finalizing);
    EXPECT_EQ(rig.statuses.back().message, "Finishing startup after key release.");
    // Given back on release, without waiting for the start-up that still hangs.
    EXPECT_EQ(rig.holdsReleased, 1);
    startGate.open();
    rig.pumpUntilPhase(DictationPhase::failed);
    EXPECT_EQ(rig.phases(),
              (std::vector{DictationPhase::preparing, DictationPhase::finalizing, DictationPhase::failed}));
    EXPECT_EQ(rig.statuses.back().message, "Released before the microphone was ready. Press and hold to try again.");
    EXPECT_EQ(rig.statuses.back().text, "");
    // The microphone did start once the gate opened, after the key was up, so it has to be stopped
    // again.
    EXPECT_EQ(rig.capture->stops(), 1);
    EXPECT_GE(rig.speech->cancels(), 1);
    // The finalization watchdog was disarmed with the failure.
    rig.timer->advance(60s);
    rig.executor->runUntilIdle();
    EXPECT_EQ(rig.statuses.back().message, "Released before the microphone was ready. Press and hold to try again.");
    EXPECT_TRUE(rig.controller->begin());
}

TEST(DictationController, AHungStartUpAfterReleaseTimesOutThenBlocksThePressUntilReleased) {
    ControllerRig rig;
    TestGate speechGate;
    rig.speechGate = &speechGate;
    EXPECT_TRUE(rig.controller->begin());
    rig.executor->runUntilIdle();
    // Makes sure that the start-up already hangs in the session's opening when the key is
    // released.
    speechGate.awaitWaiter();
    rig.controller->end();
    rig.executor->runUntilIdle();
    // The finalization limit is 30 s from the release: nothing happens at 29, and the next second
    // fails the dictation.
    rig.timer->advance(29s);
    rig.executor->runUntilIdle();
    EXPECT_EQ(rig.statuses.back().phase, DictationPhase::finalizing);
    rig.timer->advance(1s);
    rig.executor->runUntilIdle();
    EXPECT_EQ(rig.statuses.back().phase, DictationPhase::failed);
    EXPECT_EQ(rig.statuses.back().message, "Dictation finalization timed out. Try again.");
    // The start-up still hangs, so its clean-up has not finished.
    EXPECT_FALSE(rig.controller->begin());

    speechGate.open();
    // The session that opens too late is cancelled, and only after this clean-up is a press taken
    // again.
    rig.pumpUntil([&] { return rig.speech->cancels() >= 1; });
    rig.pumpUntil([&] { return rig.controller->begin(); });
    EXPECT_EQ(rig.capture->starts(), 0);
}

TEST(DictationController, AStartUpPastItsLimitFailsAndItsLateSessionIsCancelled) {
    ControllerRig rig;
    TestGate speechGate;
    rig.speechGate = &speechGate;
    EXPECT_TRUE(rig.controller->begin());
    rig.executor->runUntilIdle();
    speechGate.awaitWaiter();
    // One second short of the rig's start-up limit of 120 s, so the phase must not have changed
    // yet.
    rig.timer->advance(119s);
    rig.executor->runUntilIdle();
    EXPECT_EQ(rig.statuses.back().phase, DictationPhase::preparing);
    rig.timer->advance(1s);
    rig.executor->runUntilIdle();
    EXPECT_EQ(rig.phases(), (std::vector{DictationPhase::preparing, DictationPhase::failed}));
    EXPECT_EQ(rig.statuses.back().message, "Dictation startup timed out. Try again.");
    // Released at the timeout, although the session is still hanging in its opening.
    EXPECT_EQ(rig.holdsReleased, 1);

    speechGate.open();
    rig.pumpUntil([&] { return rig.speech->cancels() == 1; });
    rig.pumpUntil([&] { return rig.controller->begin(); });
    // The start-up was given up before it reached the microphone.
    EXPECT_EQ(rig.capture->starts(), 0);
}

TEST(DictationController, UpdatesBeyondTheBufferAreDroppedAndAllAppliedBeforeTheResult) {
    ControllerRig rig;
    EXPECT_TRUE(rig.controller->begin());
    rig.pumpUntilPhase(DictationPhase::listening);
    rig.controller->end();  // finalizing; the finish waits for the updates below
    std::thread recognizer([&] {
        for (int i = 0; i < 300; ++i) rig.send(update(i, i + 0.5, "w" + std::to_string(i), true));
    });
    // Joined before the executor runs again, so all 300 updates arrive with none applied in
    // between and the buffer has to fill up.
    recognizer.join();
    rig.pumpUntilPhase(DictationPhase::result);

    std::size_t updates = 0;
    // Each applied update shows as a finalizing status with committed text. The one published by
    // end() has none yet and is not counted.
    for (const auto& status : rig.statuses)
        if (status.phase == DictationPhase::finalizing && !status.committedText.empty()) ++updates;
    // Of w0 to w299 the first 256 are kept and the last 44 dropped: a full buffer refuses new
    // updates and does not push out old ones.
    EXPECT_EQ(updates, 256u);
    // The status just before the result, which must already hold all the updates that were kept.
    const DictationStatus& last = rig.statuses[rig.statuses.size() - 2];
    EXPECT_NE(last.committedText.find("w255"), std::string::npos);
    EXPECT_EQ(last.committedText.find("w256"), std::string::npos);
    EXPECT_EQ(rig.statuses.back().phase, DictationPhase::result);
}

TEST(DictationStatus, SegmentsAreJoinedInOrderOfStartFinalizedFirstAtEqualStarts) {
    struct Case {
        std::string name;
        std::vector<TranscriptSegment> finalized;
        std::vector<TranscriptSegment> provisional;
        std::string expected;
    };
    // The start decides across both lists and the end plays no part: at equal starts the
    // provisional segment ends at 1.5, before the final one's 2, and still comes second.
    const std::vector<Case> cases{
        {"final then provisional", {segment(0, 1, "one")}, {segment(1, 2, "two")}, "one two"},
        {"equal starts", {segment(1, 2, "final")}, {segment(1, 1.5, "volatile")}, "final volatile"},
        {"earlier provisional first", {segment(2, 3, "late")}, {segment(0, 1, "early")}, "early late"},
        {"nothing", {}, {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationStatus::transcript(c.finalized, c.provisional, nullptr), c.expected) << c.name;
}

}  // namespace DictationControllerTests
}  // namespace auren
