/*
 * Checks the scripted diarizer that other tests can run without audio or a speech model. It
 * answers each track with the output given at construction, or fails with a given error, and
 * alternating() makes such outputs from speakers that take turns of fixed length. The last test
 * feeds one of these outputs through SpeakerRunBuilder, to show that it is complete enough to give
 * turns, speakers and voice data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenSpeakers/Run/SpeakerRunBuilder.hpp"

namespace auren {
namespace FakeDiarizerTests {

// The callback keeps a pointer to this object, so the object must stay in place and outlive every
// call that reports progress.
struct Recorded {
    std::vector<double> values;
    SpeakerDiarizer::Progress callback() {
        return [this](double value) { values.push_back(value); };
    }
};

// The path names no real audio: the fake picks its answer by track name.
DiarizationRequest request(std::string track) { return DiarizationRequest{"/nonexistent.wav", std::move(track), {}}; }

std::vector<std::pair<double, double>> times(const DiarizerOutput& output) {
    std::vector<std::pair<double, double>> result;
    for (const auto& s : output.segments) result.emplace_back(s.start, s.end);
    return result;
}

TEST(FakeDiarizer, AnswersFromItsScriptOrFailsWithItsError) {
    // One speaker, turns of 1 s, 2 s in all and vectors of length 2, which gives the segments 0 to
    // 1 and 1 to 2.
    const DiarizerOutput micOutput = FakeDiarizer::alternating({"A"}, 1, 2, 2);
    FakeDiarizer scripted({{"mic", micOutput}}, FakeDiarizer::fakeInfo(), std::nullopt);
    Recorded progress;
    EXPECT_EQ(scripted.diarize(request("mic"), progress.callback(), {}), micOutput);
    EXPECT_EQ(scripted.diarize(request("system"), progress.callback(), {}), DiarizerOutput{});
    // Both calls report 0 and then 1, including the one for "system", which has no script and
    // returns an empty output instead of failing.
    EXPECT_EQ(progress.values, (std::vector<double>{0.0, 1.0, 0.0, 1.0}));
    EXPECT_EQ(scripted.engineInfo(), FakeDiarizer::fakeInfo());

    const auto failure = AurenError::unavailable("The diarizer is not installed.");
    FakeDiarizer failing({{"mic", micOutput}}, FakeDiarizer::fakeInfo(), failure);
    Recorded none;
    try {
        failing.diarize(request("mic"), none.callback(), {});
        // Reached only if nothing was thrown; without it the test would pass when diarize wrongly
        // succeeds.
        ADD_FAILURE() << "diarize did not fail";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, failure);
    }
    // The error comes before the first progress value, although "mic" has a script.
    EXPECT_TRUE(none.values.empty());
    EXPECT_THROW(failing.engineInfo(), AurenError);

    // A stop request wins over the scripted error.
    std::stop_source stop;
    stop.request_stop();
    // The token is already stopped when the call begins, so this also shows that the stop is
    // looked at before any progress is reported.
    EXPECT_THROW(failing.diarize(request("mic"), none.callback(), stop.get_token()), CancellationError);
    EXPECT_TRUE(none.values.empty());
}

TEST(FakeDiarizer, TheFakeEngineDescription) {
    const auto info = FakeDiarizer::fakeInfo();
    EXPECT_EQ(info.engine, "Fake");
    EXPECT_EQ(info.engineVersion, "1");
    EXPECT_TRUE(info.models.empty());
    EXPECT_EQ(info.embeddingModel, (EmbeddingModelID{"fake", "1"}));
    EXPECT_EQ(info.embeddingDimension, 8);
    EXPECT_TRUE(info.configuration.empty());
}

TEST(FakeDiarizer, AlternatingTurns) {
    const double inf = std::numeric_limits<double>::infinity();
    using Times = std::vector<std::pair<double, double>>;
    struct Case {
        std::string name;
        std::vector<std::string> speakers;
        double turn;
        double duration;
        std::int64_t dimension;
        Times expected;
    };
    // In the third case the extra 1e-10 s lengthens the last turn to 30 + 1e-10 and does not start
    // a fourth. A duration of 25 leaves a real third turn of 5 s. In the last case 1e300 / 1e-300
    // overflows to infinity, and like the other unusable inputs it gives an empty output, not an
    // error or an endless loop.
    const std::vector<Case> cases{
        {"shorter than one turn", {"A", "B"}, 10, 4, 8, {{0, 4}}},
        {"exactly three turns", {"A", "B"}, 10, 30, 8, {{0, 10}, {10, 20}, {20, 30}}},
        {"three turns and a little", {"A", "B"}, 10, 30 + 1e-10, 8, {{0, 10}, {10, 20}, {20, 30 + 1e-10}}},
        {"a last short turn", {"A"}, 10, 25, 8, {{0, 10}, {10, 20}, {20, 25}}},
        {"no speakers", {}, 10, 30, 8, {}},
        {"no dimension", {"A"}, 10, 30, 0, {}},
        {"turn length 0", {"A"}, 0, 30, 8, {}},
        {"infinite duration", {"A"}, 10, inf, 8, {}},
        {"duration not a number", {"A"}, 10, std::nan(""), 8, {}},
        {"a turn count beyond any number", {"A"}, 1e-300, 1e300, 8, {}},
    };
    for (const auto& c : cases) {
        const auto output = FakeDiarizer::alternating(c.speakers, c.turn, c.duration, c.dimension);
        EXPECT_EQ(times(output), c.expected) << c.name;
        // There is one embedding window for each segment, so unusable input leaves no windows
        // either.
        EXPECT_EQ(output.windows.size(), c.expected.size()) << c.name;
        EXPECT_EQ(output.processingSeconds, 0.0) << c.name;
    }
}

TEST(FakeDiarizer, AlternatingCentroidsAreOneHotByFirstPlace) {
    // A stands at index 0 and again at index 2; the first place counts, so its vector is {1, 0, 0}
    // and not {0, 0, 1}.
    const auto repeated = FakeDiarizer::alternating({"A", "B", "A", "C"}, 1, 4, 3);
    std::vector<std::string> order;
    for (const auto& s : repeated.segments) order.push_back(s.speaker);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "A", "C"}));
    EXPECT_EQ(repeated.centroids.at("A"), (FloatVector{{1, 0, 0}}));
    EXPECT_EQ(repeated.centroids.at("B"), (FloatVector{{0, 1, 0}}));
    // C is fourth in the list: index 3 wraps to 0, the same as A's.
    EXPECT_EQ(repeated.centroids.at("C"), (FloatVector{{1, 0, 0}}));
    // The third window belongs to A's second turn and carries the same vector as A's centroid.
    EXPECT_EQ(repeated.windows[2].vector, repeated.centroids.at("A"));
}

TEST(FakeDiarizer, AnAlternatingMicrophoneBuildsARun) {
    Transcript t;
    t.id = "rev";
    TranscriptSegment mic;
    mic.id = "m";
    mic.track = "mic";
    for (int i = 0; i < 40; ++i) {
        // One word a second, each well inside a 10 s turn: word 9 ends at 9.5, before the change
        // of speaker at 10, so no word is shared by two speakers.
        mic.words.push_back(TimedWord{"w" + std::to_string(i), i + 0.2, i + 0.5, 0, 1, std::nullopt});
    }
    TranscriptSegment system;
    system.id = "s";
    system.track = "system";
    system.words.push_back(TimedWord{"hello", 12.0, 12.4, 0, 5, std::nullopt});
    t.segments = {mic, system};
    FakeDiarizer diarizer({{"mic", FakeDiarizer::alternating({"A", "B"}, 10, 40, 8)}}, FakeDiarizer::fakeInfo(),
                          std::nullopt);
    std::vector<SpeakerRunBuilder::TrackInput> inputs;
    for (const std::string track : {"mic", "system"}) {
        const auto policy = track == "mic" ? TrackPolicy::diarized() : TrackPolicy::channel("system:them", "Them");
        // Neither a progress callback nor a stop token is given, so diarize has to accept both
        // being empty. "system" has no script and gets an empty output, which its channel policy
        // does not need.
        inputs.push_back({track, policy, diarizer.diarize(request(track), {}, {})});
    }
    const auto result = SpeakerRunBuilder::build({.sessionID = "session",
                                                  .transcript = t,
                                                  .tracks = inputs,
                                                  .engine = diarizer.engineInfo(),
                                                  .parameters = AlignmentParameters::v1,
                                                  .id = "run"});
    std::vector<std::string> ids;
    for (const auto& s : result.run.speakers) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"mic:A", "mic:B", "system:them"}));
    // Four microphone turns, A, B, A and B, and one for "hello" on the system track.
    EXPECT_EQ(result.run.turns.size(), 5u);
    ASSERT_TRUE(result.voiceData.has_value());
    EXPECT_EQ(result.voiceData->embeddingModel, (EmbeddingModelID{"fake", "1"}));
    // Only the diarized track brings voice data: one centroid each for A and B, and one embedding
    // for each of the four microphone turns.
    EXPECT_EQ(result.voiceData->centroids.size(), 2u);
    EXPECT_EQ(result.voiceData->turnEmbeddings.size(), 4u);
}

}  // namespace FakeDiarizerTests
}  // namespace auren
