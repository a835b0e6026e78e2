/*
 * Pins how a recorder's status is read from JSON and written back, including the exact messages
 * for malformed input. Most documents come from withChange, which parses the minimal status afresh
 * and changes one value, so the cases do not affect each other. The last test needs no JSON and
 * checks the line of text derived from the microphone fields.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "RecorderStatusFixture.hpp"

namespace auren {
namespace RecorderStatusTests {

using nlohmann::json;

using testsupport::recorder::minimalStatus;
using testsupport::recorder::withChange;

TEST(RecorderStatus, MinimalStatusReadsWithOptionalsAbsentAndIsWrittenBackTheSame) {
    const auto status = AurenJSON::decode<RecorderStatus>(minimalStatus);
    EXPECT_FALSE(status.exit);
    EXPECT_FALSE(status.progress);
    EXPECT_FALSE(status.freeBytes);
    EXPECT_FALSE(status.lastPhrase);
    EXPECT_FALSE(status.microphoneName);
    EXPECT_FALSE(status.microphoneIsSystemDefault);
    EXPECT_FALSE(status.screenSnapshotStatus);
    ASSERT_EQ(status.tracks.size(), 1u);
    EXPECT_FALSE(status.tracks[0].lastFrameSeconds);
    EXPECT_FALSE(status.tracks[0].lastFinalizedSeconds);
    EXPECT_FALSE(status.tracks[0].sampleRate);
    EXPECT_FALSE(status.tracks[0].channels);
    EXPECT_FALSE(status.tracks[0].backlogSeconds);
    // The comparison is byte for byte, so the fixture's key order, two-space indentation and "0.0"
    // for whole doubles are part of the expected output. An absent optional must not appear as a
    // null.
    EXPECT_EQ(AurenJSON::encode(status, true), minimalStatus);
}

// Messages start with the path to the bad value, its parts joined by dots and array elements given
// by index: /tracks/0/stalled becomes "tracks.0.stalled".
TEST(RecorderStatus, RequiredKeysAndTypesAreCheckedEverywhere) {
    struct Case {
        const char* pointer;
        json value;  // discarded: remove the key
        const char* message;
    };
    // Null cannot stand for removal here because it is itself a tested value: a null /warnings
    // must be reported as missing, just like an absent one. withChange erases the key when it gets
    // a discarded value.
    const json remove = json::value_t::discarded;
    // The pid 5000000000 is a valid JSON integer but above 4294967295, the most that 32 bits hold,
    // so it is refused rather than wrapped.
    const Case cases[] = {
        {"/warnings", remove, "warnings: missing"},
        {"/tracks", remove, "tracks: missing"},
        {"/handledRequests", remove, "handledRequests: missing"},
        {"/markers", remove, "markers: missing"},
        {"/warnings", nullptr, "warnings: missing"},
        {"/pid", 5000000000ll, "pid: number 5000000000 does not fit the field"},
        {"/phase", 3, "phase: expected a string"},
        {"/source", "mic+camera", R"(source: cannot initialize from invalid string value "mic+camera")"},
        {"/tracks/0/stalled", remove, "tracks.0.stalled: missing"},
        {"/tracks/0/channels", 1.5, "tracks.0.channels: expected a whole number"},
        {"/warnings", json::array({{{"code", "diskLow"}, {"message", "Low."}}}), "warnings.0.since: missing"},
        {"/handledRequests", json::array({{{"id", "R"}, {"command", "stop"}, {"result", "maybe"}, {"handledAt", "2024-03-05T14:00:00Z"}}}),
         R"(handledRequests.0.result: cannot initialize from invalid string value "maybe")"},
        {"/progress", json::object({{"message", "Working."}}), "progress.stage: missing"},
        {"/exit", json::object({{"archiveStatus", "complete"}}), "exit.reason: missing"},
        {"/exit", json::object({{"reason", "requested"}}), "exit.archiveStatus: missing"},
    };
    for (const auto& c : cases) {
        const auto document = withChange(c.pointer, c.value);
        // The message matters as well as the type, so the exception is caught by hand. Without
        // ADD_FAILURE a decoding that succeeds would pass unnoticed.
        try {
            JSONReader(document).decode<RecorderStatus>();
            ADD_FAILURE() << c.pointer;
        } catch (const JSONDecodingError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.pointer;
        }
    }
}

// Decoding judges form, not plausibility: a negative sequence and a date far ahead are both
// accepted, so code that needs sensible values has to check them itself.
TEST(RecorderStatus, NothingBeyondTheTypesIsChecked) {
    const auto document = withChange("/sequence", -5);
    EXPECT_EQ(JSONReader(document).decode<RecorderStatus>().sequence, -5);
    const auto future = withChange("/updatedAt", "2200-01-01T00:00:00Z");
    EXPECT_NO_THROW(JSONReader(future).decode<RecorderStatus>());
}

TEST(RecorderStatus, UnnamedCodesAreKeptAndEveryFieldTakesPartInEquality) {
    // Unlike a phase, a transcription state or warning code without a named constant keeps its own
    // string, so the status converts back to an equal document.
    auto document = withChange("/tracks/0/transcription", "catchingUp");
    document["warnings"] = json::array(
        {{{"code", "systemAudioUnavailable"}, {"message", "System audio is unavailable."}, {"since", "2024-03-05T14:00:30Z"}}});
    const auto status = JSONReader(document).decode<RecorderStatus>();
    EXPECT_EQ(status.tracks[0].transcription.rawValue, "catchingUp");
    EXPECT_EQ(status.warnings[0].code, RecorderWarningCode{"systemAudioUnavailable"});
    EXPECT_EQ(json(status), document);

    // Only this one field differs between the copies, so the inequality proves that it is
    // compared.
    auto sharing = status;
    sharing.screenSnapshotStatus = "Capturing the shared screen.";
    EXPECT_NE(sharing, status);
    EXPECT_EQ(AurenJSON::decode<RecorderStatus>(AurenJSON::encode(sharing, true)), sharing);
}

TEST(RecorderStatus, MicrophoneLineNamesTheMicrophoneAndWhetherItIsTheDefault) {
    const struct {
        std::optional<std::string> name;
        std::optional<bool> isSystemDefault;
        std::optional<std::string> line;
    } cases[] = {
        {std::nullopt, true, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {"USB", true, "Microphone: USB (system default)"},
        {"USB", false, "Microphone: USB"},
        {"USB", std::nullopt, "Microphone: USB"},
    };
    for (const auto& c : cases) {
        RecorderStatus status;
        status.microphoneName = c.name;
        status.microphoneIsSystemDefault = c.isSystemDefault;
        EXPECT_EQ(status.microphoneLine(), c.line) << c.name.value_or("(none)");
    }
}

}  // namespace RecorderStatusTests
}  // namespace auren
