/*
 * Checks what replaying a journal of edits over a diarization run does to speakers and turns, and
 * which outcome each entry gets. The helpers supply one fixed run and transcript, and make()
 * replays a list of edits over them from the start. Entries take effect in order, so an outcome
 * depends on the edits before it and on any later revert that undoes it. An edit that cannot be
 * applied gets a stale outcome with a reason and keeps its place in the journal. The last test
 * requires that adding one action to a finished projection equals replaying the longer journal.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {
namespace SpeakerProjectionReplayTests {

using A = SpeakerEditAction;

// Segment "m": twenty words, word k from k to k + 0.5 s; segment "n": five.
Transcript transcript() {
    Transcript t;
    t.id = "tr";
    for (const auto& [id, count] : {std::pair<std::string, int>{"m", 20}, {"n", 5}}) {
        TranscriptSegment s;
        s.id = id;
        s.track = "mic";
        s.start = 0;
        s.end = 30;
        // The half-second gap after each word makes the end of one word differ from the start of
        // the next, so a split at word 2 gives 1.5 for the head's end and 2 for the tail's start.
        for (int k = 0; k < count; ++k) s.words.push_back(TimedWord{"w", double(k), k + 0.5, 2 * k, 1, std::nullopt});
        t.segments.push_back(s);
    }
    return t;
}

SpeakerTurn turn(std::string id, std::string speakerID, std::vector<WordSpan> spans, double start, double end) {
    SpeakerTurn t;
    t.id = std::move(id);
    t.track = "mic";
    t.start = start;
    t.end = end;
    // Copied and not moved, because the cluster id on the next line is built from the same string.
    // That id has to match the one listed for the speaker in run().
    t.speakerID = speakerID;
    t.clusterID = "mic:" + speakerID;
    t.spans = std::move(spans);
    t.assignmentScore = 1;
    return t;
}

// S1 (T1: m 0..<5, T3: m 10..<15) and S2 (T2: m 5..<8 and n 0..<2).
DiarizationRun run() {
    DiarizationRun r;
    r.id = "run";
    r.transcriptID = "tr";
    r.speakers = {SessionSpeaker{"S1", 1, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {"mic:S1"}},
                  SessionSpeaker{"S2", 2, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {"mic:S2"}}};
    // A turn's times span all its words: T2 starts at 0 with the first word of "n" and ends at 7.5
    // with word 7 of "m", even though the "m" span is listed first.
    r.turns = {turn("T1", "S1", {{"m", 0, 5}}, 0, 4.5), turn("T2", "S2", {{"m", 5, 8}, {"n", 0, 2}}, 0, 7.5),
               turn("T3", "S1", {{"m", 10, 15}}, 10, 14.5)};
    return r;
}

SpeakerEdit edit(std::string id, A action, std::optional<std::string> expected = std::nullopt,
                 std::string base = "run") {
    SpeakerEdit e;
    e.id = std::move(id);
    e.baseRunID = std::move(base);
    e.source = "app";
    e.action = std::move(action);
    e.expected = std::move(expected);
    return e;
}

SpeakerProjection make(const std::vector<SpeakerEdit>& edits) {
    return SpeakerProjection::make(run(), transcript(), edits, std::nullopt, {}, std::nullopt, true);
}

// A stale outcome is shown by its reason, so the tables check why an edit was refused. "reverted"
// marks an entry that was undone, and "revert", the case left at the end, the entry that undid it.
std::string describe(const ProjectionOutcome& outcome) {
    if (const auto* stale = std::get_if<ProjectionOutcome::Stale>(&outcome.value)) return stale->reason;
    if (std::holds_alternative<ProjectionOutcome::Applied>(outcome.value)) return "applied";
    if (std::holds_alternative<ProjectionOutcome::Reverted>(outcome.value)) return "reverted";
    return "revert";
}

A rename(std::string speaker, std::optional<std::string> name) { return A{A::Rename{std::move(speaker), std::move(name)}}; }
A revert(std::string id) { return A{A::Revert{std::move(id)}}; }
A split(std::string turn, std::string segment, std::int64_t word) {
    return A{A::SplitTurn{std::move(turn), WordRef{std::move(segment), word}}};
}

TEST(SpeakerProjectionReplayTests, OutcomeOfEveryEntry) {
    // Taken from the run before any edit, where S1 has no name. In the fingerprint case e1 still
    // finds that state and applies; it names S1 "A", so e2, which expects the same text, is stale.
    // The name carried by the rename is no part of the fingerprint, so one value serves both.
    const std::string fpS1 = *make({}).fingerprint(rename("S1", std::nullopt));
    const struct {
        const char* name;
        // A revert finds only targets that stand before it, and it undoes every earlier entry with
        // that id unless the first of them is itself a revert. An undone entry is left out of the
        // replay, so a speaker or turn it would have made is unknown to later edits, and an entry
        // that would have been stale is shown as reverted instead.
        std::vector<SpeakerEdit> edits;
        // One text per entry, in journal order. In the splits case word 0 of "n" is accepted,
        // being the first word of T2's second span but not of the turn. In the case of one edit id
        // used twice, both tails would be called T1/e1, so the second split is refused.
        std::vector<std::string> outcomes;
    } cases[] = {
        {"revert of itself", {edit("e1", revert("e1"))}, {"edit not found"}},
        {"revert of a later edit", {edit("e1", revert("e2")), edit("e2", rename("S1", "A"))}, {"edit not found", "applied"}},
        {"revert of an unknown id", {edit("e1", revert("zz"))}, {"edit not found"}},
        {"second revert of one target",
         {edit("e1", rename("S1", "A")), edit("e2", revert("e1")), edit("e3", revert("e1"))},
         {"reverted", "revert", "already reverted"}},
        {"revert of a revert",
         {edit("e1", rename("S1", "A")), edit("e2", revert("e1")), edit("e3", revert("e2"))},
         {"reverted", "revert", "cannot revert an undo"}},
        {"revert of a stale entry", {edit("e1", A{A::Merge{"S1", "S1"}}), edit("e2", revert("e1"))}, {"reverted", "revert"}},
        {"duplicate ids both reverted",
         {edit("e1", rename("S1", "A")), edit("e1", rename("S2", "B")), edit("e2", revert("e1"))},
         {"reverted", "reverted", "revert"}},
        {"a duplicate id judged by its first entry",
         {edit("e0", rename("S1", "A")), edit("e1", revert("e0")), edit("e1", rename("S2", "B")), edit("e2", revert("e1"))},
         {"reverted", "revert", "applied", "cannot revert an undo"}},
        {"undone new speaker",
         {edit("e1", A{A::NewSpeaker{"user:x", "X", {}}}), edit("e2", revert("e1")),
          edit("e3", A{A::ReassignTurns{{"T1"}, "user:x"}})},
         {"reverted", "revert", "speaker not found"}},
        {"undone split",
         {edit("e1", split("T1", "m", 2)), edit("e2", revert("e1")), edit("e3", A{A::ExcludeFromEnrollment{{"T1/e1"}}})},
         {"reverted", "revert", "turn not found"}},
        {"fingerprint changed by an earlier edit",
         {edit("e1", rename("S1", "A"), fpS1), edit("e2", rename("S1", "B"), fpS1)},
         {"applied", "changed since the edit was made"}},
        {"merge into itself", {edit("e1", A{A::Merge{"S1", "S1"}})}, {"cannot merge a speaker into itself"}},
        {"merge of an unknown speaker", {edit("e1", A{A::Merge{"S1", "S9"}})}, {"speaker not found"}},
        {"new speaker ids",
         {edit("e1", A{A::NewSpeaker{"user:", std::nullopt, {}}}), edit("e2", A{A::NewSpeaker{"S3", std::nullopt, {}}}),
          edit("e3", A{A::NewSpeaker{"user:x", std::nullopt, {}}}), edit("e4", A{A::NewSpeaker{"user:x", std::nullopt, {}}}),
          edit("e5", A{A::NewSpeaker{"user:y", std::nullopt, {"T9"}}})},
         {"new speaker IDs start with user:", "new speaker IDs start with user:", "applied", "speaker already exists",
          "turn not found"}},
        {"splits",
         {edit("e1", split("T1", "m", 0)), edit("e2", split("T1", "m", 7)), edit("e3", split("T2", "n", 0)),
          edit("e4", split("T9", "m", 1))},
         {"cannot split at the first word of a turn", "word not in turn", "applied", "turn not found"}},
        {"a second split under one edit id", {edit("e1", split("T1", "m", 2)), edit("e1", split("T1", "m", 1))},
         {"applied", "turn already exists"}},
        {"reject for a missing speaker", {edit("e1", A{A::RejectProfile{"S9", "p"}})}, {"speaker not found"}},
    };
    for (const auto& c : cases) {
        const SpeakerProjection p = make(c.edits);
        std::vector<std::string> got;
        for (const ProjectionOutcome& outcome : p.outcomes) got.push_back(describe(outcome));
        EXPECT_EQ(got, c.outcomes) << c.name;
    }
}

TEST(SpeakerProjectionReplayTests, WhatTheActionsDoToTheState) {
    // e2 was made for another run. It is left out of the journal and merely counted, so S1 does
    // not become "B".
    const SpeakerProjection other =
        make({edit("e1", rename("S1", "A")), edit("e2", rename("S1", "B"), std::nullopt, "old run"), edit("e3", rename("S2", "C"))});
    EXPECT_EQ(other.journal.size(), 2u);
    EXPECT_EQ(other.otherRunEditCount, 1);

    // A name of white space alone acts like no name and clears the "Bo" set just before.
    const SpeakerProjection blank = make({edit("e1", rename("S1", " Ann\n")), edit("e2", rename("S2", "Bo")),
                                          edit("e3", rename("S2", "  \t"))});
    EXPECT_EQ(blank.state.speakers.at("S1").explicitName, "Ann");
    EXPECT_EQ(blank.state.speakers.at("S2").explicitName, std::nullopt);

    // The target keeps its own clusters first and the merged speaker's are appended. The turn
    // moves to S2, while machineSpeakerID still names the speaker the run had given it.
    const SpeakerProjection merged = make({edit("e1", A{A::Merge{"S1", "S2"}})});
    EXPECT_FALSE(merged.state.speakers.contains("S1"));
    EXPECT_EQ(merged.state.speakers.at("S2").clusterIDs, (std::vector<std::string>{"mic:S2", "mic:S1"}));
    EXPECT_EQ(merged.state.turns[0].speakerID, "S2");
    EXPECT_EQ(merged.state.turns[0].machineSpeakerID, "S1");

    // The new speaker takes ordinal 3, one above the highest in the run. The second edit reuses
    // the id and is refused as a whole: it does not raise maxOrdinal, clear the name or move T3.
    const SpeakerProjection refused = make({edit("e1", A{A::NewSpeaker{"user:x", " X ", {"T1"}}}),
                                            edit("e2", A{A::NewSpeaker{"user:x", std::nullopt, {"T3"}}})});
    EXPECT_EQ(refused.state.maxOrdinal, 3);
    EXPECT_EQ(refused.state.speakers.at("user:x").ordinal, 3);
    EXPECT_EQ(refused.state.speakers.at("user:x").explicitName, "X");
    EXPECT_EQ(refused.state.turns[0].speakerID, "user:x");
    EXPECT_EQ(refused.state.turns[2].speakerID, "S1");
}

// White space here goes beyond ASCII: the ideographic space U+3000 and the no-break space U+00A0
// are cut too. A tab inside the name stays, and so does the control character 0x7F, which is not
// white space. Accented letters at either end must come through whole.
TEST(SpeakerProjectionReplayTests, RenamesKeepTheNameWithoutWhiteSpaceAtItsEnds) {
    const struct {
        std::string name;
        std::optional<std::string> kept;
    } cases[] = {
        {"Ann Lee", "Ann Lee"},
        {"A\tB", "A\tB"},
        {"~x~", "~x~"},
        {"Ann\u3000", "Ann"},
        {"\u00A0Bo", "Bo"},
        {"Zo\u00EB", "Zo\u00EB"},
        {"\u00C9va ", "\u00C9va"},
        {"\x7F", "\x7F"},
        {" ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each name is replayed on a fresh projection, so a name kept from an earlier case cannot
        // hide a failure.
        const SpeakerProjection p = make({edit("e1", rename("S1", c.name))});
        EXPECT_EQ(p.state.speakers.at("S1").explicitName, c.kept) << c.name;
    }
}

TEST(SpeakerProjectionReplayTests, SplitKeepsTheHeadAndAppendsTheTail) {
    const struct {
        const char* name;
        A action;
        std::vector<WordSpan> head, tail;
        // For T1 split at word 2, the head ends with word 1 at 1.5 s and the tail starts with word
        // 2 at 2 s. For T2 split at "n" word 0, the whole "m" span stays in the head, which ends
        // at 7.5 s, and the tail starts at 0 s, earlier than the head ends.
        double headEnd, tailStart;
    } cases[] = {
        {"inside a span", split("T1", "m", 2), {{"m", 0, 2}}, {{"m", 2, 5}}, 1.5, 2},
        {"at a later span's first word", split("T2", "n", 0), {{"m", 5, 8}}, {{"n", 0, 2}}, 7.5, 0},
    };
    for (const auto& c : cases) {
        const SpeakerProjection p = make({edit("e9", c.action)});
        const std::string turnID = std::get<A::SplitTurn>(c.action.value).turnID;
        // The head keeps its id and place, so it is found through turnIndex under the original id.
        const ProjectionTurnState& head = p.state.turns[p.state.turnIndex.at(turnID)];
        ASSERT_EQ(p.state.turns.size(), 4u) << c.name;
        const ProjectionTurnState& tail = p.state.turns.back();
        // The tail's id is the turn's id, a slash and the id of the edit, which lets later edits
        // name it. It goes to the end of the list, index 3 after the run's three turns, so the
        // positions of the others do not shift.
        EXPECT_EQ(tail.id, turnID + "/e9") << c.name;
        EXPECT_EQ(p.state.turnIndex.at(turnID + "/e9"), 3u) << c.name;
        EXPECT_EQ(head.spans, c.head) << c.name;
        EXPECT_EQ(tail.spans, c.tail) << c.name;
        EXPECT_EQ(head.end, c.headEnd) << c.name;
        EXPECT_EQ(tail.start, c.tailStart) << c.name;
        EXPECT_TRUE(head.modified && tail.modified) << c.name;
        EXPECT_EQ(tail.speakerID, head.speakerID) << c.name;
    }
}

TEST(SpeakerProjectionReplayTests, ApplyingEqualsAFullReplay) {
    // The split leaves a turn T1/e2 behind, which the second case reassigns.
    const SpeakerProjection base = make({edit("e1", rename("S1", "A")), edit("e2", split("T1", "m", 2))});
    const struct {
        const char* name;
        A action;
        const char* editID;
    } cases[] = {
        {"a fresh id", A{A::Merge{"S1", "S2"}}, "e3"},
        {"an id already in the journal", A{A::ReassignTurns{{"T1/e2"}, "S2"}}, "e1"},
        {"a revert", revert("e2"), "e3"},
        {"a refused action", split("T1", "m", 0), "e3"},
    };
    for (const auto& c : cases) {
        // Built on the finished base, while the expected value below is replayed from the context
        // and the whole journal.
        const SpeakerProjection applied = base.applying(c.action, c.editID);
        std::vector<ProjectionJournalEntry> journal = base.journal;
        // The entry must carry the fingerprint taken from base, before the action takes effect,
        // since that is what applying() is expected to record. A revert has none, so its entry
        // carries no fingerprint.
        journal.push_back(ProjectionJournalEntry{c.editID, c.action, base.fingerprint(c.action), std::nullopt});
        EXPECT_EQ(applied, SpeakerProjection::replay(base.context, journal, base.otherRunEditCount)) << c.name;
        // The new entry is kept even when its action is refused or its id is already in use.
        EXPECT_EQ(applied.journal.size(), 3u) << c.name;
    }
    EXPECT_EQ(base.applying(revert("e1"), "e3").revertedEditIDs, (std::vector<std::string>{"e1"}));
}

}  // namespace SpeakerProjectionReplayTests
}  // namespace auren
