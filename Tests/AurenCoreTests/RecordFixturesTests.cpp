/*
 * Reads stored record files and checks them in two ways: decoding and encoding again must give the
 * same text, and chosen fields at each depth must hold the expected values. The second check
 * matters because a field read wrongly could still be written back the same way. The transcript
 * and status files serve both checks, the two post-processing files the first one alone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {
namespace RecordFixturesTests {

// Binary mode keeps the bytes as stored. A file that can't be opened is recorded as a failure, but
// the function goes on and returns an empty string.
std::string readFixture(const std::string& name) {
    std::ifstream file(std::string(AUREN_TEST_FIXTURES_DIR) + "/records/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The record type can't be deduced from the text, so the table below names it for each file.
template <class T>
std::string reencoded(const std::string& text) {
    return AurenJSON::encode(AurenJSON::decode<T>(text), true);
}

// The stored files are pretty-printed, keys sorted, optional keys left out
// when absent; a record read and written again gives the same bytes.
TEST(RecordFixtures, DecodeThenEncodeReproducesTheFile) {
    struct Case {
        const char* file;
        std::function<std::string(const std::string&)> roundTrip;
    };
    const Case cases[] = {
        {"transcript.json", reencoded<Transcript>},
        {"status.json", reencoded<RecorderStatus>},
        {"postprocess.json", reencoded<PostProcessingRecord>},
        {"postprocess-running.json", reencoded<PostProcessingRecord>},
    };
    for (const auto& c : cases) {
        const std::string text = readFixture(c.file);
        // Stops at a missing or empty file before the decoder gets to see it.
        ASSERT_FALSE(text.empty()) << c.file;
        EXPECT_EQ(c.roundTrip(text), text) << c.file;
    }
}

TEST(RecordFixtures, TranscriptFixtureReadsEveryLevel) {
    const auto transcript = AurenJSON::decode<Transcript>(readFixture("transcript.json"));
    // The text um of the removed part, checked below, does not show up in the joined text.
    EXPECT_EQ(transcript.text(), "Café Murmel ok a/b");
    EXPECT_FALSE(transcript.engine);
    EXPECT_FALSE(transcript.liveCorrectedFrom);
    ASSERT_EQ(transcript.segments.size(), 3u);

    const auto& first = transcript.segments[0];
    ASSERT_TRUE(first.fixes);
    ASSERT_EQ(first.fixes->size(), 2u);
    EXPECT_EQ((*first.fixes)[0].kind, TranscriptWordFixKind::term);
    EXPECT_EQ((*first.fixes)[0].heardWords, 2);
    // A kind without a matching constant keeps its raw string.
    EXPECT_EQ((*first.fixes)[1].kind.rawValue, "someNewerKind");
    EXPECT_EQ((*first.fixes)[1].deleted, false);
    // 0.875 is exact in binary, so comparing with plain equality holds.
    EXPECT_EQ(first.words[0].confidence, 0.875);
    EXPECT_FALSE(first.words[1].confidence);

    const auto& removed = transcript.segments[1];
    ASSERT_TRUE(removed.removed);
    EXPECT_EQ(removed.removed->text, "um");
    // The length counts UTF-16 units, which gives 2 for um.
    EXPECT_EQ(removed.removed->words.at(0).utf16Length, 2);
    ASSERT_TRUE(removed.removed->fixed);
    EXPECT_FALSE(removed.removed->fixed->fixes);

    // The third segment has a list of fixes that is present but empty, which must not be read as
    // absent.
    ASSERT_TRUE(transcript.segments[2].fixes);
    EXPECT_TRUE(transcript.segments[2].fixes->empty());
}

TEST(RecordFixtures, StatusFixtureReadsEveryLevel) {
    const auto status = AurenJSON::decode<RecorderStatus>(readFixture("status.json"));
    EXPECT_EQ(status.phase, RecorderPhase::exited);
    EXPECT_EQ(status.source, AudioSource::microphoneAndSystem);
    ASSERT_TRUE(status.exit);
    EXPECT_EQ(status.exit->reason, StopReason::requested);
    EXPECT_EQ(status.exit->postprocessing, PostProcessingState::succeeded);
    EXPECT_FALSE(status.exit->message);
    ASSERT_EQ(status.tracks.size(), 2u);
    EXPECT_EQ(status.tracks[0].channels, 1);
    // Comparing the whole track also requires the fields not named here to have their default
    // values.
    EXPECT_EQ(status.tracks[1], (TrackStatus{.track = "system", .transcription = TranscriptionState::off, .stalled = true}));
    ASSERT_EQ(status.handledRequests.size(), 2u);
    EXPECT_EQ(status.handledRequests[0].result, ControlResult::ignored);
    // The first handled request has a message and the second has none, so both forms of the
    // optional key are read.
    EXPECT_EQ(status.handledRequests[0].message, "Already paused.");
    EXPECT_FALSE(status.handledRequests[1].message);
    EXPECT_EQ(status.warnings.at(0).code.rawValue, "systemAudioUnavailable");
    // These optional values must come out empty, not as zero or a default.
    EXPECT_FALSE(status.progress);
    EXPECT_FALSE(status.freeBytes);
    EXPECT_FALSE(status.screenSnapshotStatus);
}

}  // namespace RecordFixturesTests
}  // namespace auren
