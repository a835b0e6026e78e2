/*
 * Checks the overlay's opacity as read from an optional settings object and as clamped from a
 * chosen number. Both paths keep to the range 0.3 to 1.0 and fall back to 0.85 when there is no
 * usable number.
 */
#include "AurenAppModel/Shell/OverlayOpacity.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren { namespace OverlayOpacityTests {

TEST(OverlayOpacity, ReadsTheStoredValueWithinItsRange) {
    struct Case {
        std::string name;
        std::optional<nlohmann::json> stored;
        double expected;
    };
    // A number out of range moves to the nearer limit, 0.1 to 0.3 and 4.0 to 1.0, while a value of
    // another type gives the default. The string "0.5" is not parsed, and true does not count as
    // 1.
    const std::vector<Case> cases = {
        {"no settings file", std::nullopt, 0.85},
        {"no value", nlohmann::json::object(), 0.85},
        {"a value in range", nlohmann::json{{"previewOpacity", 0.5}}, 0.5},
        {"a whole number", nlohmann::json{{"previewOpacity", 1}}, 1.0},
        {"too low", nlohmann::json{{"previewOpacity", 0.1}}, 0.3},
        {"too high", nlohmann::json{{"previewOpacity", 4.0}}, 1.0},
        {"negative", nlohmann::json{{"previewOpacity", -2}}, 0.3},
        {"a string", nlohmann::json{{"previewOpacity", "0.5"}}, 0.85},
        {"a boolean", nlohmann::json{{"previewOpacity", true}}, 0.85},
        {"null", nlohmann::json{{"previewOpacity", nullptr}}, 0.85},
        {"not an object", nlohmann::json::array({0.5}), 0.85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(OverlayOpacity::stored(c.stored), c.expected);
    }
}

TEST(OverlayOpacity, ClampsAChosenValueAndTurnsNaNIntoTheDefault) {
    EXPECT_DOUBLE_EQ(OverlayOpacity::clamped(0.6), 0.6);
    EXPECT_DOUBLE_EQ(OverlayOpacity::clamped(0.0), 0.3);
    EXPECT_DOUBLE_EQ(OverlayOpacity::clamped(std::numeric_limits<double>::infinity()), 1.0);
    // NaN compares false with both limits, so plain clamping would let it through; it needs a case
    // of its own.
    EXPECT_DOUBLE_EQ(OverlayOpacity::clamped(std::numeric_limits<double>::quiet_NaN()), 0.85);
}

}}  // namespace auren::OverlayOpacityTests
