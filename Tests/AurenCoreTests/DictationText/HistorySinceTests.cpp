/*
 * Checks that a number with a unit, such as 90m or 1.5h, reads as seconds, and that other text
 * gives no value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/DictationText/HistorySince.hpp"

namespace auren {
namespace HistorySinceTests {

TEST(HistorySince, ReadsANumberAndAUnitAsSeconds) {
    // For example, 1.5h is 1.5 * 3600 = 5400 and 0.25d is 0.25 * 86400 = 21600. These products are
    // exact in a double, so plain equality holds.
    const std::vector<std::pair<const char*, double>> cases = {
        {"90m", 5400},    {"1.5h", 5400},  {"7d", 604800}, {"1W", 604800}, {"+90m", 5400},
        {" 12h\t", 43200}, {"0.25d", 21600}, {"2w", 1209600},
    };
    for (const auto& [text, seconds] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HistorySince::interval(text), seconds);
    }
}

TEST(HistorySince, GivesNoValueForWhatIsNoSpan) {
    // 1e400 is already beyond a double, while 1e308 fits and overflows only when multiplied by the
    // 604800 seconds of a week.
    for (const char* text : {"0m", "-5h", "5", "m", "5y", "5 m", "infh", "nanh", "+infd", "", "   ", "++5m", "+m",
                             "+-5m", "5mm", "1e308w", "1e400m", "5\nm", "5m\xCC\x81", "\xEF\xBC\x95m"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HistorySince::interval(text), std::nullopt);
    }
}

}  // namespace HistorySinceTests
}  // namespace auren
