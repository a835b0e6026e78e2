#include <gtest/gtest.h>

#include <optional>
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

// The modifier keys of a keyboard: Shift_L 50, Control_L 37, Alt_L 64,
// Alt_R 108.
const std::vector<unsigned> modifierKeys{50, 37, 64, 108};

struct HeldCase {
    const char* name;
    std::vector<unsigned> keysDown;
    std::optional<unsigned> grabbedKey;
    std::vector<unsigned> released;
    std::vector<unsigned> repressed;
};

TEST(KeystrokePlanTests, HeldModifiersAreLetGoBeforeTheTextAndPressedAgainAfter) {
    const std::vector<HeldCase> cases{
        {"nothing held", {}, std::nullopt, {}, {}},
        {"Control and Alt held", {64, 37}, std::nullopt, {37, 64}, {64, 37}},
        {"Shift held", {50}, std::nullopt, {50}, {50}},
        {"right Alt held", {108}, std::nullopt, {108}, {108}},
        {"a held letter", {38}, std::nullopt, {}, {}},
        // The grab's key first, so that the grab ends while its modifiers
        // still hold, and pressed again last, so that it comes back.
        {"Control-Alt-Space grabbed", {37, 64, 65}, 65u, {65, 37, 64}, {64, 37, 65}},
        {"the grab's key let go", {37, 64}, 65u, {37, 64}, {64, 37}},
    };
    for (const HeldCase& held : cases) {
        SCOPED_TRACE(held.name);
        for (const std::string text : {"aA", "aü"}) {
            SCOPED_TRACE(text);
            const KeystrokePlan plan = KeystrokePlan::make({.text = text,
                                                            .keymap = smallKeymap,
                                                            .keysDown = held.keysDown,
                                                            .modifierKeys = modifierKeys,
                                                            .grabbedKey = held.grabbedKey});
            EXPECT_EQ(plan.released, held.released);
            EXPECT_EQ(plan.repressed, held.repressed);
        }
    }
    // The strokes are as without anything held: a capital takes its own Shift.
    const KeystrokePlan shifted = KeystrokePlan::make(
        {.text = "aA", .keymap = smallKeymap, .keysDown = {50}, .modifierKeys = modifierKeys});
    EXPECT_EQ(shifted.strokes, (std::vector<KeystrokePlan::Stroke>{{38, false}, {38, true}}));
    // A refused text sends no key at all.
    const KeystrokePlan refused = KeystrokePlan::make(
        {.text = "ls\n", .keymap = smallKeymap, .terminal = true, .keysDown = {37}, .modifierKeys = modifierKeys});
    EXPECT_EQ(refused.way, KeystrokePlan::Way::refused);
    EXPECT_TRUE(refused.released.empty());
    EXPECT_TRUE(refused.repressed.empty());
}

}  // namespace KeystrokePlanTests
}  // namespace auren
