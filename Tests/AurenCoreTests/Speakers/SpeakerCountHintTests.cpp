/*
 * Checks that a speaker count hint is stored just as given. Its three numbers are independent and
 * optional, in the order minimum, maximum, exactly, and unset ones are left out. No range or
 * consistency check is applied on the way in or out.
 */
#include <gtest/gtest.h>

#include <optional>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/SpeakerCountHint.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace SpeakerCountHintTests {

using testsupport::decodeFailure;

TEST(SpeakerCountHint, WritesOnlyTheNumbersItHolds) {
    struct Case {
        SpeakerCountHint hint;
        const char* text;
    };
    const Case cases[] = {
        {{}, "{}"},
        {{std::nullopt, std::nullopt, 3}, R"({"exactly":3})"},
        {{5, 2, std::nullopt}, R"({"maximum":2,"minimum":5})"},  // kept as given, not reordered
        {{-1, 0, 7}, R"({"exactly":7,"maximum":0,"minimum":-1})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AurenJSON::encode(c.hint, false), c.text);
        EXPECT_EQ(AurenJSON::decode<SpeakerCountHint>(c.text), c.hint) << c.text;
    }
    // Null reads the same as a missing key.
    EXPECT_EQ(AurenJSON::decode<SpeakerCountHint>(R"({"minimum":null,"maximum":4})"),
              (SpeakerCountHint{std::nullopt, 4, std::nullopt}));
    // A fraction is refused rather than rounded, and digits inside a string do not count as a
    // number.
    EXPECT_EQ(decodeFailure<SpeakerCountHint>(R"({"minimum":1.5})"), "minimum: expected a whole number");
    EXPECT_EQ(decodeFailure<SpeakerCountHint>(R"({"exactly":"2"})"), "exactly: expected a whole number");
}

}  // namespace SpeakerCountHintTests
}  // namespace auren
