/*
 * Reads a recorded session back as one stream of samples at the reader's fixed rate and compares
 * levels at chosen times. Sessions are recorded by the fixture, turned into a playback by
 * `makePlayback()` and handed to a `CompositionReader`, which is moved with `seek()` and then read
 * onwards. The chunks carry either a steady level or a value that climbs with time, so one sample
 * tells which chunk it came from and how far into it. Gaps and chunks that cannot be read give
 * zeros, so later audio keeps its time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Playback/CompositionReader.hpp"
#include "AurenMeeting/Workspace/Review/Playback/SessionAudioComposition.hpp"
#include "AurenMeetingTests/Workspace/Review/PlaybackSessionFixture.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace CompositionReaderTests {

using testsupport::level;
using testsupport::PlaybackSession;
using testsupport::timeCode;

constexpr double rate = CompositionReader::rate;

// `seconds` of the reader's output from `at` seconds.
std::vector<float> readAt(CompositionReader& reader, double at, double seconds) {
    // Rounded, not cut off, because a product such as seconds times rate can land just under a
    // whole frame and would then start one frame early.
    reader.seek(static_cast<std::int64_t>(std::llround(at * rate)));
    std::vector<float> out(static_cast<std::size_t>(std::llround(seconds * rate)));
    // `read()` returns the frames it delivered, so near the end the result is shorter than asked
    // for and holds no padding.
    out.resize(reader.read(out));
    return out;
}

// Asks for exactly one frame; at or past the end nothing is read and `at(0)` throws instead of
// giving a made-up value.
float sampleAt(CompositionReader& reader, double at) { return readAt(reader, at, 1.0 / rate).at(0); }

// Needs at least one sample: an empty vector would divide zero by zero and give NaN.
float mean(const std::vector<float>& samples) {
    return std::accumulate(samples.begin(), samples.end(), 0.0f) / static_cast<float>(samples.size());
}

TEST(CompositionReader, GivesEachChunkWherePlaybackPlacedItAndSilenceInGaps) {
    PlaybackSession session;
    // The time code climbs by 0.01 a second from its base, so 0.515 means 1.5 s into the chunk
    // that starts at 0.5. The recorded starts of the second and third chunks are replaced below.
    session.record("mic", 0, timeCode(30, 0)).record("mic", 40, timeCode(30, 0.5f)).record("mic", 75, level(1, 0.3f));
    SessionManifest manifest = session.manifest();
    manifest.chunks[1].start = 29;  // its first second repeats the first chunk's end
    manifest.chunks[2].start = 61;  // after a 2 s gap
    const auto playback = SessionAudioComposition::makePlayback(session.folder(), manifest, testsupport::testEnv());
    CompositionReader reader(playback, testsupport::testEnv());
    // The chunks cover 0 to 30 s, 29 to 59 s and 61 to 62 s, so the stream is 62 s long, gap
    // included.
    EXPECT_EQ(reader.frameCount(), 62 * 48000);
    // In the shared second from 29 to 30 s the earlier chunk is heard: the second would give 0.505
    // here.
    EXPECT_NEAR(sampleAt(reader, 29.5), 0.295, 1e-3);
    EXPECT_NEAR(sampleAt(reader, 30.5), 0.515, 1e-3);  // the second chunk 1.5 s in
    // The silence runs from 59 to 61 s; the read stays 10 ms inside both edges.
    const std::vector<float> gap = readAt(reader, 59.01, 1.98);
    EXPECT_TRUE(std::all_of(gap.begin(), gap.end(), [](float s) { return s == 0; }));
    EXPECT_NEAR(sampleAt(reader, 61.5), 0.3, 1e-3);
    // Reading on from where a read ended gives the same as seeking there.
    reader.seek(30 * 48000 - 100);
    std::vector<float> across(200);
    ASSERT_EQ(reader.read(across), 200U);
    // The read began 100 frames before 30 s, so index 99 is the first chunk's last frame, near
    // 0.3, and index 100 is the second chunk one second in: 0.5 + 0.01 = 0.51.
    EXPECT_NEAR(across[99], 0.2999, 1e-3);
    EXPECT_NEAR(across[100], 0.51, 1e-3);
    // The end: fewer frames, then none.
    std::vector<float> tail(48000);
    reader.seek(reader.frameCount() - 10);
    EXPECT_EQ(reader.read(tail), 10U);
    EXPECT_EQ(reader.read(tail), 0U);
}

TEST(CompositionReader, ResamplesOtherRatesToTheirPlacedLength) {
    PlaybackSession session(AudioSource::microphoneAndSystem);
    // One second at 16,000 Hz has to fill 48,000 output frames. With the system chunk at 2 to 3 s
    // the total is 3 s, and nothing plays from 1 to 2 s.
    session.record("mic", 0, level(1, 0.25f, 16000), 16000).record("system", 2, level(1, 0.5f));
    const auto playback = SessionAudioComposition::makePlayback(session.folder(), session.manifest(),
                                                                testsupport::testEnv());
    CompositionReader reader(playback, testsupport::testEnv());
    EXPECT_EQ(reader.frameCount(), 3 * 48000);
    // Leaves out 50 ms at each end of the chunk and averages the rest, so the check is on the
    // level and not on edge effects of resampling.
    const std::vector<float> mic = readAt(reader, 0.05, 0.9);
    EXPECT_NEAR(mean(mic), 0.25, 2e-3);
    EXPECT_NEAR(sampleAt(reader, 1.5), 0, 1e-3);
    EXPECT_NEAR(sampleAt(reader, 2.5), 0.5, 1e-3);
    // A seek into the resampled chunk lands on the same samples.
    const float direct = readAt(reader, 0.4, 0.01).at(5);
    EXPECT_NEAR(direct, 0.25, 2e-3);
}

TEST(CompositionReader, TheMicrophoneGoesThroughItsPlanWhichOnlyADifferentOneReplaces) {
    PlaybackSession session(AudioSource::microphoneAndSystem);
    session.record("mic", 0, level(4, 0.4f));
    auto playback = SessionAudioComposition::makePlayback(session.folder(), session.manifest(), testsupport::testEnv());
    // Keeps the microphone from 1 to 2 s of 4 s. A fade lasts 25 ms and runs up to 1 s, so 0.9875
    // s is half way through it: 0.4 × 0.5 = 0.2.
    playback.micVolume = ReviewMicVolume::keeping({{1, 2}}, 4, ReviewMicVolume::rampSeconds);
    CompositionReader reader(playback, testsupport::testEnv());
    EXPECT_EQ(sampleAt(reader, 0.5), 0);                  // silenced
    EXPECT_NEAR(sampleAt(reader, 0.9875), 0.2, 1e-3);     // half way up the fade in
    EXPECT_NEAR(sampleAt(reader, 1.5), 0.4, 1e-3);        // kept
    EXPECT_NEAR(sampleAt(reader, 2.0125), 0.2, 1e-3);     // half way down the fade out
    EXPECT_EQ(sampleAt(reader, 3), 0);
    // Setting an equal plan reports no change; taking the plan away does, and the stretch it
    // silenced then plays at its recorded 0.4.
    EXPECT_FALSE(reader.setMicVolume(playback.micVolume));
    EXPECT_TRUE(reader.setMicVolume(std::nullopt));
    EXPECT_NEAR(sampleAt(reader, 0.5), 0.4, 1e-3);
}

TEST(CompositionReader, AChunkGoneSinceTheLoadPlaysAsSilence) {
    PlaybackSession session;
    session.record("mic", 0, level(1, 0.4f)).record("mic", 2, level(1, 0.4f));
    const auto playback = SessionAudioComposition::makePlayback(session.folder(), session.manifest(),
                                                                testsupport::testEnv());
    // Removed after the playback was made but before the first read, so the composition still
    // places a chunk whose file is gone.
    std::filesystem::remove(session.folder() / session.manifest().chunks[0].relativePath);
    CompositionReader reader(playback, testsupport::testEnv());
    LogCapture capture;
    const std::vector<float> first = readAt(reader, 0, 1);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](float s) { return s == 0; }));
    // A second read of the missing chunk, made so that the message check below can show it is
    // logged once and not at each read.
    readAt(reader, 0.5, 0.1);
    EXPECT_NEAR(sampleAt(reader, 2.5), 0.4, 1e-3);
    EXPECT_EQ(capture.messages("review"),
              std::vector<std::string>{"Audio chunk " + session.manifest().chunks[0].id +
                                       " can no longer be read; it plays as silence"});
}

}  // namespace CompositionReaderTests
}  // namespace auren
