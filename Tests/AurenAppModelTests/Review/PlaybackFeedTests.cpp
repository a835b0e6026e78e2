/*
 * Runs PlaybackFeed on recorded audio and checks the frames it gives, the position it reports and
 * the completions of its seeks. Each test records a signal, builds the feed on its playback, seeks
 * and then pulls. A pull may give fewer frames than asked, even none, so tests repeat it under
 * waitUntil or leave it to a Puller's thread. There are 48000 frames to a second, and a position
 * counts frames of the composition, which are not as many as the frames pulled once the speed is
 * not one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "AurenAppModel/Review/PlaybackFeed.hpp"
#include "AurenMeeting/Workspace/Review/Playback/CompositionReader.hpp"
#include "Review/ReviewAudioSession.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace PlaybackFeedTests {

using apptests::loudNoise;
using apptests::ReviewAudioSession;
using apptests::tone;

// Pulls from the feed on a thread of its own, as the sound output does, and
// keeps what it got, until stopped or the feed is finished.
class Puller {
public:
    // The thread starts pulling right here, so the feed has to outlive the Puller.
    explicit Puller(PlaybackFeed& feed) : feed_(feed), thread_([this] { run(); }) {}
    ~Puller() { stop(); }
    void stop() {
        stopping_ = true;
        // A second stop(), such as the destructor's after a test's own, finds nothing to join.
        // Once this returns, no more frames are added.
        if (thread_.joinable()) thread_.join();
    }
    std::vector<float> take() {
        std::lock_guard lock(mutex_);
        // Moves the frames out, so they can be taken once. Tests that want them all stop the
        // thread first.
        return std::move(got_);
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return got_.size();
    }

private:
    void run() {
        std::vector<float> block(1024);
        while (!stopping_ && !feed_.finished()) {
            const std::size_t given = feed_.pull(block);
            if (given == 0) {
                // None are ready yet, which is not the end: only finished() tells that.
                std::this_thread::yield();
                continue;
            }
            // Held for the append alone and not during the pull, so count() does not have to wait
            // for the feed.
            std::lock_guard lock(mutex_);
            got_.insert(got_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(given));
        }
    }

    PlaybackFeed& feed_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<float> got_;
    // Has to stay the last member: its thread uses all the others, which must be built before it
    // starts.
    std::thread thread_;
};

// The reader's own frames from `frame` on.
std::vector<float> readerFrames(const SessionAudioComposition::Playback& playback, std::int64_t frame, std::size_t count) {
    CompositionReader reader(playback, testsupport::testEnv());
    reader.seek(frame);
    std::vector<float> frames(count);
    // Near the end the reader gives fewer frames than asked, and this cuts off the unused rest.
    frames.resize(reader.read(frames));
    return frames;
}

// The next `count` frames pulled, however the feed hands them over.
std::vector<float> pullFrames(PlaybackFeed& feed, std::size_t count) {
    std::vector<float> got;
    std::vector<float> block(1000);
    testsupport::waitUntil([&] {
        // Asks for no more than is still missing, so the result never exceeds `count`. With full
        // pulls, 9600 frames come as nine times 1000 and then 600.
        const std::size_t given = feed.pull(std::span<float>(block).first(std::min(block.size(), count - got.size())));
        got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(given));
        // A feed that ends early stops the wait and leaves a short result, which is why callers
        // check the size.
        return got.size() >= count || feed.finished();
    });
    return got;
}

TEST(PlaybackFeed, AtSpeedOneItGivesTheCompositionsOwnFramesFromExactlyTheSeekedFrame) {
    ReviewAudioSession session;
    // Longer than the writer's 60 s chunks, so the recording is split in two.
    session.record("mic", 0, loudNoise(63));
    const auto playback = session.playback();
    const SystemEnv env = testsupport::testEnv();
    PlaybackFeed feed({.playback = playback, .env = env});
    ASSERT_EQ(feed.frameCount(), 63 * 48000);
    // The chunks meet at frame 2,880,000 (60 × 48000). The seeks go into the second chunk at 61.25
    // s, back to the start, and to three frames before the join, so that the pull runs across it.
    for (const std::int64_t frame : {std::int64_t{2'940'000}, std::int64_t{0}, std::int64_t{2'880'000 - 3}}) {
        SCOPED_TRACE(frame);
        std::atomic<int> completions{0};
        // One sum checks two things: it is 1 only if the seek completed once and with true, since
        // a false one would add 100.
        feed.seek(frame, [&](bool finished) { completions += finished ? 1 : 100; });
        EXPECT_EQ(feed.position(), frame);  // at once
        std::vector<float> got;
        std::vector<float> block(1000);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const std::size_t given = feed.pull(block);
            got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(given));
            return got.size() >= 24000;
        }));
        EXPECT_EQ(completions.load(), 1);
        EXPECT_EQ(feed.position(), frame + static_cast<std::int64_t>(got.size()));
        const std::vector<float> expected = readerFrames(playback, frame, got.size());
        ASSERT_EQ(got.size(), expected.size());
        // Compared without tolerance: at speed one the samples have to pass through unchanged.
        EXPECT_TRUE(got == expected) << "the frames differ from the reader's";
    }
}

TEST(PlaybackFeed, AtOneAndAHalfThirtySecondsPlayInTwentySecondsOfFramesWithThePitchKept) {
    ReviewAudioSession session;
    session.record("mic", 0, tone(30, 440, 0.4f));
    const auto playback = session.playback();
    const SystemEnv env = testsupport::testEnv();
    PlaybackFeed feed({.playback = playback, .env = env});
    // Set before anything is pulled, so that the whole tone is made at this speed: 30 s / 1.5 = 20
    // s, or 960,000 frames.
    feed.setTempo(1.5);
    feed.seek(0, {});
    Puller puller(feed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return feed.finished(); }));
    puller.stop();
    const std::vector<float> got = puller.take();
    EXPECT_NEAR(static_cast<double>(got.size()), 20.0 * 48000, 48.0);  // within a millisecond
    // Counted in the composition's frames: 1,440,000, though only about 960,000 were pulled.
    EXPECT_EQ(feed.position(), 30 * 48000);
    // Had the pitch risen with the speed, the tone would be at 660 Hz, outside the range searched.
    // The second measured starts at 5 s, well away from both ends.
    EXPECT_EQ(apptests::peakFrequency(got, 5 * 48000, 400, 480), 440);
    EXPECT_NEAR(apptests::amplitudeAt(got, 5 * 48000, 48000, 440), 0.4, 0.05);
}

TEST(PlaybackFeed, APositionCountsThePulledFramesAtTheSpeedTheyWereMadeAt) {
    ReviewAudioSession session;
    session.record("mic", 0, tone(20, 300, 0.3f));
    const auto playback = session.playback();
    const SystemEnv env = testsupport::testEnv();
    PlaybackFeed feed({.playback = playback, .env = env});
    feed.seek(48000, {});
    std::vector<float> block(4800);
    std::int64_t first = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        first += static_cast<std::int64_t>(feed.pull(block));
        return first >= 4800;
    }));
    // At speed one each frame pulled moves the position by one, however many pulls it took.
    EXPECT_EQ(feed.position(), 48000 + first);
    // Twice as fast from here: what was made before still counts once.
    feed.setTempo(2);
    std::int64_t pulled = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        pulled += static_cast<std::int64_t>(feed.pull(block));
        return feed.position() >= 10 * 48000;
    }));
    // From 1 s to 10 s are 432,000 frames of the composition, so 216,000 pulled at double speed.
    // The 9600 on top leave room for frames made ahead at speed one and for the last block.
    // Without the new speed it would take nearly twice as many.
    EXPECT_LT(pulled, 48000 * 9 / 2 + 9600) << "two frames of the composition in each frame pulled";
    // The end: nothing more, the position at the end.
    feed.seek(feed.frameCount() - 10, {});
    std::size_t last = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        last += feed.pull(block);
        return feed.finished();
    }));
    EXPECT_LE(last, 10U);
    EXPECT_EQ(feed.position(), feed.frameCount());
    EXPECT_EQ(feed.pull(block), 0U);
}

TEST(PlaybackFeed, AMicrophonePlanAppliesToTheAudioMadeAfterIt) {
    ReviewAudioSession session;
    session.record("mic", 0, tone(4, 1000, 0.4f));
    const auto playback = session.playback();
    const SystemEnv env = testsupport::testEnv();
    PlaybackFeed feed({.playback = playback, .env = env});
    ReviewMicVolume silent;  // silent throughout
    // Set before the seek, so that the audio made for it already follows the plan.
    feed.setMicVolume(silent);
    feed.seek(0, {});
    const std::vector<float> muted = pullFrames(feed, 9600);
    ASSERT_EQ(muted.size(), 9600U);
    EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](float sample) { return sample == 0; }));
    feed.setMicVolume(std::nullopt);
    // Asks for new audio from another place, so what is heard does not depend on frames made ahead
    // under the silent plan.
    feed.seek(48000, {});
    const std::vector<float> heard = pullFrames(feed, 9600);
    ASSERT_EQ(heard.size(), 9600U);
    // 9600 frames hold exactly 200 periods of 1000 Hz, so the single DFT bin gives the tone's
    // amplitude without an error from a cut period.
    EXPECT_NEAR(apptests::amplitudeAt(heard, 0, 9600, 1000), 0.4, 0.01);
}

// Seeks, speeds and plans from this thread while another pulls: every seek
// completes once, the latest with true, and the position stays within the
// composition.
TEST(PlaybackFeed, SeeksSpeedsAndPlansFromOneThreadWhileAnotherPulls) {
    ReviewAudioSession session(AudioSource::microphoneAndSystem);
    session.record("mic", 0, tone(8, 1000, 0.2f)).record("system", 0, tone(8, 440, 0.2f));
    const auto playback = session.playback();
    const SystemEnv env = testsupport::testEnv();
    // The counters stand outside the block so that they outlive the feed, whose completions write
    // to them.
    std::atomic<int> done{0};
    std::atomic<int> finishedTrue{0};
    {
        PlaybackFeed feed({.playback = playback, .env = env, .aheadFrames = 4096});
        // Declared after the feed and so destroyed first: its thread has ended before the feed
        // goes away.
        Puller puller(feed);
        const ReviewMicVolume plan = ReviewMicVolume::keeping({{1, 2}}, 8, ReviewMicVolume::rampSeconds);
        for (int round = 0; round < 200; ++round) {
            // Moves on by 7919 frames a round and wraps at the end of the 8 s: round 48 seeks to
            // 380,112, round 49 to 4031.
            feed.seek((round * 7919) % (8 * 48000), [&](bool finished) {
                ++done;
                if (finished) ++finishedTrue;
            });
            // Every third round the speed changes, to 1.5 in even rounds and to 1 in odd ones.
            // Plans alternate likewise every fifth round, so the changes meet in varying
            // combinations.
            if (round % 3 == 0) feed.setTempo(round % 2 == 0 ? 1.5 : 1);
            if (round % 5 == 0) feed.setMicVolume(round % 2 == 0 ? std::optional<ReviewMicVolume>(plan) : std::nullopt);
            // Read without waiting for the seek, so the bounds have to hold while seeks are still
            // under way.
            const std::int64_t position = feed.position();
            ASSERT_GE(position, 0);
            ASSERT_LE(position, feed.frameCount());
        }
        // One true completion is enough here, since a seek overtaken by the next may complete with
        // false.
        ASSERT_TRUE(testsupport::waitUntil([&] { return finishedTrue.load() >= 1 && puller.count() > 0; }));
    }
    // Counted only after the feed is gone, when no completion can be outstanding: 200 seeks, 200
    // calls, overtaken ones included.
    EXPECT_EQ(done.load(), 200);
}

}  // namespace PlaybackFeedTests
}  // namespace auren
