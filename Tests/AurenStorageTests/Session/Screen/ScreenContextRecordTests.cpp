/*
 * Checks what ScreenContextRecord works out from its keyframes: the words and vocabulary
 * candidates in a time window, the display labels, the place for a new keyframe, and the JSON
 * text. The builders line, keyframe and record make the input in memory, so nothing here touches a
 * file. Expected values are written out literally, so a change in filtering, label wording or key
 * order shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/Screen/ScreenContextRecord.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ScreenContextRecordTests {

using Strings = std::vector<std::string>;

// The default confidence lies above the 0.6 that still counts, so a line is used unless a test
// lowers it.
ScreenTextLine line(std::string text, float confidence = 0.9F) {
    return ScreenTextLine{std::move(text), 0.1, 0.1, 0.5, 0.05, confidence};
}

ScreenKeyframe keyframe(double start, double end, std::vector<ScreenTextLine> lines,
                        std::optional<ScreenDisplay> display = std::nullopt) {
    // Counts up across all tests, so no two keyframes share an ID. The first ends in 100000000001;
    // starting that high gives the twelve digits of a UUID's last group without padding.
    static int serial = 0;
    return ScreenKeyframe{"00000000-0000-4000-8000-" + std::to_string(100000000000 + ++serial), start, end,
                          std::move(lines), display, std::nullopt};
}

ScreenContextRecord record(std::vector<ScreenKeyframe> frames) { return ScreenContextRecord{"S", std::move(frames)}; }

TEST(ScreenContextRecord, WordsKeepConfidentDistinctLinesWithinTheBudget) {
    // The spaces around the first line are trimmed and do not count. A line too long for the
    // remaining budget is passed over without ending the search: with 10, the 8 leaves 2, the 5 is
    // skipped and the 2 fits exactly. A line of white space alone gives no word.
    const auto r = record({
        keyframe(0, 10, {line("  Roadmap!  "), line("12345"), line("ab")}),  // 8, 5 and 2 characters
        keyframe(10, 20, {line("ROADMAP!"), line("borderline", 0.6F), line("doubtful", 0.59F), line(" \n ")}),
        keyframe(30, 40, {line("later")}),
        keyframe(50, 60, std::vector<ScreenTextLine>{}),
    });

    // Budget 10 with lines of 8, 5 and 2 characters: the first and the third.
    EXPECT_EQ(r.words(0, 5, 10), (Strings{"Roadmap!", "ab"}));
    // 0.6 counts, 0.59 does not; a line differing only in case is not repeated.
    EXPECT_EQ(r.words(0, 20, 100), (Strings{"Roadmap!", "12345", "ab", "borderline"}));
    // A window touching a keyframe's end or start includes it.
    EXPECT_EQ(r.words(40, 45, 100), (Strings{"later"}));
    EXPECT_EQ(r.words(25, 30, 100), (Strings{"later"}));
    // Lies wholly in the gap between the keyframe ending at 20 and the one starting at 30.
    EXPECT_EQ(r.words(21, 29, 100), Strings{});

    // No budget, a bound that is not finite, or a window that runs backwards gives an empty list
    // and no error. The window 0 to 20 does hold words, so each empty result comes from the odd
    // value.
    const double infinity = std::numeric_limits<double>::infinity();
    for (const auto& [from, to, budget] : std::vector<std::tuple<double, double, std::int64_t>>{
             {0, 20, 0}, {0, infinity, 100}, {-infinity, 20, 100}, {std::nan(""), 20, 100}, {20, 0, 100}}) {
        EXPECT_EQ(r.words(from, to, budget), Strings{}) << from << " " << to << " " << budget;
    }
}

TEST(ScreenContextRecord, WordsCountUserPerceivedCharacters) {
    // "e" + combining acute is one character: 8 characters in all.
    const auto r = record({keyframe(0, 1, {line("Re\u0301sume\u0301s"), line("x")})});
    // The first line has 7 perceived characters but 9 code points. Counting code points would use
    // up the budget of 9 and leave no room for the x.
    EXPECT_EQ(r.words(0, 1, 9), (Strings{"Re\u0301sume\u0301s", "x"}));
}

TEST(ScreenContextRecord, CandidatesAreWordsThatCouldBeVocabulary) {
    const auto r = record({keyframe(0, 10, {line("Kubernetes at 2024 rollout: Kubernetes"),
                                           line("kubernetes Helm-chart ok 3.5% Zürich"),
                                           line("Agenda agenda")})});

    // Known terms are matched without regard to case, and with their punctuation, which removes
    // rollout:, Zürich and both forms of agenda. Among the results case does matter: Kubernetes
    // and kubernetes both stay, while the exact repeat is dropped. The words at and ok, 2024 and
    // 3.5% are left out although they are not known terms.
    EXPECT_EQ(r.candidates({"ROLLOUT:", "zürich", "agenda"}, 0, 10),
              (Strings{"Kubernetes", "kubernetes", "Helm-chart"}));
}

TEST(ScreenContextRecord, DisplayLabelsNameDisplaysOnlyWhenThereAreSeveral) {
    // The fields are ID, number and whether it is the main display. ID and number differ on
    // purpose: labels must show the 2, not the 20.
    const ScreenDisplay main1{10, 1, true};
    const ScreenDisplay side2{20, 2, false};
    const ScreenDisplay main3{30, 3, true};

    // Two keyframes of the same display count as one display, so neither gets a label.
    const auto single = record({keyframe(0, 1, {}, main1), keyframe(1, 2, {}, main1)});
    EXPECT_EQ(single.displayLabel(single.frames[0]), std::nullopt);
    EXPECT_EQ(single.displayLabels(), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));

    const auto two = record({keyframe(0, 1, {}, main1), keyframe(0, 1, {}, side2)});
    EXPECT_EQ(two.displayLabels(), (std::vector<std::optional<std::string>>{"Main display", "Display 2"}));
    EXPECT_EQ(two.displays(), (std::vector<ScreenDisplay>{main1, side2}));

    // The main display changed during the meeting.
    const auto changed = record({keyframe(0, 1, {}, main1), keyframe(0, 1, {}, side2), keyframe(2, 3, {}, main3)});
    // Two displays were main at different times, so the plain label would be ambiguous; both get
    // their number with the addition, and the other display keeps its usual label.
    EXPECT_EQ(changed.displayLabels(),
              (std::vector<std::optional<std::string>>{"Display 1, main", "Display 2", "Display 3, main"}));
    EXPECT_EQ(changed.displayLabel(changed.frames[1]), "Display 2");

    // A keyframe without a display counts as display 0, number 1, main.
    const auto legacy = record({keyframe(0, 1, {}), keyframe(0, 1, {}, side2)});
    EXPECT_EQ(legacy.displayLabels(), (std::vector<std::optional<std::string>>{"Main display", "Display 2"}));
}

TEST(ScreenContextRecord, InsertionIndexGoesAfterEqualStarts) {
    // The index is that of the first keyframe starting later than the given time. For 2 that is
    // index 3, behind both keyframes that start at 2, which keeps the order of arrival among equal
    // starts.
    const auto r = record({keyframe(0, 1, {}), keyframe(2, 3, {}), keyframe(2, 4, {}), keyframe(5, 6, {})});
    EXPECT_EQ(record({}).insertionIndex(3), 0u);
    EXPECT_EQ(r.insertionIndex(7), 4u);
    EXPECT_EQ(r.insertionIndex(5), 4u);
    EXPECT_EQ(r.insertionIndex(2), 3u);
    EXPECT_EQ(r.insertionIndex(1), 1u);
    EXPECT_EQ(r.insertionIndex(-1), 0u);
    // NaN compares false with every start, so the result is pinned down here: the front.
    EXPECT_EQ(r.insertionIndex(std::nan("")), 0u);
}

// The record's text: the version worked out from the frames, the image
// bytes always; reading checks the version first and takes missing image
// bytes as none.
TEST(ScreenContextRecord, TextAndWhatReadingRefuses) {
    ScreenContextRecord written{"S"};
    written.captureID = "C";
    // Without frames the version is 1. Unset optional fields leave no key, whereas the image bytes
    // are written even at 0.
    EXPECT_EQ(AurenJSON::encode(written, false),
              R"({"captureID":"C","frames":[],"imageBytes":0,"schemaVersion":1,"sessionID":"S"})");
    written.imageBytes = 12;
    written.failure = "storageLimit";
    EXPECT_EQ(AurenJSON::encode(written, false),
              R"({"captureID":"C","failure":"storageLimit","frames":[],"imageBytes":12,"schemaVersion":1,)"
              R"("sessionID":"S"})");

    struct Case {
        std::string text;
        std::string outcome;  // the message, or the image bytes read
    };
    // Version 2 reads even without frames, although writing such a record gives 1. Where a text
    // has several faults, the first one checked is reported: version 0 wins over the missing
    // fields, and the wrong image bytes win over the wrong capture ID.
    const std::vector<Case> cases = {
        {R"({"schemaVersion":2,"sessionID":"S","frames":[]})", "0"},
        {R"({"schemaVersion":1,"sessionID":"S","frames":[],"imageBytes":null})", "0"},
        {R"({"schemaVersion":1,"sessionID":"S","frames":[],"imageBytes":7})", "7"},
        {R"({"schemaVersion":3,"sessionID":"S","frames":[]})",
         "schemaVersion: Unsupported screen context schema version."},
        {R"({"schemaVersion":0})", "schemaVersion: Unsupported screen context schema version."},
        {R"({"sessionID":"S","frames":[]})", "schemaVersion: missing"},
        {R"({"schemaVersion":1,"frames":[]})", "sessionID: missing"},
        {R"({"schemaVersion":1,"sessionID":"S"})", "frames: missing"},
        {R"({"schemaVersion":1,"sessionID":"S","frames":[],"imageBytes":"x","captureID":1})",
         "imageBytes: expected a whole number"},
        {R"({"schemaVersion":1,"sessionID":"S","frames":[],"captureID":1})", "captureID: expected a string"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        std::string outcome;
        const std::string message = testsupport::thrownMessage(
            [&] { outcome = std::to_string(AurenJSON::decode<ScreenContextRecord>(testCase.text).imageBytes); });
        // The outcome is set only if decoding returned, and a number's text is never empty, so an
        // empty outcome means that decoding threw.
        EXPECT_EQ(outcome.empty() ? message : outcome, testCase.outcome);
    }
}

}  // namespace ScreenContextRecordTests
}  // namespace auren
