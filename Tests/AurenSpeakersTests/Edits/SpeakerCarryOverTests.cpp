/*
 * Checks how names, linked profiles and rejected profiles move from an old projection to a new
 * diarization run whose speaker ids are unrelated. Old and new speakers are paired by the speech
 * they share on the same track, and the result is a list of edit actions for the new run, the old
 * speakers that found no partner, and a count of turn edits that were dropped. Most tests write
 * the old projection out by hand with previous() and the new run with newRun(); the same-name test
 * builds its projection from a run and a state, because joining is what it is about.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Edits/SpeakerCarryOver.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"

namespace auren {
namespace SpeakerCarryOverTests {

using A = SpeakerEditAction;

struct OldSpeaker {
    std::string id;
    // Goes straight into talkSeconds and is not derived from the turns, so a case can give a
    // speaker a turn but no talk time.
    double talk = 0;
    std::optional<std::string> name{};
    std::optional<std::string> profile{};
    std::vector<std::string> rejected{};
};

struct OldTurn {
    std::string speaker;  // empty: none
    std::string track;
    double start, end;
    bool excluded = false;
};

// A previous projection written out directly (no same-name joins).
SpeakerProjection previous(const std::vector<OldSpeaker>& speakers, const std::vector<OldTurn>& turns) {
    // Speakers get ordinals and turns get ids T1, T2 and so on by their place in the lists. The
    // state and journal stay empty, so a test that needs journal entries adds them afterwards.
    SpeakerProjection p;
    p.context.joinsSameNames = false;
    std::int64_t ordinal = 0;
    for (const OldSpeaker& s : speakers)
        p.speakers.emplace_back(ProjectedSpeaker::Parts{.id = s.id,
                                                        .ordinal = ++ordinal,
                                                        .name = s.id,
                                                        .label = s.id,
                                                        .explicitName = s.name,
                                                        .profileID = s.profile,
                                                        .provenance = LabelProvenance::diarizer(),
                                                        .rejectedProfileIDs = s.rejected,
                                                        .talkSeconds = s.talk,
                                                        .turnCount = 1});
    int n = 0;
    for (const OldTurn& t : turns)
        p.turns.push_back({.id = "T" + std::to_string(++n),
                           .track = t.track,
                           .start = t.start,
                           .end = t.end,
                           .speakerID = t.speaker.empty() ? std::nullopt : std::optional<std::string>(t.speaker),
                           .assignmentScore = 1.0,
                           .excludedFromEnrollment = t.excluded});
    return p;
}

struct NewTurn {
    std::string id;
    std::string speaker;  // empty: none
    std::string track;
    double start, end;
};

// Fills in turns but leaves run.speakers empty, so the new speakers can be found through the
// turns' speaker ids alone.
DiarizationRun newRun(const std::vector<NewTurn>& turns) {
    DiarizationRun run;
    run.id = "new";
    for (const NewTurn& t : turns) {
        SpeakerTurn turn;
        turn.id = t.id;
        turn.track = t.track;
        turn.start = t.start;
        turn.end = t.end;
        if (!t.speaker.empty()) turn.speakerID = t.speaker;
        run.turns.push_back(turn);
    }
    return run;
}

A rename(std::string speaker, std::string name) { return A{A::Rename{std::move(speaker), std::move(name)}}; }

// Pairs are tried from the most shared speech down, and each old speaker and each new one is used
// at most once. A pair that fails the share test settles the old speaker as unmatched but leaves
// the new one free, while a pair skipped because the new speaker is taken lets the old one go on
// to its next pair.
TEST(SpeakerCarryOverTests, MatchingByCommonSpeech) {
    // In the first case A shares 40 s with X and 8 s with Y, against 100 s of talk; X is tried
    // first and fails. In the second, B shares 5 s each with X and Z out of 10 s, finds X taken by
    // A and gets Z. In the third, A's 40 s with X fail again, and B's 30 s out of 30 s then win X.
    const struct {
        const char* name;
        std::vector<OldSpeaker> speakers;
        std::vector<OldTurn> turns;
        // The tie cases list the larger id first, B before A and Y before X, so that following
        // list order instead of comparing ids would give the wrong match.
        std::vector<NewTurn> run;
        // The order counts: rename first, then the linked profile, then one rejection per profile.
        // A matched speaker with none of these, such as C in the last case, adds no action and is
        // not reported as unmatched.
        std::vector<A> actions;
        std::vector<std::string> unmatched;
    } cases[] = {
        {"the strongest pairing fails and settles A; Y is never tried",
         {{"A", 100, "Ann"}},
         {{"A", "mic", 0, 100}},
         {{"N1", "X", "mic", 60, 260}, {"N2", "Y", "mic", 92, 102}},
         {},
         {"A"}},
        {"A takes X; B, skipped there, takes its next",
         {{"A", 100, "Ann"}, {"B", 10, "Bo"}},
         {{"A", "mic", 0, 100}, {"B", "mic", 100, 110}},
         {{"N1", "X", "mic", 0, 105}, {"N2", "Z", "mic", 105, 110}},
         {rename("X", "Ann"), rename("Z", "Bo")},
         {}},
        {"A fails on X, which B still takes",
         {{"A", 100, "Ann"}, {"B", 30, "Bo"}},
         {{"A", "mic", 0, 100}, {"B", "mic", 100, 130}},
         {{"N1", "X", "mic", 60, 260}},
         {rename("X", "Bo")},
         {"A"}},
        {"equal shares: the smaller old id first",
         {{"B", 10, "Bo"}, {"A", 10, "Ann"}},
         {{"B", "mic", 0, 10}, {"A", "mic", 20, 30}},
         {{"N1", "X", "mic", 0, 30}},
         {rename("X", "Ann")},
         {"B"}},
        {"equal shares: then the smaller new id",
         {{"A", 10, "Ann"}},
         {{"A", "mic", 0, 10}},
         {{"N1", "Y", "mic", 0, 10}, {"N2", "X", "mic", 0, 10}},
         {rename("X", "Ann")},
         {}},
        {"no talk time: any overlap passes",
         {{"A", 0, "Ann"}},
         {{"A", "mic", 0, 1}},
         {{"N1", "X", "mic", 0.5, 100}},
         {rename("X", "Ann")},
         {}},
        {"other tracks share nothing",
         {{"A", 10, "Ann"}},
         {{"A", "mic", 0, 10}},
         {{"N1", "X", "system", 0, 10}},
         {},
         {"A"}},
        {"a carried speaker without turns, a run without speakers",
         {{"A", 10, "Ann"}, {"B", 10, std::nullopt, "p1"}},
         {{"B", "mic", 0, 10}},
         {{"N1", "", "mic", 0, 10}},
         {},
         {"A", "B"}},
        {"identity in order: name, person, rejected people; no identity, no action",
         {{"A", 10, "Ann", "p1", {"p2", "p3"}}, {"C", 10}},
         {{"A", "mic", 0, 10}, {"C", "mic", 20, 30}},
         {{"N1", "X", "mic", 0, 10}, {"N2", "Y", "mic", 20, 30}},
         {rename("X", "Ann"), A{A::LinkProfile{"X", "p1"}}, A{A::RejectProfile{"X", "p2"}},
          A{A::RejectProfile{"X", "p3"}}},
         {}},
    };
    for (const auto& c : cases) {
        const auto result = SpeakerCarryOver::carry(previous(c.speakers, c.turns), newRun(c.run));
        EXPECT_EQ(result.actions, c.actions) << c.name;
        EXPECT_EQ(result.unmatchedSpeakers, c.unmatched) << c.name;
        // previous() leaves the journal empty, so there are no turn edits to drop.
        EXPECT_EQ(result.droppedTurnEdits, 0) << c.name;
    }
}

TEST(SpeakerCarryOverTests, ExcludedTurnsGoIntoOneLastActionAndTurnEditsAreCounted) {
    // A talks for 2 s and shares 1 s with X, the stretch from 9 to 10 s in N4, which is enough for
    // a match. The second excluded turn has no speaker, so its exclusion can carry over by track
    // and time alone.
    SpeakerProjection old = previous({{"A", 2, "Ann"}}, {{"A", "mic", 0, 10, true}, {"", "system", 0, 10, true}});
    // e2 is the one entry here that names a turn. It is expected in the count of dropped turn
    // edits although its outcome is stale; the merge and the rename are not.
    old.journal = {ProjectionJournalEntry{"e1", A{A::Merge{"B", "A"}}, std::nullopt, std::nullopt},
                   ProjectionJournalEntry{"e2", A{A::ReassignTurns{{"T1"}, "A"}}, std::nullopt, std::nullopt},
                   ProjectionJournalEntry{"e3", rename("A", "Ann"), std::nullopt, std::nullopt}};
    old.outcomes = {ProjectionOutcome::applied(), ProjectionOutcome::stale("turn not found"),
                    ProjectionOutcome::applied()};
    // An exclusion needs an overlap of more than zero length on the same track. N1 begins just
    // where the old turn ends, N2 lies inside it but has no length, and N5 starts 10 s after the
    // system turn is over, so N3 and N4 remain.
    const DiarizationRun run = newRun({{"N1", "X", "mic", 10, 12},     // touches at one instant only
                                       {"N2", "X", "mic", 5, 5},       // no length
                                       {"N3", "", "system", 3, 4},     // inside, no speaker
                                       {"N4", "X", "mic", 9, 11},      // overlaps
                                       {"N5", "X", "system", 20, 30}});
    const auto result = SpeakerCarryOver::carry(old, run);
    EXPECT_EQ(result.actions, (std::vector<A>{rename("X", "Ann"), A{A::ExcludeFromEnrollment{{"N3", "N4"}}}}));
    EXPECT_EQ(result.droppedTurnEdits, 1);
    EXPECT_EQ(SpeakerCarryOver::excludedTurnIDs(old, run), (std::vector<std::string>{"N3", "N4"}));
}

// Words of one second each: word k of "m" from k to k + 1 s.
Transcript secondsTranscript() {
    TranscriptSegment m;
    m.id = "m";
    m.track = "mic";
    m.start = 0;
    m.end = 100;
    for (int k = 0; k < 100; ++k) m.words.push_back(TimedWord{"w", double(k), k + 1.0, 2 * k, 1, std::nullopt});
    Transcript t;
    t.id = "tr";
    t.segments = {m};
    return t;
}

TEST(SpeakerCarryOverTests, SameNameGroupCarriedThroughTheMatchedMember) {
    DiarizationRun run;
    run.id = "old";
    run.transcriptID = "tr";
    for (int i = 1; i <= 3; ++i) {
        const std::string id = "s" + std::to_string(i);
        run.speakers.push_back(SessionSpeaker{id, i, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {"mic:" + id}});
        SpeakerTurn t;
        t.id = "T" + std::to_string(i);
        t.track = "mic";
        t.start = 20.0 * (i - 1);
        t.end = t.start + 10;
        t.speakerID = id;
        t.clusterID = "mic:" + id;
        // The span agrees with the times: words 20 to 29 of "m" run from 20 to 30 s, which is
        // where the turn of s2 lies.
        t.spans = {WordSpan{"m", 20 * (i - 1), 20 * (i - 1) + 10}};
        t.assignmentScore = 1;
        run.turns.push_back(t);
    }
    ProjectionState state = ProjectionState::make(run);
    // The binding has to be a reference, or the name would be set on copies. Giving all three
    // speakers the same name is what joins them into one projected speaker.
    for (auto& [id, speaker] : state.speakers) speaker.explicitName = "Ann";
    // The members disagree on purpose: s1 rejects the profile that s2 is linked to, and p2 is
    // rejected twice.
    state.speakers["s1"].rejectedProfileIDs = {"p1", "p2"};
    state.speakers["s2"].profileID = "p1";
    state.speakers["s3"].rejectedProfileIDs = {"p3", "p2"};
    const ProjectionContext context = ProjectionBuilder::context(run, secondsTranscript(), std::nullopt, {}, std::nullopt);
    const SpeakerProjection from = ProjectionBuilder::make(context, {}, {}, state, 0);
    // Everything below relies on the three members having been joined, so the test stops here if
    // they were not.
    ASSERT_EQ(from.speakers.size(), 1u);
    ASSERT_EQ(from.speakers[0].memberIDs, (std::vector<std::string>{"s1", "s2", "s3"}));

    // The group keeps p1 as its link and drops it from the rejections, and p2 appears once
    // although two members reject it.
    const SpeakerCarryOver::Identity group{"Ann", "p1", {"p2", "p3"}, {"s1", "s2", "s3"}};
    // unjoined() gives the members back as separate speakers for matching, while the joined
    // projection supplies the identity they share. Each member id must lead to the whole group's
    // identity.
    const auto identities = SpeakerCarryOver::identities(ProjectionBuilder::unjoined(from), from);
    for (const char* id : {"s1", "s2", "s3"}) EXPECT_EQ(identities.at(id), group) << id;

    // Only s2's speech comes back, as X.
    const auto one = SpeakerCarryOver::carry(from, newRun({{"N1", "X", "mic", 20, 30}}));
    EXPECT_EQ(one.actions, (std::vector<A>{rename("X", "Ann"), A{A::LinkProfile{"X", "p1"}},
                                           A{A::RejectProfile{"X", "p2"}}, A{A::RejectProfile{"X", "p3"}}}));
    EXPECT_TRUE(one.unmatchedSpeakers.empty());
    // Two members matched: both new speakers get the group's name.
    const auto two = SpeakerCarryOver::carry(from, newRun({{"N1", "X", "mic", 0, 10}, {"N2", "Y", "mic", 40, 50}}));
    ASSERT_GE(two.actions.size(), 4u);
    EXPECT_EQ(two.actions[0], rename("X", "Ann"));
    EXPECT_EQ(two.actions[4], rename("Y", "Ann"));
    // Nobody comes back: every member is reported.
    const auto none = SpeakerCarryOver::carry(from, newRun({{"N1", "X", "system", 0, 50}}));
    EXPECT_TRUE(none.actions.empty());
    EXPECT_EQ(none.unmatchedSpeakers, (std::vector<std::string>{"s1", "s2", "s3"}));
}

}  // namespace SpeakerCarryOverTests
}  // namespace auren
