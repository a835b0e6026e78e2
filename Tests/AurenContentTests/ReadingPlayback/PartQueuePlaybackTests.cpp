/*
 * Plays marked part files through a real feed, decoder and offline output, and checks what is
 * heard, where the position stands and how the playback ends. Part records go into the feed; the
 * playback has their files read on the worker pool, queues the audio on the output, and learns of
 * decoded and played parts on a `ManualExecutor`. Work waiting there moves when the test pumps it,
 * so a test settles before it looks at a result, unless the state in between is what it checks.
 * The markers in the samples let `describe` name part and frame, so expectations read as runs.
 */
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenContent/ReadingPlayback/PartQueuePlayback.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "ReadingPlayback/ReadingPartFiles.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace PartQueuePlaybackTests {

using End = PartQueuePlayback::End;
using ReadingPartFiles::describe;
using ReadingPartFiles::writeMarkedPart;
using Runs = std::vector<std::string>;

constexpr double rate = 24000;

// The names of the part files read, in the order their reads began (on the
// workers).
struct ReadLog {
    // Guards `names`, which workers append to while the test thread takes its copy through
    // `snapshot`.
    Mutex mutex;
    std::vector<std::string> names;

    std::vector<std::string> snapshot() {
        MutexLock lock(mutex);
        return names;
    }
};

