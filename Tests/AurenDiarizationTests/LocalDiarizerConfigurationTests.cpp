/*
 * Checks how the local engine's settings are put together: text overrides and a speaker count hint
 * go in, and a configuration or one error sentence comes out. Overrides are read onto a default
 * configuration, hints are reduced by resolved, and offlineConfig yields what the engine is given
 * from both. flattened turns the settings back into text, and the last test closes the loop by
 * feeding part of that text to overridden.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/LocalDiarizerConfiguration.hpp"

namespace auren {
namespace LocalDiarizerConfigurationTests {

const std::string exclusiveSentence = "The engine setting exclusiveSegments must be true or false.";
const std::string thresholdSentence =
    "The engine setting clusteringThreshold must be a number greater than 0 and at most 2.";
std::string unknownSentence(const std::string& key) {
    return "Unknown engine setting \"" + key + "\"; the known settings are clusteringThreshold and exclusiveSegments.";
}

struct OverrideCase {
    const char* name;
    std::map<std::string, std::string> overrides;
    std::variant<LocalDiarizerConfiguration, std::string> expected;  // a configuration or the error sentence
};

// The map sorts its keys, so which of two bad entries is reported does not depend on how they were
// entered: "aaa" comes before "clusteringThreshold", and that before "exclusiveSegments".
TEST(LocalDiarizerConfiguration, OverridesAreReadInKeyOrderAndTheFirstBadOneIsReported) {
    // Values are trimmed of Unicode white space too, so U+00A0, U+2003 and U+2028 at either end
    // are dropped, and true is read whatever its case. A threshold must use up the whole text,
    // which rules out "0.5x"; nan and inf are refused although they can be read as floating-point
    // numbers. The upper limit 2 is itself accepted.
    const std::vector<OverrideCase> cases{
        {"none", {}, LocalDiarizerConfiguration{}},
        {"TRUE between spaces and a line break", {{"exclusiveSegments", "  TRUE \n"}}, LocalDiarizerConfiguration{true, {}}},
        {"false", {{"exclusiveSegments", "false"}}, LocalDiarizerConfiguration{false, {}}},
        {"yes", {{"exclusiveSegments", "yes"}}, exclusiveSentence},
        {"threshold 2", {{"clusteringThreshold", "2"}}, LocalDiarizerConfiguration{false, 2.0}},
        {"threshold 0.45", {{"clusteringThreshold", " 0.45 "}}, LocalDiarizerConfiguration{false, 0.45}},
        {"TRUE before a no-break space", {{"exclusiveSegments", "TRUE\u00A0"}}, LocalDiarizerConfiguration{true, {}}},
        {"threshold after an em space, before a line separator", {{"clusteringThreshold", "\u20030.5\u2028"}},
         LocalDiarizerConfiguration{false, 0.5}},
        {"threshold 0", {{"clusteringThreshold", "0"}}, thresholdSentence},
        {"threshold 2.01", {{"clusteringThreshold", "2.01"}}, thresholdSentence},
        {"threshold -1", {{"clusteringThreshold", "-1"}}, thresholdSentence},
        {"threshold nan", {{"clusteringThreshold", "nan"}}, thresholdSentence},
        {"threshold inf", {{"clusteringThreshold", "inf"}}, thresholdSentence},
        {"threshold abc", {{"clusteringThreshold", "abc"}}, thresholdSentence},
        {"threshold 0.5x", {{"clusteringThreshold", "0.5x"}}, thresholdSentence},
        {"threshold empty", {{"clusteringThreshold", " "}}, thresholdSentence},
        {"unknown key", {{"speed", "1"}}, unknownSentence("speed")},
        {"unknown key sorting first", {{"aaa", "1"}, {"clusteringThreshold", "5"}}, unknownSentence("aaa")},
        {"threshold before exclusive", {{"clusteringThreshold", "5"}, {"exclusiveSegments", "maybe"}}, thresholdSentence},
        {"both good", {{"clusteringThreshold", "1.5"}, {"exclusiveSegments", "True"}},
         LocalDiarizerConfiguration{true, 1.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The type held in the variant picks the check: get_if gives null when the row holds a
        // sentence, which leads to the branch that expects an error.
        if (const auto* configuration = std::get_if<LocalDiarizerConfiguration>(&c.expected)) {
            EXPECT_EQ(LocalDiarizerConfiguration{}.overridden(c.overrides), *configuration);
        } else {
            try {
                LocalDiarizerConfiguration{}.overridden(c.overrides);
                // Reached only when nothing was thrown; without it, a bad value that was accepted
                // would pass the test.
                ADD_FAILURE() << "accepted";
            } catch (const AurenError& error) {
                // Compared with an error built by invalidInput, not as text alone.
                EXPECT_EQ(error, AurenError::invalidInput(std::get<std::string>(c.expected)));
            }
        }
    }
}

struct HintCase {
    const char* name;
    std::optional<SpeakerCountHint> hint;
    std::optional<SpeakerCountHint> resolved;
};

TEST(LocalDiarizerConfiguration, HintsKeepAnExactCountAloneOrTheBoundsAboveZero) {
    // The hint's values are minimum, maximum and exact count, and zero or less counts as not
    // given. An exact count above 0 drops the bounds, and a hint with nothing left becomes
    // nullopt, not a hint of three empty values. Contradicting bounds such as 5 and 2 are passed
    // on, neither swapped nor refused.
    const std::vector<HintCase> cases{
        {"no hint", std::nullopt, std::nullopt},
        {"minimum 2, maximum 0, exactly 0", SpeakerCountHint{2, 0, 0}, SpeakerCountHint{2, std::nullopt, std::nullopt}},
        {"exactly 3 with minimum 2", SpeakerCountHint{2, std::nullopt, 3}, SpeakerCountHint{std::nullopt, std::nullopt, 3}},
        {"minimum 0, maximum -1", SpeakerCountHint{0, -1, std::nullopt}, std::nullopt},
        {"minimum above maximum stays", SpeakerCountHint{5, 2, std::nullopt}, SpeakerCountHint{5, 2, std::nullopt}},
        {"empty hint", SpeakerCountHint{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalDiarizerConfiguration::resolved(c.hint), c.resolved);
    }
}

TEST(LocalDiarizerConfiguration, TheEngineConfigurationCarriesTheSettingsTheHintAndChunkEmbeddings) {
    const LocalDiarizerConfiguration configuration{true, 0.45};
    // All three values are given; the exact 3 wins, so both bounds must come out empty.
    const auto exact = configuration.offlineConfig(SpeakerCountHint{2, 4, 3});
    EXPECT_EQ(exact.clusteringThreshold, 0.45);
    EXPECT_TRUE(exact.exclusiveSegments);
    EXPECT_TRUE(exact.exposeChunkEmbeddings);
    EXPECT_EQ(exact.exactSpeakers, 3);
    EXPECT_EQ(exact.minimumSpeakers, std::nullopt);
    EXPECT_EQ(exact.maximumSpeakers, std::nullopt);
    // An exact count of 0 lets the bounds through, and a configuration with no threshold of its
    // own gets 0.6.
    const auto bounds = LocalDiarizerConfiguration{}.offlineConfig(SpeakerCountHint{2, 4, 0});
    EXPECT_EQ(bounds.clusteringThreshold, 0.6);
    EXPECT_EQ(bounds.minimumSpeakers, 2);
    EXPECT_EQ(bounds.maximumSpeakers, 4);
    EXPECT_EQ(bounds.exactSpeakers, std::nullopt);
}

TEST(LocalDiarizerConfiguration, FlattenedHoldsTheThirteenSettingsAndReadsBackAsOverrides) {
    // The text form matters as well as the value: whole floating-point settings keep a decimal,
    // "1.0" and "10.0", while the iteration count is a plain "20".
    const std::map<std::string, std::string> defaults{
        {"clusteringThreshold", "0.6"},        {"computeUnits", "all"},
        {"fbankComputeUnits", "cpuOnly"},      {"embeddingExcludeOverlap", "true"},
        {"exclusiveSegments", "false"},        {"exposeChunkEmbeddings", "true"},
        {"minGapDurationSeconds", "0.1"},      {"minSegmentDurationSeconds", "1.0"},
        {"segmentationStepRatio", "0.2"},      {"segmentationWindowSeconds", "10.0"},
        {"vbxMaxIterations", "20"},            {"warmStartFa", "0.07"},
        {"warmStartFb", "0.8"},
    };
    EXPECT_EQ(LocalDiarizerConfiguration{}.flattened(), defaults);

    // Both settings differ from the defaults, so one lost on the way to text and back would show.
    const LocalDiarizerConfiguration changed{true, 0.45};
    const auto flat = changed.flattened();
    EXPECT_EQ(flat.at("clusteringThreshold"), "0.45");
    EXPECT_EQ(flat.at("exclusiveSegments"), "true");
    std::map<std::string, std::string> readBack;
    // Just the override keys are copied. The other entries of the flattened map, such as
    // computeUnits, are not among the known settings and would make overridden throw.
    for (const auto key : LocalDiarizerConfiguration::overrideKeys) readBack[std::string(key)] = flat.at(std::string(key));
    EXPECT_EQ(LocalDiarizerConfiguration{}.overridden(readBack), changed);
}

}  // namespace LocalDiarizerConfigurationTests
}  // namespace auren
