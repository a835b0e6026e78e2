/*
 * Pins down how TrackPolicy maps to JSON, where the single known key names the case and its object
 * holds the values. Tables of cases drive encoding, decoding and the failure messages, and a last
 * test covers equality.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/TrackPolicy.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace TrackPolicyTests {

using testsupport::decodeFailure;
using testsupport::kOneKey;

TEST(TrackPolicy, EachCaseIsOneKeyWithItsValues) {
    struct Case {
        TrackPolicy policy;
        const char* text;
    };
    const Case cases[] = {
        {TrackPolicy::diarized(), R"({"diarized":{}})"},
        {TrackPolicy::channel("mic:me", "Me"), R"({"channel":{"displayName":"Me","speakerID":"mic:me"}})"},
        {TrackPolicy::skipped("No words on this track."), R"({"skipped":{"reason":"No words on this track."}})"},
    };
    // One table serves both directions, so the text written for a case is also the text that must
    // read back as it.
    for (const auto& c : cases) {
        EXPECT_EQ(AurenJSON::encode(c.policy, false), c.text);
        EXPECT_EQ(AurenJSON::decode<TrackPolicy>(c.text), c.policy) << c.text;
    }
}

TEST(TrackPolicy, ReadsOnlyObjectsWithExactlyOneCaseKey) {
    struct Case {
        const char* text;
        const char* failure;  // "decoded" when it reads
    };
    // Only known case keys are counted. Two of them, or none as in {"other":1}, give kOneKey,
    // while an unknown key beside a single known one is ignored. Errors inside a case carry a
    // dotted path such as channel.displayName.
    const Case cases[] = {
        {R"({"channel":{"displayName":"Me","speakerID":"mic:me"},"diarized":{}})", kOneKey},
        {R"({})", kOneKey},
        {R"({"other":1})", kOneKey},
        {R"({"diarized":{},"other":1})", "decoded"},
        {R"({"diarized":{"ignored":true}})", "decoded"},
        {R"({"diarized":null})", "diarized: expected an object"},
        {R"({"diarized":[]})", "diarized: expected an object"},
        {R"({"channel":{"speakerID":"mic:me"}})", "channel.displayName: missing"},
        {R"({"skipped":{"reason":3}})", "skipped.reason: expected a string"},
        {R"("diarized")", "expected an object"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeFailure<TrackPolicy>(c.text), c.failure) << c.text;
    // The table shows only that this text decodes; this line also checks which case it becomes.
    EXPECT_EQ(AurenJSON::decode<TrackPolicy>(R"({"diarized":{},"other":1})"), TrackPolicy::diarized());
}

TEST(TrackPolicy, EqualityComparesTheCaseValues) {
    // The ids are equal here, so the display name alone must make the two differ.
    EXPECT_NE(TrackPolicy::channel("mic:me", "Me"), TrackPolicy::channel("mic:me", "Ich"));
    EXPECT_NE(TrackPolicy::skipped("a"), TrackPolicy::skipped("b"));
    EXPECT_NE(TrackPolicy::diarized(), TrackPolicy::skipped(""));
}

}  // namespace TrackPolicyTests
}  // namespace auren