// A playback on an offline output, its parts decoded by the real reader on
// a worker pool, its executor pumped by the test.
struct Rig {
    // Declared first and so destroyed last, after the members that work on the files in it.
    testsupport::TemporaryFolder folder;
    LogCapture log;
    WorkerPool workers{4, "auren-rp-test"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ReadingPartFeed> feed = std::make_shared<ReadingPartFeed>();
    std::shared_ptr<EngineSegmentOutput> output = EngineSegmentOutput::make({main, true});
    std::shared_ptr<ReadLog> reads = std::make_shared<ReadLog>();
    std::shared_ptr<PartQueuePlayback> playback;
    std::vector<End> ends;
    std::vector<double> handoffs;

    Rig() {
        // The reader captures the log's shared pointer and not `this`, so a read still under way
        // on a worker keeps the log alive by itself.
        const auto readLog = reads;
        playback = PartQueuePlayback::make(
            {main, feed, output, [readLog](const std::filesystem::path& url) {
                 {
                     // Held for the append alone, so that workers can decode side by side. The
                     // name goes in before the read, which means a read that fails is logged as
                     // well.
                     MutexLock lock(readLog->mutex);
                     readLog->names.push_back(url.filename().string());
                 }
                 return readPart(url);
             }});
        playback->onEnd = [this](const End& end) { ends.push_back(end); };
        playback->onHandoff = [this](double seconds) { handoffs.push_back(seconds); };
    }

    // `ends` and `handoffs` are declared after `playback` and so destroyed before it. Stopping
    // here, while they still exist, keeps its callbacks from reaching vectors that are gone.
    ~Rig() { playback->stop(); }

    std::filesystem::path fileOf(std::int64_t index) const {
        // Indexes and sample markers count from 0, file names and messages from 1: index 0 is
        // `part1.caf` and is heard as "part 0".
        return folder / ("part" + std::to_string(index + 1) + ".caf");
    }

    // Writes marked part `index` and gives its record.
    ReadingMadePart part(std::int64_t index, std::int64_t total, std::int64_t frames, double silence = 0,
                         double partRate = rate) {
        // The file exists as soon as this returns, but the playback learns of the part when the
        // test adds the record to the feed. The record's length leaves out the silence, which is
        // given in seconds and comes before the part.
        writeMarkedPart(fileOf(index), static_cast<int>(index), frames, partRate);
        return ReadingMadePart{index, total, fileOf(index), static_cast<double>(frames) / partRate, silence};
    }

    // Runs the executor until no part is being decoded and nothing waits.
    void settle() {
        // Both conditions are needed: `isReading` covers a decode still on a worker, with nothing
        // posted yet, and `pendingCount` covers what is posted but not run. A failed assertion
        // leaves this function, not the calling test.
        ASSERT_TRUE(testsupport::pumpUntil(*main, [&] { return !playback->isReading() && main->pendingCount() == 0; }))
            << "a part's decoding never came back";
    }

    // Renders `frames` frames in small steps, settling after each, as the
    // sound card would pull them while the playback keeps its queue filled;
    // what was heard, as runs.
    Runs render(std::int64_t frames) {
        std::vector<float> samples;
        // Decoded parts must be on the output before the first pull, or the render would begin
        // with silence.
        settle();
        while (frames > 0) {
            // 240 frames are 10 ms. Settling after so short a step lets the report of a played
            // part run, and the next part be queued, before the queue runs dry.
            const PCMBuffer rendered = output->renderOffline(std::min<std::int64_t>(frames, 240));
            const auto plane = rendered.floatPlane(0);
            samples.insert(samples.end(), plane.begin(), plane.begin() + rendered.frameLength());
            frames -= rendered.frameLength();
            settle();
        }
        // Runs cover this call's samples alone; a part split over two calls shows up in both, as
        // frames 0-999 and then 1000-2399.
        return describe(samples);
    }

    int logged(const std::string& message) const {
        int count = 0;
        // Compares whole messages, so the expected text must be complete.
        for (const auto& line : log.messages("reading")) count += line == message ? 1 : 0;
        return count;
    }
};

TEST(PartQueuePlayback, PartsAddedOutOfOrderPlayInOrderWithTheSilenceBeforeEach) {
    Rig rig;
    const auto first = rig.part(0, 3, 2400);
    const auto second = rig.part(1, 3, 2400, 0.5);      // 12,000 frames at 24 kHz
    // 0.00001 s x 24000 is 0.24 of a frame.
    const auto third = rig.part(2, 3, 1200, 0.00001);   // rounds to no frame
    rig.feed->add(third);
    rig.feed->add(first);
    ASSERT_TRUE(rig.playback->play());
    EXPECT_EQ(rig.render(2400), (Runs{"part 0 frames 0-2399"}));
    EXPECT_TRUE(rig.playback->isWaiting());
    // Part 3 is already in the feed, yet "made in order" is 1: the number covers the unbroken run
    // from the first part.
    EXPECT_EQ(rig.logged("Waiting for part 2 of 3; made in order: 1, missing: false"), 1);
    EXPECT_DOUBLE_EQ(rig.playback->currentTime(), 0.1);

    rig.feed->add(second);
    EXPECT_EQ(rig.render(12000 + 2400 + 1200 + 480),
              (Runs{"silence 12000", "part 1 frames 0-2399", "part 2 frames 0-1199", "silence 480"}));
    EXPECT_EQ(rig.logged("All 3 parts heard; waiting for the reading to be finished"), 1);
    // 18000 frames, or 0.75 s. The 480 silent frames rendered after the last part do not move the
    // position.
    EXPECT_DOUBLE_EQ(rig.playback->currentTime(), (2400.0 + 12000 + 2400 + 1200) / rate);
    // The length adds up the records as given, so the third part's silence counts here although it
    // came to no frame.
    EXPECT_DOUBLE_EQ(rig.playback->duration(), 0.1 + 0.6 + 0.05 + 0.00001);
    // Hearing the last part is not the end; the feed has to say that the making is finished.
    EXPECT_TRUE(rig.ends.empty());

    rig.feed->finish(ReadingPartFeed::End::finished());
    rig.settle();
    EXPECT_EQ(rig.ends, (std::vector<End>{End::finished()}));
    EXPECT_FALSE(rig.playback->play());  // done for good
}

TEST(PartQueuePlayback, TheNextPartIsReadAtOnceAndAThirdOnlyOnceTheFirstHasPlayed) {
    Rig rig;
    for (std::int64_t index = 0; index < 4; ++index) rig.feed->add(rig.part(index, 4, 2400));
    ASSERT_TRUE(rig.playback->play());
    rig.settle();
    EXPECT_EQ(rig.reads->snapshot(), (std::vector<std::string>{"part1.caf", "part2.caf"}));
    rig.render(2300);
    // 100 frames of part 0 are still to come, so its report is not due and no third read may
    // start.
    EXPECT_EQ(rig.reads->snapshot().size(), 2U);
    EXPECT_EQ(rig.render(100 + 2400), (Runs{"part 0 frames 2300-2399", "part 1 frames 0-2399"}));
    EXPECT_EQ(rig.reads->snapshot(), (std::vector<std::string>{"part1.caf", "part2.caf", "part3.caf", "part4.caf"}));
}

// A sought time is turned into a frame and rounded: 14500.6 becomes 14501, frame 101 of part 1.
// Times in a silence move on to the part after it, so 8400 lands on 14400. A negative time becomes
// 0. Beyond the audio, which ends at frame 25200 or 1.05 s, the last frame is played while the
// position stays at the 100 s asked for.
TEST(PartQueuePlayback, ASeekLandsOnItsPartWithTheSilenceSkipped) {
    struct Case {
        std::string name;
        double time;
        Runs heard;  // the next 400 frames
        double position;
    };
    // Part 0 at 0, part 1 after 0.5 s of silence at 14400, part 2 after
    // 0.25 s at 22800; each 2400 frames.
    const std::vector<Case> cases{
        {"into the silence before part 1", (2400.0 + 6000) / rate, {"part 1 frames 0-399"}, 14400 / rate},
        {"into part 1", (14400.0 + 100) / rate, {"part 1 frames 100-499"}, 14500 / rate},
        {"between two frames of part 1", (14400.0 + 100.6) / rate, {"part 1 frames 101-500"}, 14501 / rate},
        {"before the start", -3, {"part 0 frames 0-399"}, 0},
        {"beyond the made audio", 100, {"part 2 frames 2399-2399", "silence 399"}, 100},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Rig rig;
        rig.feed->add(rig.part(0, 3, 2400));
        rig.feed->add(rig.part(1, 3, 2400, 0.5));
        rig.feed->add(rig.part(2, 3, 2400, 0.25));
        ASSERT_TRUE(rig.playback->play());
        // Leaves part 0 half played with more queued, so the seek has to drop queued audio and not
        // just choose a start.
        rig.render(1000);
        rig.playback->seek(testCase.time);
        // Read before anything is pumped: the position changes within `seek` itself.
        EXPECT_DOUBLE_EQ(rig.playback->currentTime(), testCase.position);
        EXPECT_EQ(rig.render(400), testCase.heard);
    }
}

TEST(PartQueuePlayback, ASeekBeforeTheFirstPartIsQueuedIsAppliedOnceItIs) {
    Rig rig;
    // Nothing is in the feed yet, so this time has to be kept. Where part 1 starts depends on part
    // 0: 2400 frames plus 12000 of silence give 14400, which leaves 250 frames into part 1.
    rig.playback->seek((14400.0 + 250) / rate);
    rig.feed->add(rig.part(1, 2, 2400, 0.5));
    rig.feed->add(rig.part(0, 2, 2400));
    ASSERT_TRUE(rig.playback->play());
    EXPECT_EQ(rig.render(400), (Runs{"part 1 frames 250-649"}));
}

TEST(PartQueuePlayback, APartNotYetMadeIsWaitedForAndPlaysWhenItArrives) {
    Rig rig;
    rig.feed->add(rig.part(0, 2, 2400));
    ASSERT_TRUE(rig.playback->play());
    rig.render(2400);
    EXPECT_TRUE(rig.playback->isWaiting());
    // Waiting is a state within playing, not a pause: the part starts without another `play` when
    // it arrives.
    EXPECT_TRUE(rig.playback->isPlaying());
    // One of two parts is made, so the length can still grow.
    EXPECT_FALSE(rig.playback->isDurationFinal());
    EXPECT_EQ(rig.render(480), (Runs{"silence 480"}));
    EXPECT_DOUBLE_EQ(rig.playback->currentTime(), 0.1);  // not beyond what was queued

    rig.feed->add(rig.part(1, 2, 2400, 0.01));
    rig.settle();
    EXPECT_FALSE(rig.playback->isWaiting());
    EXPECT_TRUE(rig.playback->isDurationFinal());
    // The silence before a part is played in full even after a wait: 0.01 s is 240 frames.
    EXPECT_EQ(rig.render(240 + 2400), (Runs{"silence 240", "part 1 frames 0-2399"}));
}

TEST(PartQueuePlayback, ADeletedPartFileIsWaitedForUntilASeekReadsItAgain) {
    Rig rig;
    rig.feed->add(rig.part(0, 2, 2400));
    const auto second = rig.part(1, 2, 2400);
    // Removed before the record is added, so the feed offers a part whose file is already gone.
    std::filesystem::remove(second.audio);
    rig.feed->add(second);
    ASSERT_TRUE(rig.playback->play());
    rig.render(2400);
    EXPECT_TRUE(rig.playback->isWaiting());
    EXPECT_TRUE(rig.ends.empty());
    // Part 2 counts as made, since its record is there; "missing: true" tells this wait from one
    // for a part still to be made.
    EXPECT_EQ(rig.logged("Waiting for part 2 of 2; made in order: 2, missing: true"), 1);
    bool goneLogged = false;
    for (const auto& line : rig.log.messages("reading")) {
        // Just the start is compared, because the rest of the line carries the details of the
        // error.
        goneLogged = goneLogged || line.rfind("Part 2 could not be read (gone: true): ", 0) == 0;
    }
    EXPECT_TRUE(goneLogged);

    // The new record is not added; the feed still holds the old one, which names the same path.
    rig.part(1, 2, 2400);  // the file is back
    // 0.1 s is frame 2400, the start of part 1, so the seek has to read the file again.
    rig.playback->seek(0.1);
    EXPECT_EQ(rig.render(2400), (Runs{"part 1 frames 0-2399"}));
}

TEST(PartQueuePlayback, AnInterruptionPausesAtTheStartOfThePartPlayingAndPlayResumesThere) {
    struct Case {
        std::string name;
        std::optional<double> seek;
        Runs resumed;
    };
    const std::vector<Case> cases{
        {"playing on", std::nullopt, {"silence 12000", "part 1 frames 0-2399"}},
        {"after a seek into the part", (14400.0 + 500) / rate, {"part 1 frames 500-2399"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Rig rig;
        rig.feed->add(rig.part(0, 2, 2400));
        rig.feed->add(rig.part(1, 2, 2400, 0.5));
        ASSERT_TRUE(rig.playback->play());
        // Stops 300 frames into part 1.
        rig.render(2400 + 12000 + 300);
        if (testCase.seek) {
            rig.playback->seek(*testCase.seek);
            rig.render(300);
        }
        // The place to fall back to. Played through, it is 0.1 s, where the silence before part 1
        // begins, so that silence is heard again. After a seek it is the sought time, and the 300
        // frames heard since are repeated.
        const double before = testCase.seek ? *testCase.seek : 2400 / rate;
        // What the output does when the sound system changed under it.
        const auto interrupted = rig.output->onInterrupted;
        ASSERT_TRUE(interrupted);
        interrupted();
        EXPECT_FALSE(rig.playback->isPlaying());
        EXPECT_DOUBLE_EQ(rig.playback->currentTime(), before);
        EXPECT_EQ(rig.render(480), (Runs{"silence 480"}));
        EXPECT_DOUBLE_EQ(rig.playback->currentTime(), before);

        ASSERT_TRUE(rig.playback->play());
        // After the seek, 2400 - 500 frames of the part are left; otherwise 12000 of silence and
        // 2400 of the part. Both cases end at 0.7 s.
        const std::int64_t frames = testCase.seek ? 1900 : 14400;
        EXPECT_EQ(rig.render(frames), testCase.resumed);
        EXPECT_DOUBLE_EQ(rig.playback->currentTime(), 2400.0 * 2 / rate + 0.5);
    }
}

TEST(PartQueuePlayback, AnOldReportAfterASeekCountsNoFrameTwice) {
    Rig rig;
    rig.feed->add(rig.part(0, 2, 2400));
    rig.feed->add(rig.part(1, 2, 2400));
    ASSERT_TRUE(rig.playback->play());
    rig.settle();
    // Pulled from the output directly, since `Rig::render` would settle and run the report before
    // the seek.
    rig.output->renderOffline(2400);  // part 0's report is posted, not yet run
    rig.playback->seek(0);
    rig.settle();
    EXPECT_EQ(rig.render(2400), (Runs{"part 0 frames 0-2399"}));
    // If the old report were counted after the seek, part 0's 2400 frames would be added twice and
    // this would not be 0.1.
    EXPECT_DOUBLE_EQ(rig.playback->currentTime(), 0.1);
    EXPECT_EQ(rig.render(2400), (Runs{"part 1 frames 0-2399"}));
    EXPECT_DOUBLE_EQ(rig.playback->currentTime(), 0.2);
}

TEST(PartQueuePlayback, HowTheMakingEndsDecidesHowThePlaybackEnds) {
    struct Case {
        std::string name;
        std::int64_t total;
        ReadingPartFeed::End end;
        std::vector<End> ends;
    };
    const std::vector<Case> cases{
        {"stopped while waiting", 2, ReadingPartFeed::End::stopped(), {End::stopped()}},
        {"failed while waiting", 2, ReadingPartFeed::End::failed("The voice failed."),
         {End::failed("Playback stopped at part 2 of 2: The voice failed.")}},
        {"failed after every part", 1, ReadingPartFeed::End::failed("The voice failed."),
         {End::failed("The reading could not be finished: The voice failed.")}},
        {"stopped after every part", 1, ReadingPartFeed::End::stopped(), {End::stopped()}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Rig rig;
        // With a total of 2 the playback goes on to wait for part 2; with a total of 1 every part
        // has been heard. A failure's sentence depends on this: it names the part waited for, or
        // says that the reading could not be finished.
        rig.feed->add(rig.part(0, testCase.total, 2400));
        ASSERT_TRUE(rig.playback->play());
        rig.render(2400);
        EXPECT_TRUE(rig.ends.empty());
        rig.feed->finish(testCase.end);
        rig.settle();
        EXPECT_EQ(rig.ends, testCase.ends);
        // An ended playback lets go of the feed, so later changes no longer reach it.
        EXPECT_FALSE(rig.feed->onChange);
    }
}

TEST(PartQueuePlayback, AMakingThatFailsBeforeItsFirstPartNamesNoPartCount) {
    Rig rig;
    rig.feed->finish(ReadingPartFeed::End::failed("The voice failed."));
    // No `settle` comes before this: the end is reported within `finish`. The total travels in the
    // part records, so without one the sentence can say "part 1" but not "of" how many.
    EXPECT_EQ(rig.ends, (std::vector<End>{End::failed("Playback stopped at part 1: The voice failed.")}));
    EXPECT_FALSE(rig.playback->play());
}

TEST(PartQueuePlayback, AFinishedReadingPlaysOutItsQueueThenHandsOverWhereItStands) {
    Rig rig;
    rig.feed->add(rig.part(0, 3, 2400));
    rig.feed->add(rig.part(1, 3, 2400, 0.25));
    ASSERT_TRUE(rig.playback->play());
    rig.render(1000);
    rig.feed->finish(ReadingPartFeed::End::finished());
    // What is left of the queue: 1400 frames of part 0, 6000 of silence and 2400 of part 1. The
    // handoff comes after them, at frame 10800 or 0.45 s.
    EXPECT_EQ(rig.render(1400 + 6000 + 2400),
              (Runs{"part 0 frames 1000-2399", "silence 6000", "part 1 frames 0-2399"}));
    EXPECT_EQ(rig.handoffs, (std::vector<double>{(2400.0 + 6000 + 2400) / rate}));
    // A handoff is not an end, so `onEnd` stays quiet.
    EXPECT_TRUE(rig.ends.empty());
    EXPECT_FALSE(rig.feed->onChange);

    rig.playback->seek(0.05);  // seeks while handing over move the place handed over
    EXPECT_EQ(rig.playback->handoverPlace(), 0.05);
    EXPECT_DOUBLE_EQ(rig.playback->currentTime(), 0.05);
}

TEST(PartQueuePlayback, ASeekOnAFinishedReadingHandsOverAtTheSoughtTime) {
    Rig rig;
    rig.feed->add(rig.part(0, 2, 2400));
    rig.feed->add(rig.part(1, 2, 2400));
    ASSERT_TRUE(rig.playback->play());
    rig.render(480);
    rig.feed->finish(ReadingPartFeed::End::finished());
    // Part 0 is still playing, so finishing alone has not handed over yet. The seek does so at
    // once, without playing out the queue and without the executor being pumped.
    rig.playback->seek(0.15);
    EXPECT_EQ(rig.handoffs, (std::vector<double>{0.15}));
    EXPECT_EQ(rig.render(240), (Runs{"silence 240"}));  // the output was stopped
}

TEST(PartQueuePlayback, APartThatCannotBeReadOrPlayedEndsThePlaybackWithItsSentence) {
    struct Case {
        std::string name;
        std::string message;  // the start of the failure's sentence
    };
    const std::vector<Case> cases{
        {"another rate", "Part 2 could not be played: The reading's parts do not share one audio format."},
        {"a silence too long", "Part 1 could not be played: The silence before a part could not be made."},
        {"not audio", "Part 1 could not be read: The part part1.caf could not be opened: "},
        {"too long", "Part 1 could not be read: The part part1.caf is too long to play."},
    };
    // "Could not be read" comes from decoding the file, "could not be played" from queueing what
    // was decoded.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Rig rig;
        if (testCase.name == "another rate") {
            rig.feed->add(rig.part(0, 2, 2400));
            // Decodes well, 1600 frames at 16 kHz being 0.1 s, but the output took its format from
            // part 1 and refuses this one. The playback ends as soon as that happens, though
            // nothing has been rendered.
            rig.feed->add(rig.part(1, 2, 1600, 0, 16000));
        } else if (testCase.name == "a silence too long") {
            // 1e6 s at 24 kHz would be 24,000,000,000 frames of silence.
            rig.feed->add(rig.part(0, 1, 2400, 1e6));
        } else if (testCase.name == "too long") {
            ReadingPartFiles::writeOverlongPart(rig.fileOf(0));
            // The record claims 1 s, so the failure has to come from the file's own length.
            rig.feed->add(ReadingMadePart{0, 1, rig.fileOf(0), 1, 0});
        } else {
            std::ofstream(rig.fileOf(0)) << "not audio at all";
            rig.feed->add(ReadingMadePart{0, 1, rig.fileOf(0), 1, 0});
        }
        // Still true, because the failure shows up later, once the part has been decoded or
        // queued.
        ASSERT_TRUE(rig.playback->play());
        rig.settle();
        ASSERT_EQ(rig.ends.size(), 1U);
        EXPECT_EQ(rig.ends[0].kind, End::Kind::failed);
        EXPECT_EQ(rig.ends[0].message.rfind(testCase.message, 0), 0U) << rig.ends[0].message;
        EXPECT_FALSE(rig.playback->play());
    }
}

TEST(PartQueuePlayback, StoppingRemovesTheFeedsListenerWhoeverInstalledIt) {
    Rig rig;
    // Shares the rig's feed, whose `onChange` is a single slot, but has an output of its own.
    auto other = PartQueuePlayback::make({rig.main, rig.feed, EngineSegmentOutput::make({rig.main, true}), readPart});
    ASSERT_TRUE(rig.feed->onChange);
    rig.playback->stop();
    // `stop` clears the slot without asking whose listener is in it, so `other` hears of no
    // further change. Playbacks that follow one another on a feed must be stopped before the next
    // is made.
    EXPECT_FALSE(rig.feed->onChange);
    EXPECT_FALSE(rig.playback->play());
    // The rig's destructor stops its own playback alone.
    other->stop();
}

}  // namespace PartQueuePlaybackTests
}  // namespace auren
