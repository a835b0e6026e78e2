/*
 * Drives the meeting's screen capture through its whole life with a fake display system and a
 * hand-run executor, so that each test decides when a stream starts, fails or ends.
 * `CaptureHarness` wires the fakes to a real session on disk; its `settle` moves pending work
 * along, after which the tests look at the stream phases, the stop counts, the log and the stored
 * screen record. The common thread is that the capture goes on while one display is left and is
 * recorded as failed once none is.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioTestSupport.hpp"
#include "AurenAudio/Screen/MeetingScreenCapture.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"
#include "Screen/ScreenTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingScreenCaptureTests {

using namespace auren::testsupport;
using Phase = ScreenDisplayStream::Phase;

// A stream whose start waits until the test lets it go (or fails it).
class FakeStream final : public ScreenStreamControl {
public:
    // The two halves of one pending value are split: the test keeps the resolver to open the gate,
    // and start() waits on the other half.
    explicit FakeStream(std::shared_ptr<ScreenDisplayOutput> output) : output(std::move(output)) {
        auto made = makePending<void>();
        release_.emplace(std::move(made.first));
        gate_.emplace(std::move(made.second));
    }

    Task<void> start() override {
        ++starts;
        // The gate is moved into the coroutine, so a stream can be started once. `starts` is
        // raised before the wait and so counts starts that have not finished.
        Pending<void> gate = std::move(*gate_);
        co_await std::move(gate);
    }
    Task<void> stop() override {
        ++stops;
        co_return;
    }

    void letStart() { release_->resolve(); }
    void failStart() { release_->fail(std::make_exception_ptr(std::runtime_error("refused"))); }

    const std::shared_ptr<ScreenDisplayOutput> output;
    int starts = 0;
    int stops = 0;

private:
    std::optional<Resolver<void>> release_;
    std::optional<Pending<void>> gate_;
};

class FakeSystem final : public ScreenCaptureSystem {
public:
    std::vector<ScreenDisplayCandidate> candidates;
    bool listingFails = false;
    std::set<std::uint32_t> unstreamable;
    std::map<std::uint32_t, std::shared_ptr<FakeStream>> streams;
    int listings = 0;

    Task<std::vector<ScreenDisplayCandidate>> displays() override {
        ++listings;
        // Thrown inside a coroutine, this reaches the caller when it awaits the task, not at the
        // call itself.
        if (listingFails) throw std::runtime_error("no content");
        co_return candidates;
    }
    std::shared_ptr<ScreenStreamControl> stream(const ScreenDisplay& display,
                                                std::shared_ptr<ScreenDisplayOutput> output) override {
        // This function is no coroutine, so the error comes straight out of the call, and a
        // refused display gets no entry in `streams`.
        if (unstreamable.contains(display.id)) throw AurenError::unavailable("No display is available to capture.");
        auto stream = std::make_shared<FakeStream>(std::move(output));
        streams[display.id] = stream;
        return stream;
    }
};

// The two displays stand side by side, and the main one is the right one. Position and main flag
// thus disagree, which keeps numbering by position apart from choosing the main display.
const ScreenDisplayCandidate left{21, {0, 0, 1920, 1080}, false};
const ScreenDisplayCandidate right{22, {1920, 0, 1920, 1080}, true};

struct CaptureHarness {
    SessionFixture fixture;
    // Work posted here waits until a test runs it, which makes the order of events repeatable.
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    bool permitted = true;
    int permissionChecks = 0;
    std::shared_ptr<MeetingScreenCapture> capture;

    explicit CaptureHarness(std::vector<ScreenDisplayCandidate> candidates = {left, right}) {
        system->candidates = std::move(candidates);
        capture = MeetingScreenCapture::make(
            main,
            [this] {
                // The callback holds the harness's address, so the harness has to stay in place
                // while the capture may call it.
                ++permissionChecks;
                return permitted;
            },
            system, testsupport::testEnv(), [](const ScreenImage&) { return std::string(100, 'J'); });
    }

    void start(ScreenCaptureTarget target = ScreenCaptureTarget::display) {
        capture->start(target, fixture.session(), 0);
        settle();
    }

    // Runs the main executor until the receiver's queue and the main
    // executor are both quiet.
    void settle() {
        // Work can pass from one queue to the other and back, so a single pass could leave some
        // behind. The empty sync waits for what the receiver's queue already holds, and the
        // receiver is tested first because there may be none yet.
        for (int round = 0; round < 5; ++round) {
            if (capture->receiver()) capture->receiver()->queue().sync([] {});
            main->runUntilIdle();
        }
    }

    void stop() {
        // stop() returns a task that needs the main executor to progress, so the executor is run
        // until the task ends.
        runToEnd(main, capture->stop());
        settle();
    }

    std::optional<ScreenContextRecord> record() const {
        return ScreenContextStore::read(fixture.session(), SessionArchive::readManifest(fixture.session(),
                                                                                        testsupport::testEnv()).id,
                                        testsupport::testEnv());
    }
};

TEST(MeetingScreenCapture, StartsAStreamPerDisplayAndStopsThemAll) {
    CaptureHarness h;
    h.start();
    ASSERT_EQ(h.system->streams.size(), 2u);
    // The streams exist but their gates are still closed, so both displays are held in `starting`
    // until letStart().
    EXPECT_EQ(h.capture->phases(), (std::map<std::uint32_t, Phase>{{21, Phase::starting}, {22, Phase::starting}}));
    // Numbered left to right; the output carries the receiver and the display.
    EXPECT_EQ(h.system->streams[21]->output->display(), (ScreenDisplay{21, 1, false}));
    EXPECT_EQ(h.system->streams[22]->output->display(), (ScreenDisplay{22, 2, true}));

    LogCapture logs;
    for (auto& [id, stream] : h.system->streams) stream->letStart();
    h.settle();
    EXPECT_EQ(h.capture->phases(), (std::map<std::uint32_t, Phase>{{21, Phase::running}, {22, Phase::running}}));
    EXPECT_EQ(logs.messages("screen"),
              (std::vector<std::string>{"Capturing display 1 of the meeting", "Capturing display 2 of the meeting"}));
    // While the capture runs, the stored record carries its ID. A normal stop clears the ID and
    // leaves no failure, as checked further down.
    EXPECT_EQ(h.record()->captureID, h.capture->receiver()->captureID());

    // A second start does nothing.
    h.capture->start(ScreenCaptureTarget::main, h.fixture.session(), 0);
    h.settle();
    // Neither the displays nor the permission is asked for again, so the call is turned away
    // before any work.
    EXPECT_EQ(h.system->listings, 1);
    EXPECT_EQ(h.permissionChecks, 1);

    h.stop();
    EXPECT_TRUE(h.capture->phases().empty());
    for (auto& [id, stream] : h.system->streams) EXPECT_EQ(stream->stops, 1) << id;
    EXPECT_EQ(h.record()->captureID, std::nullopt);
    EXPECT_EQ(h.record()->failure, std::nullopt);

    // A start after stop does nothing either.
    h.capture->start(ScreenCaptureTarget::display, h.fixture.session(), 0);
    h.settle();
    EXPECT_EQ(h.system->listings, 1);
}

TEST(MeetingScreenCapture, TheMainTargetCapturesOnlyTheMainDisplay) {
    CaptureHarness h;
    h.start(ScreenCaptureTarget::main);
    ASSERT_EQ(h.system->streams.size(), 1u);
    // 22 is the display flagged as main, although it is the second from the left.
    EXPECT_EQ(h.system->streams.begin()->first, 22u);
    h.system->streams[22]->letStart();
    h.stop();
}

TEST(MeetingScreenCapture, RefusedPermissionFailsTheCaptureAndStopsIt) {
    CaptureHarness h;
    h.permitted = false;
    h.start();
    // Permission comes before the display listing, so a refusal leaves the system untouched.
    EXPECT_EQ(h.system->listings, 0);
    EXPECT_TRUE(h.capture->isStopped());
    EXPECT_EQ(h.record()->failure, "captureFailed");
    EXPECT_EQ(h.record()->captureID, std::nullopt);
}

TEST(MeetingScreenCapture, NoDisplayToCaptureFailsTheCapture) {
    // Covers two ways to end up without a display: the listing throws although a candidate is set,
    // or it succeeds and is empty.
    for (const bool listingFails : {true, false}) {
        CaptureHarness h(listingFails ? std::vector<ScreenDisplayCandidate>{left} : std::vector<ScreenDisplayCandidate>{});
        h.system->listingFails = listingFails;
        h.start();
        EXPECT_TRUE(h.capture->isStopped()) << listingFails;
        EXPECT_EQ(h.record()->failure, "captureFailed") << listingFails;
    }
}

TEST(MeetingScreenCapture, ADisplayThatCannotBeStreamedLeavesTheOthersRunning) {
    CaptureHarness h;
    h.system->unstreamable = {21};
    // Installed before the start because the error is logged while the streams are being made.
    LogCapture logs;
    h.start();
    ASSERT_EQ(h.system->streams.size(), 1u);
    h.system->streams[22]->letStart();
    h.settle();

    EXPECT_EQ(h.capture->phases(), (std::map<std::uint32_t, Phase>{{22, Phase::running}}));
    std::vector<std::string> errors;
    for (const auto& line : logs.lines()) {
        if (line.category == "screen" && line.level == LogLevel::error) errors.push_back(line.message);
    }
    // The failed display keeps its number, 1, so the other is still display 2.
    EXPECT_EQ(errors, std::vector<std::string>{"Display 1 could not be captured"});
    EXPECT_FALSE(h.capture->isStopped());
    h.stop();
}

TEST(MeetingScreenCapture, TheOnlyDisplayFailingToStartFailsTheCapture) {
    CaptureHarness h({right});
    h.start();
    h.system->streams[22]->failStart();
    h.settle();
    // A stream whose start failed is stopped all the same, and as it was the only one, the whole
    // capture fails with it.
    EXPECT_EQ(h.system->streams[22]->stops, 1);
    EXPECT_TRUE(h.capture->isStopped());
    EXPECT_EQ(h.record()->failure, "captureFailed");
}

TEST(MeetingScreenCapture, AStartStillUnderWayAtStopStopsItsStreamWhenItReturns) {
    CaptureHarness h({right});
    h.start();
    // Holds the stream itself, so the test can release its start after the capture has stopped.
    const auto stream = h.system->streams[22];
    h.stop();
    EXPECT_EQ(stream->stops, 1);
    EXPECT_EQ(h.record()->captureID, std::nullopt);

    stream->letStart();
    h.settle();
    // The first stop came while start() was still waiting. When the start then returns, the stream
    // is stopped a second time, so that it does not run on after the capture has ended.
    EXPECT_EQ(stream->stops, 2);
    EXPECT_TRUE(h.capture->phases().empty());
}

TEST(MeetingScreenCapture, ThePlatformStoppingAStreamEndsItsDisplay) {
    CaptureHarness h;
    h.start();
    for (auto& [id, stream] : h.system->streams) stream->letStart();
    h.settle();
    LogCapture logs;

    // Plays the platform's notice that the stream has ended by itself. The stream still gets its
    // stop, exactly once.
    h.system->streams[21]->output->stopped();
    h.settle();
    EXPECT_EQ(h.capture->phases(), (std::map<std::uint32_t, Phase>{{22, Phase::running}}));
    EXPECT_EQ(h.system->streams[21]->stops, 1);
    EXPECT_EQ(logs.messages("screen"), std::vector<std::string>{"Display 1 stopped; its screen capture ended"});
    EXPECT_FALSE(h.capture->isStopped());
    // A late notice of that ended stream changes nothing.
    h.system->streams[21]->output->stopped();
    h.settle();
    EXPECT_EQ(h.system->streams[21]->stops, 1);
    EXPECT_EQ(logs.messages("screen").size(), 1u);

    // The last display: the capture fails.
    h.system->streams[22]->output->stopped();
    h.settle();
    EXPECT_TRUE(h.capture->isStopped());
    EXPECT_EQ(h.record()->failure, "captureFailed");
}

TEST(MeetingScreenCapture, TheStorageLimitCapsOneDisplay) {
    CaptureHarness h;
    h.start();
    for (auto& [id, stream] : h.system->streams) stream->letStart();
    h.settle();
    LogCapture logs;

    // Takes the display's ID, 22, while the log names it by its number, 2.
    h.capture->capped(22);
    h.settle();
    EXPECT_EQ(h.capture->phases(), (std::map<std::uint32_t, Phase>{{21, Phase::running}}));
    EXPECT_EQ(h.system->streams[22]->stops, 1);
    EXPECT_EQ(logs.messages("screen"),
              std::vector<std::string>{"Display 2 stopped for the shared screen storage limit"});
    h.capture->capped(22);  // no stream of that display any more
    // With 22 already gone, this ends the last display. Reaching the limit on every display is
    // thus recorded as a failure, the same as losing the last stream.
    h.capture->capped(21);
    h.settle();
    EXPECT_TRUE(h.capture->isStopped());
    EXPECT_EQ(h.record()->failure, "captureFailed");

    // After stop, notices change nothing.
    h.capture->capped(21);
    h.system->streams[21]->output->stopped();
    h.settle();
    // The count stays at the one stop from the cap above, so late notices do not stop a stream
    // twice.
    EXPECT_EQ(h.system->streams[21]->stops, 1);
}

}  // namespace MeetingScreenCaptureTests
}  // namespace auren
