/*
 * Checks two ways of writing a length of time against tables of seconds and expected text:
 * durationText rounds, clockText cuts. Negative, infinite and undefined values must give a fixed
 * text too, empty from the first and "0:00" from the second.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Reading/Row/ReadingLibraryTexts.hpp"

namespace auren {
namespace ReadingLibraryTextsTests {

struct TimeCase {
    double seconds;
    std::string text;
};

// Rounding happens twice, and each step can carry into the next unit: 59.5 s becomes 60 s and so
// "1 min", 3570 s is 59.5 min, so 60 min and "1 h", and 5430 s is 90.5 min, so "1 h 31 min".
TEST(ReadingLibraryTexts, DurationTextRoundsSecondsThenMinutes) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<TimeCase> cases{
        {0, "0 s"},          {59.4, "59 s"},     {59.5, "1 min"},         {89, "1 min"},
        {90, "2 min"},       {754, "13 min"},    {3569, "59 min"},        {3570, "1 h"},
        {5430, "1 h 31 min"}, {7230, "2 h 1 min"}, {-1, ""},             {inf, ""},
        {-inf, ""},          {std::nan(""), ""},
    };
    for (const TimeCase& test : cases) {
        EXPECT_EQ(ReadingLibrary::durationText(test.seconds), test.text) << test.seconds;
    }
    // Far beyond any reading, the text still comes out whole.
    EXPECT_FALSE(ReadingLibrary::durationText(1e300).empty());
}

// Nothing carries upwards here: 3599.99 stays "59:59", and the hours appear only at 3600.
TEST(ReadingLibraryTexts, ClockTextCutsToWholeSeconds) {
    const std::vector<TimeCase> cases{
        {0, "0:00"},        {59.9, "0:59"},        {61, "1:01"},
        {3599.99, "59:59"}, {3600, "1:00:00"},     {36000, "10:00:00"},
        {-5, "0:00"},       {-0.5, "0:00"},        {std::nan(""), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const TimeCase& test : cases) {
        EXPECT_EQ(ReadingLibrary::clockText(test.seconds), test.text) << test.seconds;
    }
    // Too large for a 64-bit count of seconds, so only some text is asked for.
    EXPECT_FALSE(ReadingLibrary::clockText(1e300).empty());
}

}  // namespace ReadingLibraryTextsTests
}  // namespace auren
