#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenDesktop/Insertion/KeystrokePlan.hpp"

namespace auren {
namespace KeystrokePlanTests {

// A keyboard map with a, Return and Tab; 1 and ! on one key.
const std::vector<KeystrokePlan::MappedKey> smallKeymap{
    {38, 'a', 'A', true}, {10, '1', '!'}, {36, 0xff0d, 0}, {23, 0xff09, 0}, {65, ' ', 0}};

KeystrokePlan planOf(std::string_view text, bool terminal, bool capsLock = false) {
    return KeystrokePlan::make({.text = text, .keymap = smallKeymap, .terminal = terminal, .capsLock = capsLock});
}

TEST(KeystrokePlanTests, TextIsTypedWithTheKeysAndShiftsTheMapGives) {
    const KeystrokePlan plan = planOf("aA !\n\t", false);
    ASSERT_EQ(plan.way, KeystrokePlan::Way::keys);
    const std::vector<KeystrokePlan::Stroke> expected{{38, false}, {38, true}, {65, false},
                                                      {10, true},  {36, false}, {23, false}};
    EXPECT_EQ(plan.strokes, expected);
}

TEST(KeystrokePlanTests, CapsLockTurnsRoundTheShiftOfLettersOnly) {
    const KeystrokePlan plan = planOf("aA1!", false, true);
    ASSERT_EQ(plan.way, KeystrokePlan::Way::keys);
    const std::vector<KeystrokePlan::Stroke> expected{{38, true}, {38, false}, {10, false}, {10, true}};
    EXPECT_EQ(plan.strokes, expected);
}

TEST(KeystrokePlanTests, WhatTheMapCannotTypeOrAControlCharacterGoesByPasteOutsideTerminals) {
    for (const std::string text : {"aü", "a\x1b", "a\xff", "a\xc3"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(planOf(text, false).way, KeystrokePlan::Way::paste);
    }
}

TEST(KeystrokePlanTests, ATerminalIsNeverGivenALineBreakOrControlCharacter) {
    for (const std::string text : {"ls\nrm x", "a\tb", "a\rb", "a\x1b", "a\xc2\x85", "a\xe2\x80\xa8"}) {
        SCOPED_TRACE(text);
        const KeystrokePlan plan = planOf(text, true);
        EXPECT_EQ(plan.way, KeystrokePlan::Way::refused);
        EXPECT_EQ(plan.reason, "Text contains a line break or control character; copy it explicitly.");
    }
    EXPECT_EQ(planOf("a 1", true).way, KeystrokePlan::Way::keys);
}

}  // namespace KeystrokePlanTests
}  // namespace auren
