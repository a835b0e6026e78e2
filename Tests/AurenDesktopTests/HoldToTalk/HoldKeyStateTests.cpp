/*
 * Replays scripted key and session events through HoldKeyState and compares the actions it
 * returns, with no X server, thread or executor involved. Each Case gets a fresh state and a list
 * of Steps, and a step that returns no action leaves no trace in the result. The expected list
 * therefore names only the events that count, in order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AurenDesktop/HoldToTalk/HoldKeyState.hpp"

namespace auren {
namespace HoldKeyStateTests {

// The state learns the first two codes through HoldKeyState::Keys. It is never told of `shift`,
// which stands for any other key.
constexpr unsigned rightAlt = 108;
constexpr unsigned escape = 9;
constexpr unsigned shift = 50;

// One event the state is told of: the combination's press or release, a raw
// key press or release, or a session change.
struct Step {
    // `keycode` matters only to keyDown and keyUp, and `active` only to session; the other kinds
    // leave them at their defaults.
    enum class Kind { comboDown, comboUp, keyDown, keyUp, session } kind;
    unsigned keycode = 0;
    bool active = false;
};

Step comboDown() { return {Step::Kind::comboDown}; }
Step comboUp() { return {Step::Kind::comboUp}; }
Step down(unsigned keycode) { return {Step::Kind::keyDown, keycode}; }
Step up(unsigned keycode) { return {Step::Kind::keyUp, keycode}; }
Step session(bool active) { return {Step::Kind::session, 0, active}; }

struct Case {
    const char* name;
    HotkeyChoice shortcut;
    std::vector<Step> steps;
    std::vector<HotkeyAction> expected;
};

void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

class HoldKeyStateTest : public ::testing::TestWithParam<Case> {};

TEST_P(HoldKeyStateTest, EventsGiveTheirActions) {
    HoldKeyState state(GetParam().shortcut, HoldKeyState::Keys{rightAlt, escape});
    std::vector<HotkeyAction> actions;
    for (const Step& step : GetParam().steps) {
        std::optional<HotkeyAction> action;
        switch (step.kind) {
            case Step::Kind::comboDown: action = state.combinationPressed(); break;
            case Step::Kind::comboUp: action = state.combinationReleased(); break;
            case Step::Kind::keyDown: action = state.keyPressed(step.keycode); break;
            case Step::Kind::keyUp: action = state.keyReleased(step.keycode); break;
            // Yields no action itself; it only decides what a later Escape gives.
            case Step::Kind::session: state.setSessionActive(step.active); break;
        }
        if (action) actions.push_back(*action);
    }
    EXPECT_EQ(actions, GetParam().expected);
}

using A = HotkeyAction;
const HotkeyChoice combo = HotkeyChoice::controlOptionSpace;
const HotkeyChoice alt = HotkeyChoice::rightOption;

// In escapeOnlyWhileHeld, seven events give three actions: the first Escape comes before the hold
// and gives nothing, Alt down gives `began`, Escape `cancelled` and Alt up `ended`, and the last
// Escape again gives nothing. In rightAltWithAnotherKeyDownIsNoHold, the first Alt press is
// ignored because Shift is down, and so is its release; only the second pair counts. Repeated
// presses without a release between them, as from key repeat, give a single `began`.
INSTANTIATE_TEST_SUITE_P(
    HoldKeyStateTests, HoldKeyStateTest,
    ::testing::Values(
        Case{"comboRepeatsCountOnce", combo, {comboDown(), comboDown(), comboDown(), comboUp()}, {A::began, A::ended}},
        Case{"comboReleaseWithoutPressIsNothing", combo, {comboUp()}, {}},
        Case{"rightAltIsNothingForTheCombo", combo, {down(rightAlt), up(rightAlt)}, {}},
        Case{"rightAltRepeatsCountOnce", alt, {down(rightAlt), down(rightAlt), up(rightAlt)}, {A::began, A::ended}},
        Case{"rightAltWithAnotherKeyDownIsNoHold", alt, {down(shift), down(rightAlt), up(rightAlt), up(shift),
                                                        down(rightAlt), up(rightAlt)}, {A::began, A::ended}},
        Case{"keysDuringTheHoldChangeNothing", alt, {down(rightAlt), down(shift), up(shift), up(rightAlt)},
             {A::began, A::ended}},
        Case{"escapeOnlyWhileHeld", alt, {down(escape), up(escape), down(rightAlt), down(escape), up(escape),
                                          up(rightAlt), down(escape)}, {A::began, A::cancelled, A::ended}},
        Case{"escapeOnlyWhileASessionIsActive", combo, {down(escape), up(escape), session(true), down(escape),
                                                        up(escape), session(false), down(escape)}, {A::cancelled}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace HoldKeyStateTests
}  // namespace auren
