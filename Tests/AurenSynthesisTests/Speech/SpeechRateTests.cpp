/*
 * Pins the rules of a speech rate: the closed range, the exact wording of a refusal, how text is
 * parsed and how a float is written. The refusal tests build each expected message from one shared
 * sentence and the refused value as it should be shown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/Speech/SpeechRate.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SpeechRateTests {

using testsupport::thrownMessage;

// Written out here instead of taken from SpeechRate, so a change of wording fails the first test.
const std::string requirement = "Speech rate must be a number from 0.0 to 1.0";

TEST(SpeechRate, TheRequirementNamesTheRangeInFloatForm) {
    EXPECT_EQ(SpeechRate::requirement(), requirement);
    EXPECT_EQ(SpeechRate::range().lowerBound, 0.0F);
    EXPECT_EQ(SpeechRate::range().upperBound, 1.0F);
}

TEST(SpeechRate, ValidateTakesNoRateAndTheClosedRange) {
    for (const std::optional<float> rate : {std::optional<float>{}, std::optional<float>{0.0F},
                                            std::optional<float>{1.0F}, std::optional<float>{0.5F}}) {
        EXPECT_NO_THROW(SpeechRate::validate(rate)) << rate.value_or(-1);
    }
    struct Case {
        float rate;
        const char* shown;
    };
    // The first two rows lie just outside each end. NaN needs its own row because it compares
    // false with both bounds, so a test for "below 0 or above 1" would let it through.
    const std::vector<Case> refused = {
        {-0.0001F, "-0.0001"},
        {1.0001F, "1.0001"},
        {1.5F, "1.5"},
        {2.0F, "2.0"},
        {-0.25F, "-0.25"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {std::nanf(""), "nan"},
    };
    for (const auto& testCase : refused) {
        try {
            SpeechRate::validate(testCase.rate);
            ADD_FAILURE() << testCase.shown << " was taken";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(error.message(), requirement + "; " + testCase.shown + " is not.");
        }
    }
}

TEST(SpeechRate, ParseReadsTheWholeTrimmedTextInTheCLocale) {
    struct Accepted {
        const char* text;
        float rate;
    };
    // These rates are exact in binary, so plain equality is enough.
    const std::vector<Accepted> accepted = {
        {" 0.5\t", 0.5F},
        {"1", 1.0F},
        {"0", 0.0F},
        {"5e-1", 0.5F},
        {"\t.25 ", 0.25F},
        {"\u00A00.75", 0.75F},  // a no-break space is a space too
    };
    for (const auto& testCase : accepted) EXPECT_EQ(SpeechRate::parse(testCase.text), testCase.rate) << testCase.text;

    struct Refused {
        const char* text;
        std::string message;
    };
    // A number outside the range is shown as a float, so "2" becomes 2.0. Other text is quoted
    // untrimmed, with a newline escaped. A newline is not trimmed as a space or tab is, and 1e39
    // is quoted because it exceeds the largest float, about 3.4e38.
    const std::vector<Refused> refused = {
        {"abc", requirement + "; \"abc\" is not."},
        {"2", requirement + "; 2.0 is not."},
        {"-0.5", requirement + "; -0.5 is not."},
        {"inf", requirement + "; \"inf\" is not."},
        {"nan", requirement + "; \"nan\" is not."},
        {"1e39", requirement + "; \"1e39\" is not."},
        {"0,5", requirement + "; \"0,5\" is not."},
        {"0.5\n", requirement + "; \"0.5\\n\" is not."},
        {"\n0.5", requirement + "; \"\\n0.5\" is not."},
        {" 0.5 x", requirement + "; \" 0.5 x\" is not."},
        {"", requirement + "; \"\" is not."},
        {"  ", requirement + "; \"  \" is not."},
    };
    for (const auto& testCase : refused) {
        EXPECT_EQ(thrownMessage([&] { SpeechRate::parse(testCase.text); }), testCase.message) << testCase.text;
    }
    // Too small for a float is the nearest float, a valid rate.
    EXPECT_EQ(SpeechRate::parse("1e-50"), 0.0F);
}

TEST(SpeechRate, FloatTextIsTheShortestFormWithAFraction) {
    struct Case {
        float value;
        const char* text;
    };
    // A whole number gains ".0", but a form with an exponent gains nothing, as in 1e-05. Negative
    // zero keeps its sign.
    const std::vector<Case> cases = {
        {0.1F, "0.1"}, {1.0F, "1.0"}, {-0.0F, "-0.0"}, {100.0F, "100.0"}, {1e-5F, "1e-05"},
        {16777216.0F, "1.6777216e+07"}, {0.3F, "0.3"}, {123.456F, "123.456"},
    };
    for (const auto& testCase : cases) EXPECT_EQ(SpeechRate::floatText(testCase.value), testCase.text) << testCase.text;
}

}  // namespace SpeechRateTests
}  // namespace auren
