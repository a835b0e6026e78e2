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

}  // namespace BackgroundJobOrderTests
}  // namespace auren
