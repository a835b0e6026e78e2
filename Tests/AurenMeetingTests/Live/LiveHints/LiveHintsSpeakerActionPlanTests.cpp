/*
 * Checks how hints that name a speaker turn into rename actions on a speaker projection. One table
 * pairs hints with projected turns and runs them against the same six-word transcript, through
 * speakerActionPlan for the actions and the count of naming hints that gave none, and through
 * speakerActions for the actions alone. Together the cases fix a ranking of turns: shared words
 * first, then overlap in time, then the nearer midpoint, then the place in the list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Live/LiveHints/LiveHintsSpeakerActionPlan.hpp"
#include "LiveHintsTestSupport.hpp"

namespace auren {
namespace LiveHintsSpeakerActionPlanTests {

using LiveHints::SpeakerActionPlan;
using livehintstests::hintAt;
using livehintstests::heardSegment;
using livehintstests::transcriptOf;
using Words = std::vector<livehintstests::HeardWord>;

// "so hello there friend" from 0 to 4 s, then "see you" from 10 to 12 s, in
// one microphone segment "s1".
Transcript meeting() {
    // Word indexes run on across the pause, so "see you" is [4, 6) of "s1". The silence from 4 to
    // 10 s leaves room for a hint that overlaps no turn.
    return transcriptOf({heardSegment("s1", Words{{"so", 0, 1},
                                                   {"hello", 1, 2},
                                                   {"there", 2, 3},
                                                   {"friend", 3, 4},
                                                   {"see", 10, 11},
                                                   {"you", 11, 12}})});
}

// Times and word spans are given separately and need not agree, which lets a case set the word
// rule against the overlap rule. A turn without a speakerID can hold words but gives no one to
// rename.
ProjectedTurn turn(std::string id, std::optional<std::string> speakerID, double start, double end,
                   std::vector<WordSpan> spans, std::string track = "mic") {
    // The score is the same for every turn, so it cannot be what decides between two of them.
    return ProjectedTurn{.id = std::move(id),
                         .track = std::move(track),
                         .start = start,
                         .end = end,
                         .speakerID = std::move(speakerID),
                         .spans = std::move(spans),
                         .assignmentScore = 1.0};
}

LiveHint naming(std::string name, std::string heard, double start, double end, std::string track = "mic") {
    // The hint points at live segment "live-1", which the transcript does not have, so a match has
    // to come from the track, the times and the heard text.
    LiveHint hint = hintAt(std::move(heard), start, end, "live-1", 0, 1, std::move(track));
    hint.action = LiveHint::Action::nameSpeaker(std::move(name));
    return hint;
}

SpeakerEditAction rename(std::string speakerID, std::string name) {
    return SpeakerEditAction{SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}};
}

TEST(LiveHintsSpeakerActionPlan, NamesTheSpeakerOfTheBestTurnForEachNamingHint) {
    // Turns over the words of "s1": A over "so hello", B over "there friend",
    // C over "see you".
    const auto a = turn("A", "S1", 0, 2, {{"s1", 0, 2}});
    const auto b = turn("B", "S2", 2, 4, {{"s1", 2, 4}});
    const auto c = turn("C", "S3", 10, 12, {{"s1", 4, 6}});
    // The number in `expected` counts naming hints that led to no rename, whether the name was
    // blank or no turn fitted.
    struct Case {
        const char* what;
        std::vector<LiveHint> hints;
        std::vector<ProjectedTurn> turns;
        SpeakerActionPlan expected;
    };
    // In the shared word case the hint from 1.5 to 3.5 s overlaps A by 0.5 s and B by 2 s, yet A
    // wins because it holds "hello". In the midpoint case both turns overlap the hint by 1 s; its
    // midpoint is 5, B's is 4 and A's is 6.5, so B wins by 1 against 1.5. A hint from 8 to 10 s
    // only meets C at 10, an overlap of zero, which is no match.
    const std::vector<Case> cases{
        {"text corrections are neither matched nor counted", {hintAt("hello", 1, 2)}, {a, b}, {{}, 0}},
        {"a name of white space and controls", {naming(" \t\x07\n ", "hello", 1, 2)}, {a, b}, {{}, 1}},
        {"a system hint when only microphone turns have speakers",
         {naming("Ann", "hello", 1, 2, "system")},
         {a, turn("Y", std::nullopt, 1, 2, {{"y1", 0, 1}}, "system")},
         {{}, 1}},
        {"one rename per speaker, the later name at the first place, speakers in first-match order",
         {naming("Ann", "hello", 1, 2), naming("Cy", "see you", 10, 12), naming("Ann Lee", "so", 0, 1)},
         {a, b, c},
         {{rename("S1", "Ann Lee"), rename("S3", "Cy")}, 0}},
        {"runs of white space in a name become one space", {naming("  Ann \t Lee ", "friend", 3, 4)}, {a, b},
         {{rename("S2", "Ann Lee")}, 0}},
        {"a shared word beats a longer overlap",
         {naming("Ann", "hello", 1.5, 3.5)},
         {turn("A", "S1", 1, 2, {{"s1", 1, 2}}), turn("B", "S2", 0.5, 4, {{"s1", 2, 4}})},
         {{rename("S1", "Ann")}, 0}},
        {"heard text not found: the longest overlap", {naming("Ann", "nothing said", 1.5, 4)}, {a, b},
         {{rename("S2", "Ann")}, 0}},
        {"heard text not found and the hint only touching a turn", {naming("Ann", "nothing said", 8, 10)}, {a, c},
         {{}, 1}},
        {"equal words and overlap: the nearer midpoint",
         {naming("Ann", "nothing said", 4, 6)},
         {turn("A", "S1", 5, 8, {{"s1", 4, 5}}), turn("B", "S2", 3, 5, {{"s1", 3, 4}})},
         {{rename("S2", "Ann")}, 0}},
        {"all equal: the earlier turn",
         {naming("Ann", "nothing said", 4, 6)},
         {turn("A", "S1", 4, 6, {}), turn("B", "S2", 4, 6, {})},
         {{rename("S1", "Ann")}, 0}},
        {"a speakerless turn holding every word is never chosen",
         {naming("Ann", "hello there", 1, 3)},
         {turn("A", std::nullopt, 0, 4, {{"s1", 0, 4}}), c},
         {{}, 1}},
        {"a speakerless turn's words leave the speaker that shares time",
         {naming("Ann", "hello there", 1, 3)},
         {turn("A", std::nullopt, 0, 4, {{"s1", 0, 4}}), turn("B", "S2", 2.5, 12, {{"s1", 4, 6}})},
         {{rename("S2", "Ann")}, 0}},
    };
    const Transcript transcript = meeting();
    for (const auto& item : cases) {
        SpeakerProjection projection;
        projection.turns = item.turns;
        EXPECT_EQ(LiveHints::speakerActionPlan(item.hints, projection, transcript), item.expected) << item.what;
        EXPECT_EQ(LiveHints::speakerActions(item.hints, projection, transcript), item.expected.actions)
            << item.what;
    }
}

}  // namespace LiveHintsSpeakerActionPlanTests
}  // namespace auren
