/*
 * Checks the rules for several corrections made at one position of the live text. originalHeard
 * goes back to what the first text correction there heard, and correctionLearningState gathers the
 * learned, owned and displaced rules of a list of hints into four lists. Both depend on the order
 * of the hints passed in, and both pass over hints that name a speaker.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Live/LiveHints/LiveHints.hpp"
#include "LiveSessionTestSupport.hpp"

namespace auren {
namespace LiveHintsTests {

using testsupport::speakerHint;
using testsupport::textHint;
using Rules = std::vector<Correction>;

// The three lists are optional because a missing list and an empty one differ: an empty owned list
// says the hint owns none of what it learned, while a missing one leaves its learned rules counted
// as managed.
LiveHint taught(LiveHint hint, std::optional<Rules> learned, std::optional<Rules> owned = std::nullopt,
                std::optional<Rules> displaced = std::nullopt) {
    hint.learned = std::move(learned);
    hint.owned = std::move(owned);
    hint.displaced = std::move(displaced);
    return hint;
}

TEST(LiveHints, OriginalHeardIsWhatTheFirstTextCorrectionThereHeard) {
    const LiveHint first = textHint("1", "meat", "meet");
    const LiveHint second = textHint("2", "meet", "meeting");
    const LiveHint elsewhere = textHint("3", "meet", "meeting", "seg-2");
    const LiveHint naming = speakerHint("0", "Ada");  // same words, but names their speaker

    // The naming hint stands first in the list but is skipped, so the answer comes from `first`,
    // which heard "meat" before `second` heard "meet".
    EXPECT_EQ(LiveHints::originalHeard(second, {naming, first, second}), "meat");
    EXPECT_EQ(LiveHints::originalHeard(second, {naming, second}), "meet");
    EXPECT_EQ(LiveHints::originalHeard(elsewhere, {first, elsewhere}), "meet");
    // With no hints to search, the hint's own heard text is the answer.
    EXPECT_EQ(LiveHints::originalHeard(second, {}), "meet");
    EXPECT_EQ(LiveHints::correctionLearningState(second, {naming}), LiveHints::CorrectionLearningState{});
}

// `previous` and `other` look only at the latest correction of a position, while `managed` keeps
// rules from earlier ones too. With a, then c elsewhere, then b in place of a, previous is b,
// other is c and managed is a, c, b.
TEST(LiveHints, LearningStateFollowsEachPositionsLatestCorrection) {
    const Correction a{"meat", "meet"}, b{"meet", "meeting"}, c{"sink", "sync"}, d{"cue", "queue"},
        e{"Sink", "sync"}, f{"old", "rule"};
    struct Case {
        const char* what;
        LiveHint hint;
        std::vector<LiveHint> hints;
        LiveHints::CorrectionLearningState expected;
    };
    // Heard and corrected text are the same in these four hints, so only their position tells them
    // apart. `nowhere` stands at a position that none of the lists contain.
    const LiveHint here = textHint("h", "x", "y");
    const LiveHint there = textHint("t", "x", "y", "seg-2");
    const LiveHint third = textHint("u", "x", "y", "seg-3");
    const LiveHint nowhere = textHint("n", "x", "y", "seg-9");
    // The order of the preexisting list shows how it is built. Taking the displaced rules of a
    // hint before its learned ones gives c, a, f, c; keeping the last place of each rule leaves a,
    // f, c. Managed rules keep the first place instead: a, c, d, a becomes a, c, d. A rule may be
    // in both lists, as a is when it was learned without an owned list and later displaced.
    const std::vector<Case> cases{
        {"two corrections at one position: only the later one's rules are previous",
         here,
         {taught(here, Rules{a}), taught(there, Rules{c}), taught(here, Rules{b})},
         {Rules{b}, Rules{c}, Rules{a, c, b}, {}}},
        {"an empty learned list still replaces what the position had",
         here,
         {taught(here, Rules{a}), taught(here, Rules{})},
         {Rules{}, {}, Rules{a}, {}}},
        {"a position without learned rules: every other position, by its latest correction",
         nowhere,
         {taught(there, Rules{c}), taught(third, Rules{d}), taught(there, Rules{b}), here},
         {{}, Rules{d, b}, Rules{c, d, b}, {}}},
        {"a rule owned twice is managed once, at its first place",
         nowhere,
         {taught(here, Rules{a}, Rules{a, c}), taught(there, Rules{d}, Rules{d, a})},
         {{}, Rules{a, d}, Rules{a, c, d}, {}}},
        {"displaced and learned-without-owning rules are preexisting once, at their last place",
         nowhere,
         {taught(here, Rules{a}, Rules{}, Rules{c}), taught(there, Rules{c}, Rules{}, Rules{f})},
         {{}, Rules{a, c}, {}, Rules{a, f, c}}},
        {"learned rules without an owned list are managed, never preexisting",
         nowhere,
         {taught(here, Rules{a, b}), taught(there, Rules{c}, std::nullopt, Rules{a})},
         {{}, Rules{a, b, c}, Rules{a, b, c}, Rules{a}}},
        {"rules that differ in case are different rules",
         nowhere,
         {taught(here, Rules{c}, Rules{c}), taught(there, Rules{e}, Rules{e}, Rules{c})},
         {{}, Rules{c, e}, Rules{c, e}, Rules{c}}},
        {"speaker names play no part",
         here,
         {taught(speakerHint("s", "Ada"), Rules{a}, Rules{a}, Rules{f})},
         {}},
    };
    for (const auto& c : cases) {
        const auto state = LiveHints::correctionLearningState(c.hint, c.hints);
        EXPECT_EQ(state.previous, c.expected.previous) << c.what;
        EXPECT_EQ(state.other, c.expected.other) << c.what;
        EXPECT_EQ(state.managed, c.expected.managed) << c.what;
        EXPECT_EQ(state.preexisting, c.expected.preexisting) << c.what;
    }
}

}  // namespace LiveHintsTests
}  // namespace auren
