/*
 * Pins the exact wording that SpeakerEditCommand gives to speaker edits, and the two helpers that
 * list turns and number words. The first test builds small projections of the labels before and
 * after an edit, runs a table of actions through describe, and compares whole strings, so a change
 * in punctuation fails too. Word spans are half-open: a span from 0 to 3 holds words 0, 1 and 2.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Speakers/SpeakerEditDescriptions.hpp"

namespace auren {
namespace SpeakerEditDescriptionsTests {

using Action = SpeakerEditAction;

// The label fills both name and label, so it is copied twice rather than moved. The ordinal is 1
// for each speaker, so these tests cannot tell speakers apart by number.
ProjectedSpeaker speakerOf(std::string id, std::string label) {
    return ProjectedSpeaker({.id = std::move(id), .ordinal = 1, .name = label, .label = label});
}

// Each turn lasts one second on the mic track. Only its ID, start and spans vary.
ProjectedTurn turnOf(std::string id, double start, std::vector<WordSpan> spans) {
    return ProjectedTurn{.id = std::move(id),
                         .track = "mic",
                         .start = start,
                         .end = start + 1,
                         .spans = std::move(spans),
                         .assignmentScore = 1.0};
}

SpeakerProjection projectionOf(std::vector<ProjectedSpeaker> speakers, std::vector<ProjectedTurn> turns) {
    SpeakerProjection projection;
    projection.speakers = std::move(speakers);
    projection.turns = std::move(turns);
    return projection;
}

TEST(SpeakerEditDescriptions, DescribesEveryActionInOneSentence) {
    // T1 holds words 0–2 of seg-1 and 0–1 of seg-2.
    const SpeakerProjection before =
        projectionOf({speakerOf("S1", "Ann"), speakerOf("S2", "Speaker 2")},
                     {turnOf("T1", 0, {{"seg-1", 0, 3}, {"seg-2", 0, 2}}), turnOf("T2", 10, {{"seg-3", 0, 1}})});
    // After saving a split of T1 and a new speaker.
    const SpeakerProjection after = projectionOf(
        {speakerOf("S1", "Ann"), speakerOf("S2", "Speaker 2"), speakerOf("user:N1", "Speaker 3")},
        {turnOf("T1", 0, {{"seg-1", 0, 3}, {"seg-2", 0, 1}}), turnOf("T1/E9", 65.5, {{"seg-2", 1, 2}}),
         turnOf("T2", 10, {{"seg-3", 0, 1}})});
    // Before undoing that split, saved as edit E9: T1 holds its first part only.
    const SpeakerProjection split = projectionOf(
        {speakerOf("S1", "Ann")}, {turnOf("T1", 0, {{"seg-1", 0, 3}}), turnOf("T1/E9", 65.5, {{"seg-2", 0, 2}})});
    // P1 has a name here and P9 does not, which is why linking P9 falls back to "person P9".
    const std::map<std::string, std::string> people{{"P1", "Ada"}};
    const std::vector<std::string> seven{"T1", "T2", "T3", "T4", "T5", "T6", "T7"};
    struct Case {
        Action action;
        // Must point at a projection, since the loop dereferences it. The after pointer may be
        // null, and is handed on as it is.
        const SpeakerProjection* before;
        const SpeakerProjection* after;
        std::optional<std::string> editID;
        std::string sentence;
    };
    // Labels come from the projections, not from the action: the new speaker is typed as "Cy" but
    // reads "Speaker 3" from after, and shows a bare ID when after is null. S9 is in neither
    // projection, so it also stays bare. Split words count from 1 across spans: seg-2 word 1
    // follows three words of seg-1 and one of seg-2, so it is word 5.
    const std::vector<Case> cases{
        {{Action::Rename{"S1", " Ann Lee \n"}}, &before, &after, {}, "Renamed S1 to Ann Lee."},
        {{Action::Rename{"S1", " \t"}}, &before, &after, {}, "Cleared the name of S1."},
        {{Action::Rename{"S1", std::nullopt}}, &before, &after, {}, "Cleared the name of S1."},
        {{Action::LinkProfile{"S1", "P1"}}, &before, &after, {}, "Linked S1 (Ann) to Ada."},
        {{Action::LinkProfile{"S1", "P9"}}, &before, &after, {}, "Linked S1 (Ann) to person P9."},
        {{Action::RejectProfile{"S2", "P1"}}, &before, &after, {}, "Marked S2 (Speaker 2) as not Ada."},
        {{Action::Merge{"S2", "S1"}}, &before, &after, {}, "Merged S2 (Speaker 2) into S1 (Ann)."},
        {{Action::Merge{"S9", "S1"}}, &before, &after, {}, "Merged S9 into S1 (Ann)."},
        {{Action::ReassignTurns{{"T1", "T2"}, "S1"}}, &before, &after, {}, "Assigned T1 and T2 to S1 (Ann)."},
        {{Action::ReassignTurns{{"T1"}, std::nullopt}}, &before, &after, {}, "Assigned T1 to Unknown speaker."},
        {{Action::NewSpeaker{"user:N1", "Cy", {"T2"}}}, &before, &after, {},
         "Assigned T2 to a new speaker, user:N1 (Speaker 3)."},
        {{Action::NewSpeaker{"user:N1", "Cy", {"T2"}}}, &before, nullptr, {}, "Assigned T2 to a new speaker, user:N1."},
        {{Action::ExcludeFromEnrollment{seven}}, &before, &after, {},
         "Excluded 7 turns (T1, T2, T3, \u2026) from voice learning."},
        {{Action::Revert{"E3"}}, &before, nullptr, "E3", "Reverted edit E3."},
        {{Action::SplitTurn{"T1", {"seg-2", 1}}}, &before, &after, {},
         "Split T1 before its word 5; the second part is T1/E9 from 00:01:05."},
        // Undoing: the split word follows the first part's last word.
        {{Action::SplitTurn{"T1", {"seg-2", 0}}}, &split, nullptr, "E9",
         "Split T1 before its word 4; the second part is T1/E9 from 00:01:05."},
        {{Action::SplitTurn{"T1", {"seg-9", 0}}}, &before, nullptr, {}, "Split T1."},
        {{Action::SplitTurn{"T8", {"seg-1", 0}}}, &before, nullptr, "E9", "Split T8."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerEditCommand::describe(c.action, *c.before, c.after, c.editID, people), c.sentence)
            << c.sentence;
    }
}

TEST(SpeakerEditDescriptions, ListsTurnsByHowManyThereAre) {
    // Five turns are still written out in full; from six on, the phrase gives the count and the
    // first three IDs.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, "no turns"},
        {{"T1"}, "T1"},
        {{"T1", "T2"}, "T1 and T2"},
        {{"T1", "T2", "T3"}, "T1, T2, and T3"},
        {{"T1", "T2", "T3", "T4", "T5"}, "T1, T2, T3, T4, and T5"},
        {{"T1", "T2", "T3", "T4", "T5", "T6"}, "6 turns (T1, T2, T3, \u2026)"},
    };
    for (const auto& [ids, phrase] : cases) EXPECT_EQ(SpeakerEditCommand::turnList(ids), phrase);
}

TEST(SpeakerEditDescriptions, NumbersAWordAcrossTheTurnsSpans) {
    // The first span ends before it starts and must add nothing to the count, not minus two.
    // Numbering therefore begins at seg-1 word 5 as 1, then word 6 as 2, and seg-2 words 0 and 1
    // as 3 and 4.
    const ProjectedTurn turn = turnOf("T1", 0, {{"seg-1", 3, 1}, {"seg-1", 5, 7}, {"seg-2", 0, 2}});
    // The seg-1 misses sit at the edges: word 2 lies between the reversed bounds of the first
    // span, and word 7 is the excluded end of the second.
    const std::vector<std::pair<WordRef, std::optional<std::int64_t>>> cases{
        {{"seg-1", 5}, 1}, {{"seg-1", 6}, 2}, {{"seg-2", 1}, 4}, {{"seg-1", 2}, std::nullopt},
        {{"seg-1", 7}, std::nullopt}, {{"seg-3", 0}, std::nullopt},
    };
    for (const auto& [word, number] : cases) {
        EXPECT_EQ(SpeakerEditCommand::wordNumber(word, &turn), number) << word.segmentID << "#" << word.word;
    }
    // A null turn yields no number, so callers may pass the result of a failed lookup.
    EXPECT_EQ(SpeakerEditCommand::wordNumber({"seg-1", 5}, nullptr), std::nullopt);
}

}  // namespace SpeakerEditDescriptionsTests
}  // namespace auren
