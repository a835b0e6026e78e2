/*
 * Tests how a LabelProvenance is stored as an object with a single key naming the case. Cases
 * without data hold an empty object, while the recognized case carries a distance and a tier.
 * Decoding rejects text without exactly one known case, and reports the path to a bad payload. The
 * last test covers equality and the parsing of tier names.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/LabelProvenance.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace LabelProvenanceTests {

using testsupport::decodeFailure;
using testsupport::kOneKey;

TEST(LabelProvenance, EachCaseIsOneKey) {
    struct Case {
        LabelProvenance provenance;
        const char* text;
    };
    // Each text is used in both directions, so it has to match the encoder exactly, with sorted
    // keys and no spaces.
    const Case cases[] = {
        {LabelProvenance::diarizer(), R"({"diarizer":{}})"},
        {LabelProvenance::channelAssumption(), R"({"channelAssumption":{}})"},
        {LabelProvenance::recognized(0.3, RecognitionTier::possible), R"({"recognized":{"distance":0.3,"tier":"possible"}})"},
        {LabelProvenance::userConfirmed(), R"({"userConfirmed":{}})"},
        {LabelProvenance::userRenamed(), R"({"userRenamed":{}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AurenJSON::encode(c.provenance, false), c.text);
        EXPECT_EQ(AurenJSON::decode<LabelProvenance>(c.text), c.provenance) << c.text;
    }
}

TEST(LabelProvenance, DecodingFailures) {
    struct Case {
        const char* text;
        const char* failure;
    };
    // Only known case keys are counted, so the extra note does not clash with diarizer, and
    // unknown keys inside the payload are ignored. The expected text "decoded" stands for a decode
    // that succeeds.
    const Case cases[] = {
        {R"({})", kOneKey},
        {R"({"diarizer":{},"userRenamed":{}})", kOneKey},
        {R"({"diarizer":{"unexpected":1},"note":"x"})", "decoded"},
        {R"({"recognized":{"distance":0.3}})", "recognized.tier: missing"},
        {R"({"recognized":{"tier":"likely"}})", "recognized.distance: missing"},
        {R"({"recognized":{"distance":0.3,"tier":"Likely"}})", "recognized.tier: cannot initialize from invalid string value \"Likely\""},
        {R"({"userConfirmed":true})", "userConfirmed: expected an object"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeFailure<LabelProvenance>(c.text), c.failure) << c.text;
}

TEST(LabelProvenance, RecognizedNeverEqualsAnotherCase) {
    for (const auto& other : {LabelProvenance::diarizer(), LabelProvenance::channelAssumption(),
                              LabelProvenance::userConfirmed(), LabelProvenance::userRenamed()}) {
        // Uses distance 0 so that a recognized label cannot pass for a case that has no distance.
        EXPECT_NE(LabelProvenance::recognized(0, RecognitionTier::likely), other);
    }
    // The distances are equal here, which leaves the tier alone to tell the two apart.
    EXPECT_NE(LabelProvenance::recognized(0.3, RecognitionTier::likely),
              LabelProvenance::recognized(0.3, RecognitionTier::possible));
    EXPECT_EQ(fromRawValue<RecognitionTier>("likely"), RecognitionTier::likely);
    // An unknown raw string gives an empty result instead of an exception.
    EXPECT_FALSE(fromRawValue<RecognitionTier>("Possible"));
}

}  // namespace LabelProvenanceTests
}  // namespace auren
