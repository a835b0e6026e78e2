/*
 * Runs a ChunkWriterPump against a fake writer that records its calls as text, so each test can
 * compare the exact sequence that came out with what was pushed in. The test thread acts as the
 * capture side and queues frames, gaps, tails and closes, while a Runner executes the pump's loop
 * on a second thread. Gates placed in the fake's hook hold that loop at a chosen call, which makes
 * the interleaving of the two threads repeatable. Tests that need an exact backlog queue their
 * items before any runner exists. The last test swaps the fake for a real AudioChunkWriter and
 * checks the session it leaves behind.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestSupport.hpp"
#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Recording/ChunkWriterBatch.hpp"
#include "AurenAudio/Recording/ChunkWriterPump.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "Support/TestGate.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace ChunkWriterPumpTests {

using testsupport::messageOf;

using testsupport::audioFrame;

// A door a thread waits at until a test opens it.
using Gate = testsupport::TestGate;

// The writer as the pump sees it, recording every call in order.
struct FakeWriter {
    // Guards calls, which the runner's thread appends to while the test thread may be polling
    // seen().
    std::mutex mutex;
    std::vector<std::string> calls;
    // Set it before the runner starts, because it is read without the lock.
    std::function<void(const std::string& call)> before;  // may block or throw

    void record(const std::string& call) {
        // The hook runs before the lock is taken, so a call blocked at a gate does not block
        // seen(). When the hook throws, the call is never recorded, which is how a failed write
        // stays out of the list.
        if (before) before(call);
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        // Returns a copy made under the lock, so the caller can compare it while the runner goes
        // on recording.
        return calls;
    }
    // The callbacks capture this, so the fake has to outlive the pump; the tests declare it first.
    // Each call becomes one line of text, such as "frame mic 0.6".
    ChunkWriterPump::Writer writer() {
        return {[this](const CapturedAudio& audio) {
                    record("frame " + audio.track + " " + NumberText::describe(audio.frame.startTime()));
                },
                [this](const std::string& track, const GapReason& reason) { record("gap " + track + " " + reason.rawValue); },
                [this](const std::set<std::string>& tracks, double at) {
                    // Only the number of tracks is kept, so tails for mic and system at 10 read
                    // "tails 2 10.0".
                    record("tails " + std::to_string(tracks.size()) + " " + NumberText::describe(at));
                },
                [this](const GapReason& reason) { record("closeAll " + reason.rawValue); }};
    }
};

// The runner on a thread of its own; keeps what run() threw.
class Runner {
public:
    // The loop starts as soon as the object is built. An exception leaving a thread's function
    // would end the process, so it is caught here and handed out by join().
    explicit Runner(ChunkWriterPump& pump)
        : thread_([&pump, this](std::stop_token stop) {
              try {
                  pump.run(stop);
              } catch (...) {
                  error_ = std::current_exception();
              }
          }) {}
    void cancel() { thread_.request_stop(); }
    std::exception_ptr join() {
        // Joining first is what makes reading error_ without a lock valid: the thread has ended by
        // then. A null result means run() returned normally.
        thread_.join();
        return error_;
    }

private:
    // Declared before thread_ so that it is constructed before the thread can write to it and
    // destroyed only after the jthread has joined.
    std::exception_ptr error_;
    std::jthread thread_;
};

TEST(ChunkWriterPump, CapacityFallsBackToAMinuteUnlessFiniteAndPositive) {
    FakeWriter fake;
    const double subnormal = std::numeric_limits<double>::denorm_min();
    // The smallest subnormal is still finite and positive, so it is kept as given rather than
    // replaced by 60.
    for (const auto& [given, used] : std::vector<std::pair<double, double>>{
             {0, 60}, {-1, 60}, {std::numeric_limits<double>::quiet_NaN(), 60},
             {std::numeric_limits<double>::infinity(), 60}, {subnormal, subnormal}, {5, 5}}) {
        EXPECT_EQ(ChunkWriterPump(fake.writer(), given).capacitySeconds(), used) << given;
    }
}

TEST(ChunkWriterPump, AnOverflowRunIsOneGapAndOtherTracksGoOn) {
    FakeWriter fake;
    Gate slowDisk;
    fake.before = [&](const std::string& call) {
        if (call == "frame mic 2.0") slowDisk.wait();
    };
    // With one second of capacity and no runner yet, nothing drains: 0.6 + 0.4 fills mic exactly,
    // and a further 0.1 is refused.
    ChunkWriterPump pump(fake.writer(), 1);
    EXPECT_TRUE(pump.push(audioFrame("mic", 0, 0.6)));
    EXPECT_TRUE(pump.push(audioFrame("mic", 0.6, 0.4)));  // exactly at capacity
    EXPECT_FALSE(pump.push(audioFrame("mic", 1.0, 0.1)));
    EXPECT_FALSE(pump.push(audioFrame("mic", 1.1, 0.1)));  // the same run: no second gap
    // Capacity is counted per track, so a full mic backlog does not turn system away.
    EXPECT_TRUE(pump.push(audioFrame("system", 0, 0.5)));
    EXPECT_EQ(pump.backlogSeconds(), (std::map<std::string, double>{{"mic", 1.0}, {"system", 0.5}}));

    Runner runner(pump);
    // Returns once the runner has written everything queued before the close, so the backlog is
    // empty at the next line.
    pump.closeAll(GapReason::paused);
    EXPECT_TRUE(pump.backlogSeconds().empty());
    EXPECT_TRUE(pump.push(audioFrame("mic", 2, 5)));  // an empty backlog takes any frame
    // Waits until the runner is inside the write of the 5 s frame. That frame still counts as
    // backlog while it is being written, so the next push is refused.
    slowDisk.awaitWaiter();
    EXPECT_FALSE(pump.push(audioFrame("mic", 7, 0.1)));  // a new run, a new gap
    slowDisk.open();
    pump.finish();
    EXPECT_EQ(runner.join(), nullptr);
    // The refused frames at 1.0, 1.1 and 7.0 never reach the writer. Each run of them leaves one
    // gap, placed where the run began: after mic 0.6 and before system 0.0.
    EXPECT_EQ(fake.seen(), (std::vector<std::string>{"frame mic 0.0", "frame mic 0.6", "gap mic overflow",
                                                     "frame system 0.0", "closeAll paused", "frame mic 2.0",
                                                     "gap mic overflow"}));
}

// Frames alone wake the runner only once a batch of them is queued; a gap
// (anything but a frame) wakes it at once, and it writes the frames queued
// before the gap first, however few.
TEST(ChunkWriterPump, AGapIsWrittenAtOnceAfterTheFramesQueuedBeforeIt) {
    FakeWriter fake;
    ChunkWriterPump pump(fake.writer(), 60);
    Gate gapWritten;
    fake.before = [&](const std::string& call) {
        // The gate opens just before the call is recorded, so the list is read only after finish
        // and join.
        if (call == "gap mic paused") gapWritten.open();
    };
    Runner runner(pump);
    // Two frames of 0.25 s are short of a batch by number and by seconds, so they would not wake
    // the runner by themselves.
    EXPECT_TRUE(pump.push(audioFrame("mic", 0, 0.25)));
    EXPECT_TRUE(pump.push(audioFrame("system", 0, 0.25)));
    pump.noteGap("mic", GapReason::paused);
    gapWritten.wait();  // no finish needed: the gap alone woke the runner
    pump.finish();
    EXPECT_EQ(runner.join(), nullptr);
    EXPECT_EQ(fake.seen(), (std::vector<std::string>{"frame mic 0.0", "frame system 0.0", "gap mic paused"}));
}

// Frames alone wake the runner once a batch is queued: either a batch's
// number of short frames (of any tracks), or frames that give their tracks
// the batch's seconds of audio each on average. The batch is everything
// queued.
TEST(ChunkWriterPump, ABatchOfFramesAloneWakesTheRunner) {
    struct Case {
        const char* name;
        std::vector<CapturedAudio> frames;
    };
    std::vector<CapturedAudio> shortFrames;
    for (std::size_t i = 0; i < ChunkWriterBatch::frames; ++i) {
        // The integer division gives each mic and system pair the same start: frames 0 and 1 at 0,
        // frames 2 and 3 at 0.01. Each track is therefore continuous.
        shortFrames.push_back(audioFrame(i % 2 == 0 ? "mic" : "system", 0.01 * static_cast<double>(i / 2), 0.01));
    }
    const double half = ChunkWriterBatch::seconds / 2;
    const std::vector<Case> cases{
        {"a batch of short frames", shortFrames},
        {"a batch's seconds of each of two tracks",
         {audioFrame("system", 0, half), audioFrame("mic", 0, half), audioFrame("system", half, half),
          audioFrame("mic", half, half)}},
        {"a batch's seconds of one track", {audioFrame("mic", 0, half), audioFrame("mic", half, half)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWriter fake;
        // The first write waits until every frame is queued: a runner that
        // comes up late and empties the queue between two pushes would
        // otherwise start a new batch that the remaining frames never fill.
        Gate allQueued;
        fake.before = [&](const std::string&) { allQueued.wait(); };
        ChunkWriterPump pump(fake.writer(), 60);
        Runner runner(pump);
        for (const auto& frame : c.frames) EXPECT_TRUE(pump.push(frame));
        allQueued.open();
        // No finish needed: the batch alone wakes the runner.
        EXPECT_TRUE(testsupport::waitUntil([&] { return fake.seen().size() == c.frames.size(); }));
        // Called only after all the frames were seen, so finishing cannot be what woke the runner;
        // it merely lets the loop end for the join.
        pump.finish();
        EXPECT_EQ(runner.join(), nullptr);
    }
}

TEST(ChunkWriterPump, FinishRefusesFramesButStillWritesGapsQueuedBeforeTheRunnerEnds) {
    FakeWriter fake;
    // No runner exists until the queue is complete, so what finish() accepts and refuses does not
    // depend on timing.
    ChunkWriterPump pump(fake.writer(), 60);
    pump.push(audioFrame("mic", 0, 0.1));
    pump.noteUnavailableTails({}, 10);  // nothing for an empty set
    pump.noteUnavailableTails({"mic", "system"}, 10);
    pump.finish();
    EXPECT_FALSE(pump.push(audioFrame("mic", 0.1, 0.1)));
    pump.noteUnavailableTails({"mic"}, 20);  // ignored after finish
    pump.noteGap("mic", GapReason::paused);  // still queued
    // Only the accepted frame counts; queued gaps and tails add no seconds.
    EXPECT_EQ(pump.backlogSeconds(), (std::map<std::string, double>{{"mic", 0.1}}));

    Runner runner(pump);
    EXPECT_EQ(runner.join(), nullptr);
    EXPECT_EQ(fake.seen(), (std::vector<std::string>{"frame mic 0.0", "tails 2 10.0", "gap mic paused"}));
    // Nothing would carry out a close requested now.
    EXPECT_EQ(messageOf([&] { pump.closeAll(GapReason::paused); }), "The audio writer has stopped.");
}

TEST(ChunkWriterPump, ABacklogLeftAtRoundingNoiseCountsAsEmpty) {
    FakeWriter fake;
    ChunkWriterPump pump(fake.writer(), 60);
    // The sum is 0.6000000000000001, and taking 0.1, 0.2 and 0.3 off it again leaves about 1.1e-16
    // instead of zero.
    for (double seconds : {0.1, 0.2, 0.3}) pump.push(audioFrame("mic", 0, seconds));
    Runner runner(pump);
    pump.closeAll(GapReason::paused);
    EXPECT_TRUE(pump.backlogSeconds().empty());
    pump.finish();
    runner.join();
}

TEST(ChunkWriterPump, CloseAllReturnsOnlyOnceTheWriterClosedInOrder) {
    FakeWriter fake;
    Gate gate;
    fake.before = [&](const std::string& call) {
        if (call == "closeAll first") gate.wait();
    };
    ChunkWriterPump pump(fake.writer(), 60);
    Runner runner(pump);
    // closeAll blocks its caller, so each close needs a thread of its own.
    std::thread first([&] { pump.closeAll(GapReason("first")); });
    gate.awaitWaiter();  // the writer is inside the first close
    pump.push(audioFrame("mic", 0, 0.1));
    // The frame was pushed before this thread started, so the second close is queued behind it
    // whether or not the gate has opened by then.
    std::thread second([&] { pump.closeAll(GapReason("second")); });
    gate.open();
    first.join();
    second.join();
    pump.finish();
    EXPECT_EQ(runner.join(), nullptr);
    EXPECT_EQ(fake.seen(), (std::vector<std::string>{"closeAll first", "frame mic 0.0", "closeAll second"}));
}

TEST(ChunkWriterPump, AWriterFailureStopsThePumpForGood) {
    FakeWriter fake;
    fake.before = [&](const std::string& call) {
        if (call == "frame mic 0.1") throw AurenError::io("Disk full.");
    };
    ChunkWriterPump pump(fake.writer(), 60);
    pump.push(audioFrame("mic", 0, 0.1));
    pump.push(audioFrame("mic", 0.1, 0.1));
    pump.push(audioFrame("mic", 0.2, 0.1));
    pump.push(audioFrame("system", 0, 0.1));
    LogCapture log;  // the runner runs on this thread here
    // An empty stop token never asks for a stop, so the failure alone ends this call, without
    // finish().
    EXPECT_EQ(messageOf([&] { pump.run({}); }), "Disk full.");
    EXPECT_EQ(log.messages("capture"), std::vector<std::string>{"The audio writer failed: Disk full."});
    EXPECT_TRUE(pump.backlogSeconds().empty());  // the failed frame too, and what was still queued
    EXPECT_FALSE(pump.push(audioFrame("mic", 0.3, 0.1)));
    pump.noteGap("mic", GapReason::paused);
    pump.noteUnavailableTails({"mic"}, 5);
    EXPECT_EQ(messageOf([&] { pump.closeAll(GapReason::paused); }), "The audio writer has stopped.");
    // The frame that threw was not recorded, and neither frame queued behind it was tried.
    EXPECT_EQ(fake.seen(), (std::vector<std::string>{"frame mic 0.0"}));
}

TEST(ChunkWriterPump, ACloserWaitingWhenTheWriterFailsGetsTheFailure) {
    FakeWriter fake;
    fake.before = [&](const std::string& call) {
        if (call == "closeAll paused") throw AurenError::incomplete("Finalized audio does not match the recorded frames: audio/mic/000001.caf.");
    };
    ChunkWriterPump pump(fake.writer(), 60);
    Runner runner(pump);
    pump.push(audioFrame("mic", 0, 0.1));
    const auto error = testsupport::errorOf([&] { pump.closeAll(GapReason::paused); });
    ASSERT_TRUE(error);
    // The waiting caller gets the writer's message, but as an io error although the writer threw
    // an incomplete one. Callers that come later get the general "has stopped" message instead.
    EXPECT_EQ(*error, AurenError::io("Finalized audio does not match the recorded frames: audio/mic/000001.caf."));
    EXPECT_NE(runner.join(), nullptr);
    EXPECT_EQ(messageOf([&] { pump.closeAll(GapReason::paused); }), "The audio writer has stopped.");
}

TEST(ChunkWriterPump, CancellingAnIdleRunnerFailsThePump) {
    FakeWriter fake;
    ChunkWriterPump pump(fake.writer(), 60);
    Runner runner(pump);
    // There is no finish() here: the stop request has to end the loop even with an empty queue.
    runner.cancel();
    const std::exception_ptr thrown = runner.join();
    EXPECT_THROW(std::rethrow_exception(thrown), CancellationError);
    EXPECT_FALSE(pump.push(audioFrame("mic", 0, 0.1)));
    EXPECT_EQ(messageOf([&] { pump.closeAll(GapReason::paused); }), "The audio writer has stopped.");
}

TEST(ChunkWriterPump, ItemsComeOutInOrderWhileTheQueueIsCompacted) {
    FakeWriter fake;
    // The capacity is far above the 5 s pushed in total, so no frame is refused however slow the
    // runner is.
    ChunkWriterPump pump(fake.writer(), 1e9);
    Runner runner(pump);
    constexpr int count = 5000;
    std::thread producer([&] {
        for (int i = 0; i < count; ++i) {
            pump.push(audioFrame("mic", i, 0.001));
            // Adds a gap after frames 999, 1999, 2999, 3999 and 4999, hence the five extra calls
            // expected below.
            if (i % 1000 == 999) pump.noteGap("mic", GapReason(std::to_string(i)));
        }
    });
    producer.join();
    pump.finish();
    EXPECT_EQ(runner.join(), nullptr);
    const std::vector<std::string> seen = fake.seen();
    // Stops the test on a wrong count, since the loop below indexes seen without checking its
    // bounds.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(count + 5));
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(seen[at++], "frame mic " + NumberText::describe(i));
        if (i % 1000 == 999) {
            ASSERT_EQ(seen[at++], "gap mic " + std::to_string(i));
        }
    }
}

TEST(ChunkWriterPump, FeedsTheChunkWriterOfASession) {
    testsupport::SessionFixture fixture;
    auto writer = std::make_shared<AudioChunkWriter>(fixture.archive(), 30, false);
    ChunkWriterPump pump(ChunkWriterPump::Writer::of(writer), 60);
    Runner runner(pump);
    for (int i = 0; i < 10; ++i) pump.push(audioFrame("mic", 0.1 * i, 0.1));
    pump.closeAll(GapReason::paused);
    EXPECT_EQ(fixture.chunks().size(), 1U);  // closed and registered before closeAll returned
    // The mic's audio ended at 1.0, so this frame opens a second chunk, and the jump to 5.0 is
    // journaled with the reason of the close, paused.
    pump.push(audioFrame("mic", 5, 0.1));
    pump.noteUnavailableTails({"system"}, 5);
    pump.finish();
    EXPECT_EQ(runner.join(), nullptr);
    // The pump passes on frames, gaps, tails and closes but no finish, so the chunk opened at 5.0
    // is closed here. The runner has been joined first, so the two threads never use the writer at
    // once.
    writer->finish();
    EXPECT_EQ(fixture.chunks().size(), 2U);
    // No system frame was ever written, so its missing tail is journaled from 0.0.
    EXPECT_EQ(fixture.events(MeetingEventKind::audioDiscontinuity),
              (std::vector<std::map<std::string, std::string>>{
                  {{"track", "mic"}, {"previousEnd", "1.0"}, {"nextStart", "5.0"}, {"reason", "paused"}},
                  {{"track", "system"}, {"previousEnd", "0.0"}, {"nextStart", "5.0"}, {"reason", "audioUnavailable"}}}));
}

}  // namespace ChunkWriterPumpTests
}  // namespace auren
