#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobOrder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace BackgroundJobOrderTests {

using BackgroundJobOrder::Situation;
using P = BackgroundJobPriority;

std::string describe(const std::vector<P>& priorities, const Situation& situation) {
    std::string text = "[";
    for (const auto priority : priorities) text += std::to_string(static_cast<int>(priority)) + " ";
    text += "]";
    if (situation.blocked) text += " blocked";
    if (situation.askedForWaiting) text += " askedForWaiting";
    if (situation.askedForFinding) text += " askedForFinding";
    if (situation.catchUpPending) text += " catchUpPending";
    return text;
}

// Every combination of the four flags.
std::vector<Situation> allSituations() {
    std::vector<Situation> situations;
    for (int bits = 0; bits < 16; ++bits) {
        situations.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0});
    }
    return situations;
}

TEST(BackgroundJobOrder, TheFirstAskedForPickStartsInEverySituationButABlockedOne) {
    const std::vector<P> priorities{P::automatic, P::askedFor, P::askedFor};
    for (const auto& situation : allSituations()) {
        const std::optional<std::size_t> expected = situation.blocked ? std::nullopt : std::optional<std::size_t>(1);
        EXPECT_EQ(BackgroundJobOrder::next(priorities, situation), expected) << describe(priorities, situation);
    }
}

TEST(BackgroundJobOrder, OnlyTheMostUrgentPickIsWeighedAgainstTheFlags) {
    struct Case {
        std::vector<P> priorities;
        Situation situation;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {{P::catchUp, P::automatic}, {}, 0},
        // The automatic pick would pass on its own, but the catch-up pick is
        // the one weighed, and asked-for work waits: nothing falls back.
        {{P::catchUp, P::automatic}, {.askedForWaiting = true}, std::nullopt},
        {{P::automatic, P::catchUp}, {}, 1},
        {{P::automatic}, {.askedForWaiting = true}, 0},
        {{P::automatic}, {.catchUpPending = true}, std::nullopt},
        {{P::automatic}, {.askedForFinding = true}, std::nullopt},
        {{P::catchUp}, {.askedForFinding = true}, std::nullopt},
        {{P::catchUp}, {.askedForWaiting = true}, std::nullopt},
        {{P::catchUp}, {.catchUpPending = true}, 0},
        {{P::askedFor}, {.blocked = true}, std::nullopt},
        {{P::catchUp}, {.blocked = true}, std::nullopt},
        {{}, {}, std::nullopt},
        // Ties go to the earlier kind.
        {{P::automatic, P::automatic}, {}, 0},
        {{P::automatic, P::catchUp, P::catchUp}, {}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BackgroundJobOrder::next(c.priorities, c.situation), c.expected)
            << describe(c.priorities, c.situation);
    }
}

// Only the earliest automatic pick can be held by catch-up work alone, and
// only while nothing else holds it: a blocked situation or asked-for work
// would keep it back as well.
TEST(BackgroundJobOrder, AnAutomaticPickIsHeldByCatchUpOnlyWhenNothingElseHoldsIt) {
    struct Case {
        std::vector<P> priorities;
        Situation situation;
        std::size_t index;
        bool held;
    };
    const Case cases[] = {
        {{P::automatic}, {.catchUpPending = true}, 0, true},
        {{P::automatic, P::catchUp}, {}, 0, true},
        {{P::catchUp, P::automatic}, {.catchUpPending = true}, 1, true},
        // Nothing holds it: it starts.
        {{P::automatic}, {}, 0, false},
        {{P::automatic, P::automatic}, {}, 1, false},
        // Something besides catch-up work holds it.
        {{P::automatic, P::catchUp}, {.blocked = true}, 0, false},
        {{P::automatic}, {.askedForWaiting = true, .catchUpPending = true}, 0, false},
        {{P::automatic}, {.askedForFinding = true, .catchUpPending = true}, 0, false},
        {{P::automatic, P::catchUp, P::askedFor}, {}, 0, false},
        // An earlier automatic pick would start first.
        {{P::automatic, P::automatic}, {.catchUpPending = true}, 1, false},
        {{P::automatic, P::automatic}, {.catchUpPending = true}, 0, true},
        // Not an automatic pick, or none at all.
        {{P::catchUp}, {.catchUpPending = true}, 0, false},
        {{P::askedFor}, {.catchUpPending = true}, 0, false},
        {{P::automatic}, {.catchUpPending = true}, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BackgroundJobOrder::heldByCatchUp(c.priorities, c.situation, c.index), c.held)
            << describe(c.priorities, c.situation) << " at " << c.index;
    }
}

}  // namespace BackgroundJobOrderTests
}  // namespace auren
