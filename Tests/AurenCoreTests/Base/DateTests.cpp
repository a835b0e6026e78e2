#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/Date.hpp"

namespace auren {
namespace DateTests {

// A Date holds 64-bit nanoseconds: dates in a file beyond that range must be
// refused as damage, not wrapped around.
TEST(Date, DatesADateCannotHoldDoNotRead) {
    const struct {
        const char* text;
        bool reads;
    } cases[] = {
        {"2262-04-11T23:47:16Z", true},       {"2262-04-11T23:47:17Z", false}, {"2999-01-01T00:00:00Z", false},
        {"9999-12-31T23:59:59Z", false},      {"2262-04-11T23:47:16-00:01", false},
        {"2262-04-12T00:47:16+01:00", true},  {"1677-09-21T00:12:44Z", true},  {"1677-09-21T00:12:43Z", false},
        {"0000-01-01T00:00:00Z", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ISO8601::parse(c.text).has_value(), c.reads) << c.text;
    EXPECT_EQ(ISO8601::format(*ISO8601::parse("2262-04-11T23:47:16Z")), "2262-04-11T23:47:16Z");
    EXPECT_THROW(AurenJSON::decode<Date>("\"2999-01-01T00:00:00Z\""), JSONDecodingError);
}

}  // namespace DateTests
}  // namespace auren
