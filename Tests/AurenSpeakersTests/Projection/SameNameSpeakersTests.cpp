/*
 * Checks how speakers with equal names are treated as one: how a name becomes a comparison key,
 * which speakers form a group, and which person the group is linked to. It then checks two users
 * of these groups in SpeakerProjection: the fan-out, which copies an edit of one member to the
 * others, and the lookup of a shown speaker by name. The states are built by hand from speakers
 * and one-word turns, without a run or a transcript, because grouping needs only names, links,
 * ordinals and who has words.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Projection/SameNameSpeakers.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {
namespace SameNameSpeakersTests {

using Speakers = std::map<std::string, ProjectionSpeakerState>;
using Action = SpeakerEditAction;

// The ordinal matters beyond display: the lowest one in a group decides who represents it.
ProjectionSpeakerState speaker(std::string id, std::int64_t ordinal, std::optional<std::string> name = std::nullopt,
                               std::optional<std::string> profileID = std::nullopt) {
    ProjectionSpeakerState s;
    s.id = std::move(id);
    s.ordinal = ordinal;
    s.explicitName = std::move(name);
    s.profileID = std::move(profileID);
    return s;
}

// Without a channel name such a speaker goes by "Me", which the join test below relies on.
ProjectionSpeakerState channel(std::string id, std::int64_t ordinal, std::optional<std::string> channelName) {
    ProjectionSpeakerState s = speaker(std::move(id), ordinal);
    s.isChannel = true;
    s.channelName = std::move(channelName);
    return s;
}

// The map key is the speaker's own id, and the two must agree. emplace keeps the first entry for a
// repeated id, so ids in a list have to be unique.
Speakers byID(std::vector<ProjectionSpeakerState> list) {
    Speakers result;
    for (auto& s : list) result.emplace(s.id, s);
    return result;
}

// One turn with one word for each speaker id.
std::vector<ProjectionTurnState> spokenBy(std::vector<std::string> ids) {
    std::vector<ProjectionTurnState> turns;
    for (const auto& id : ids) {
        ProjectionTurnState turn;
        turn.id = "t-" + id;
        turn.speakerID = id;
        // The span must not be empty: a speaker counts as speaking only through words, not through
        // the mere existence of a turn.
        turn.spans = {WordSpan{"s", 0, 1}};
        turns.push_back(turn);
    }
    return turns;
}

TEST(SameNameSpeakers, KeysCollapseSeparatorsAndFoldCaseMarksAndWidth) {
    // White space and control characters both separate words, and a name made only of them has no
    // key. Both spellings of É, as one character and as E with a combining accent, lead to
    // "elodie", as do the full-width letters. ß becomes "ss", and punctuation is kept.
    const struct {
        std::string name;
        std::optional<std::string> key;
    } cases[] = {
        {"", std::nullopt},
        {" \t\n\u00A0\u3000", std::nullopt},
        {"\x01\x7F\u0085", std::nullopt},
        {"  Anna\t Smith ", "anna smith"},
        {"Anna\x01Smith", "anna smith"},
        {"\u00C9LODIE", "elodie"},
        {"E\u0301lodie", "elodie"},
        {"\uFF25\uFF4C\uFF4F\uFF44\uFF49\uFF45", "elodie"},
        {"jean-luc", "jean-luc"},
        {"Stra\u00DFe", "strasse"},
        {"Dr. O'Neil 2", "dr. o'neil 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(SameNameSpeakers::key(c.name), c.key) << c.name;
    // A hyphen is part of the name and no separator, so these two remain different speakers.
    EXPECT_NE(SameNameSpeakers::key("jean-luc"), SameNameSpeakers::key("jean luc"));
}

TEST(SameNameSpeakers, JoinPlans) {
    using Joins = SameNameSpeakers::Joins;
    // The expected plan has three maps: absorbed id to representative, representative to all
    // members including itself, and representative to the linked person. In the first case b has
    // ordinal 2 and a has 3, so a is absorbed into b and the members read b, a. Links to two
    // different people block the join altogether.
    const struct {
        std::string label;
        Speakers speakers;
        std::vector<std::string> spoken;
        Joins expected;
    } cases[] = {
        {"two unlinked Annas: lower ordinal represents",
         byID({speaker("b", 2, "Anna"), speaker("a", 3, "anna ")}),
         {"a", "b"},
         Joins{{{"a", "b"}}, {{"b", {"b", "a"}}}, {}}},
        {"equal ordinals: the smaller id represents",
         byID({speaker("y", 1, "Anna"), speaker("x", 1, "ANNA")}),
         {"x", "y"},
         Joins{{{"y", "x"}}, {{"x", {"x", "y"}}}, {}}},
        {"one linked member gives the group its person",
         byID({speaker("a", 1, "Anna"), speaker("b", 2, "Anna", "P")}),
         {"a", "b"},
         Joins{{{"b", "a"}}, {{"a", {"a", "b"}}}, {{"a", "P"}}}},
        {"linked to two people: not joined",
         byID({speaker("a", 1, "Anna", "P"), speaker("b", 2, "Anna", "Q")}),
         {"a", "b"},
         Joins{}},
        {"a speaker without words takes no part",
         byID({speaker("a", 1, "Anna"), speaker("b", 2, "Anna")}),
         {"a"},
         Joins{}},
        {"unnamed channel and a speaker named me",
         byID({channel("ch", 1, std::nullopt), speaker("s", 2, "me")}),
         {"ch", "s"},
         Joins{{{"s", "ch"}}, {{"ch", {"ch", "s"}}}, {}}},
        {"a person's name alone is no group name",
         byID({speaker("a", 1, std::nullopt, "P"), speaker("b", 2, std::nullopt, "P")}),
         {"a", "b"},
         Joins{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameNameSpeakers::joins(c.speakers, spokenBy(c.spoken)), c.expected) << c.label;

    // A speaker the user made takes part without words.
    auto made = byID({speaker("a", 1, "Anna"), speaker("user:1", 2, "Anna")});
    made["user:1"].isUserCreated = true;
    // Only "a" has words here. Without the mark set above, this would be the earlier case of a
    // silent speaker, there would be no group, and at() would throw.
    EXPECT_EQ(SameNameSpeakers::joins(made, spokenBy({"a"})).memberIDs.at("a"),
              (std::vector<std::string>{"a", "user:1"}));
}

// The staying speaker's own link wins, so c gives R. If a stays, which has no link, the answer is
// Q from b with ordinal 2, although c with R stands earlier in the list.
TEST(SameNameSpeakers, PersonOfAGroupPrefersTheStayingSpeaker) {
    const std::vector<ProjectionSpeakerState> members{speaker("c", 3, "A", "R"), speaker("a", 1, "A"),
                                                      speaker("b", 2, "A", "Q")};
    EXPECT_EQ(SameNameSpeakers::person(members, members[0]), "R");
    EXPECT_EQ(SameNameSpeakers::person(members, members[1]), "Q");
    EXPECT_EQ(SameNameSpeakers::person({speaker("a", 1, "A")}, speaker("a", 1, "A")), std::nullopt);
}

// A projection state of Anna (a, b, c), Bo (x, y) and a lone z.
SpeakerProjection groups(bool joinsSameNames = true) {
    // Only the state is filled; the list of shown speakers stays empty, so the fan-out has to find
    // its groups from the state.
    SpeakerProjection p;
    p.state.speakers = byID({speaker("a", 1, "Anna"), speaker("b", 2, "Anna"), speaker("c", 3, "anna"),
                             speaker("x", 4, "Bo"), speaker("y", 5, "Bo"), speaker("z", 6)});
    p.state.turns = spokenBy({"a", "b", "c", "x", "y", "z"});
    p.context.joinsSameNames = joinsSameNames;
    return p;
}

TEST(SameNameSpeakers, FanOutReachesEveryMemberOfAGroup) {
    using Marked = SpeakerProjection::MarkedAction;
    const Action rename{Action::Rename{"a", "Ann"}};
    const Action link{Action::LinkProfile{"b", "P"}};
    // The target y is itself absorbed into x. The user's own action keeps y, while the copies made
    // for b and c go to x.
    const Action mergeIntoAbsorbed{Action::Merge{"a", "y"}};
    const Action mergeLone{Action::Merge{"z", "a"}};
    const Action reassign{Action::ReassignTurns{{"t-a"}, "z"}};
    const Action revert{Action::Revert{"e1"}};
    // The flag is false for an action from the batch and true for an added copy. The batch comes
    // first in its own order, then copies of renames and links, and copies of merges last. With a
    // link of b and a rename of c in one batch, a is linked and renamed through copies, and b is
    // renamed too, without a check for what the batch already does.
    const struct {
        std::string label;
        std::vector<Action> batch;
        std::vector<Marked> expected;
    } cases[] = {
        {"rename of a three-member representative",
         {rename},
         {{rename, false},
          {Action{Action::Rename{"b", "Ann"}}, true},
          {Action{Action::Rename{"c", "Ann"}}, true}}},
        {"merge copies go into the target's representative",
         {mergeIntoAbsorbed},
         {{mergeIntoAbsorbed, false},
          {Action{Action::Merge{"b", "x"}}, true},
          {Action{Action::Merge{"c", "x"}}, true}}},
        {"renames before merge copies, copies not compared with the batch",
         {mergeIntoAbsorbed, link, Action{Action::Rename{"c", "Ann"}}},
         {{mergeIntoAbsorbed, false},
          {link, false},
          {Action{Action::Rename{"c", "Ann"}}, false},
          {Action{Action::LinkProfile{"a", "P"}}, true},
          {Action{Action::LinkProfile{"c", "P"}}, true},
          {Action{Action::Rename{"a", "Ann"}}, true},
          {Action{Action::Rename{"b", "Ann"}}, true},
          {Action{Action::Merge{"b", "x"}}, true},
          {Action{Action::Merge{"c", "x"}}, true}}},
        {"a merge from a lone speaker", {mergeLone}, {{mergeLone, false}}},
        {"a batch with a revert comes back unchanged", {rename, revert}, {{rename, false}, {revert, false}}},
        {"turn edits are not fanned out", {reassign}, {{reassign, false}}},
    };
    // The result has to be the same with joining switched off: edits reach the whole group even
    // while its members are shown apart.
    for (const bool joins : {true, false}) {
        const SpeakerProjection p = groups(joins);
        for (const auto& c : cases) {
            EXPECT_EQ(p.fanningOutMarked(c.batch), c.expected) << c.label;
            // The unmarked form must hold the same actions in the same order, so it is derived
            // from the marked list instead of being written out again.
            std::vector<Action> plain;
            for (const auto& m : c.expected) plain.push_back(m.action);
            EXPECT_EQ(p.fanningOut(c.batch), plain) << c.label;
        }
    }
}

// Name and label are just the id. A lookup that finds "a" for "ANNA" must therefore have read the
// name from the state, not from this list.
ProjectedSpeaker shown(std::string id) {
    return ProjectedSpeaker({.id = id,
                             .ordinal = 1,
                             .name = id,
                             .label = id,
                             .provenance = LabelProvenance::diarizer()});
}

TEST(SameNameSpeakers, SpeakerNamedFindsExactlyOneShownSpeaker) {
    SpeakerProjection p = groups();
    // q and r share a name but are linked to different people, so they never join and "quinn"
    // remains ambiguous.
    p.state.speakers["q"] = speaker("q", 7, "Quinn", "P");
    p.state.speakers["r"] = speaker("r", 8, "Quinn", "Q");
    // Joined: a stands for the Annas; unjoined both Bos are listed.
    p.speakers = {shown("a"), shown("x"), shown("y"), shown("z"), shown("q"), shown("r"), shown("ghost")};
    // An answer needs exactly one listed match. Only a is listed of the three Annas, so it is
    // found; x and y both match "bo", so there is no answer. A numbered label such as "Speaker 6"
    // is not a name to search for, and the listed "ghost" has no entry in the state.
    const struct {
        std::string name;
        std::optional<std::string> id;
    } cases[] = {
        {" ANNA ", "a"}, {"bo", std::nullopt}, {"quinn", std::nullopt}, {"Speaker 6", std::nullopt},
        {"", std::nullopt}, {"nobody", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = p.speaker(c.name);
        EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, c.id) << c.name;
    }
}

}  // namespace SameNameSpeakersTests
}  // namespace auren
