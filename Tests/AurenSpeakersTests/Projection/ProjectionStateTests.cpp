/*
 * Checks how a diarization run becomes an editable state and how that state is turned into the
 * shown turns and speakers. Small builders make the run, its turns and a ten-word transcript. A
 * test then calls ProjectionState::make, may change fields of the state directly to stand for user
 * edits, and compares what project, describe or mergeSuggestions returns. The run inside the
 * context is left empty in these tests, because the projected speakers and turns come from the
 * state. Echo words, echo clusters, matches and the joining of equal names are switched on through
 * the context.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Projection/ProjectionState.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace ProjectionStateTests {

// Comparisons such as less-than are false when one side is NaN, so it probes both the turn order
// (as a start) and the uncertainty limit (as a score).
const double nan = std::numeric_limits<double>::quiet_NaN();

// The display name comes last here, although SessionSpeaker takes it third, so that most calls can
// leave out both it and the provenance.
SessionSpeaker runSpeaker(std::string id, std::int64_t ordinal, std::vector<std::string> clusters,
                          LabelProvenance provenance = LabelProvenance::diarizer(),
                          std::optional<std::string> displayName = std::nullopt) {
    return SessionSpeaker{std::move(id), ordinal, std::move(displayName), std::nullopt, provenance,
                          std::move(clusters)};
}

// The default score of 1.0 lies well above the 0.6 limit checked in UncertainTurns, so a turn
// becomes uncertain in the other tests only for a reason such as a missing speaker.
SpeakerTurn runTurn(std::string id, std::string track, double start, double end, std::optional<std::string> speakerID,
                    std::optional<std::string> clusterID, std::vector<WordSpan> spans, double score = 1.0) {
    return testsupport::speakerTurn(std::move(id), std::move(track), start, end, std::move(speakerID), std::move(clusterID),
                                    std::move(spans), score);
}

// Segment "m": ten measured microphone words, word k from k to k + 0.5 s.
Transcript transcript() {
    TranscriptSegment m;
    m.id = "m";
    m.track = "mic";
    m.start = 0;
    m.end = 10;
    // A word ends half a second before the next one starts. Words 2 to 4 therefore cover 2 to 4.5
    // s, not 2 to 5 s, which lets a test tell times taken from words from times taken from the
    // turn.
    for (int k = 0; k < 10; ++k) m.words.push_back(TimedWord{"w", double(k), k + 0.5, k * 2, 1, std::nullopt});
    Transcript t;
    t.id = "tr";
    t.segments = {m};
    return t;
}

// Echo sets, names, matches and the joining flag keep their defaults; a test sets those it needs
// on the returned copy.
ProjectionContext context(DiarizationRun run) {
    ProjectionContext c;
    c.run = std::move(run);
    c.transcript = transcript();
    return c;
}

// The transcript id has to stay equal to the one transcript() sets, so that run and transcript
// belong together.
DiarizationRun run(std::vector<SessionSpeaker> speakers, std::vector<SpeakerTurn> turns) {
    DiarizationRun r;
    r.id = "run";
    r.transcriptID = "tr";
    r.speakers = std::move(speakers);
    r.turns = std::move(turns);
    return r;
}

// s1 is listed twice and the first entry wins, with its ordinal and clusters. The speaker "ghost"
// appears only in turns, so it is added with the next free ordinal: the highest kept ordinal is 2,
// hence 3. The dropped duplicate's 9 must not count, or ghost would get 10.
TEST(ProjectionState, InitialLabelsComeFromTheRun) {
    const auto state = ProjectionState::make(run(
        {runSpeaker("s1", 1, {"mic:A"}), runSpeaker("s2", 2, {"mic:B"}), runSpeaker("s1", 9, {"mic:Z"}),
         runSpeaker("ch", 2, {}, LabelProvenance::channelAssumption(), "  Room \n"),
         runSpeaker("blank", 1, {}, LabelProvenance::channelAssumption(), " \t"),
         runSpeaker("named", 1, {}, LabelProvenance::userRenamed(), "Zed")},
        {runTurn("T1", "mic", 0, 1, "s1", "mic:A", {{"m", 0, 1}}),
         runTurn("T2", "mic", 1, 2, "ghost", "mic:C", {{"m", 1, 2}}),
         runTurn("T3", "mic", 2, 3, "ghost", "mic:D", {{"m", 2, 3}}),
         runTurn("T2", "mic", 3, 4, "ghost", "mic:C", {{"m", 3, 4}}),
         runTurn("T5", "system", 4, 5, "s2", "system:X", {{"m", 4, 5}})}));
    EXPECT_EQ(state.speakers.at("s1").ordinal, 1);
    EXPECT_EQ(state.speakers.at("s1").clusterIDs, std::vector<std::string>{"mic:A"});
    // The channel's display name is trimmed on both sides: "  Room \n" becomes "Room".
    EXPECT_EQ(state.speakers.at("ch").channelName, "Room");
    EXPECT_TRUE(state.speakers.at("blank").isChannel);
    // A name of white space only trims to nothing and is stored as no name, not as an empty
    // string, while the speaker remains a channel.
    EXPECT_EQ(state.speakers.at("blank").channelName, std::nullopt);
    // A name recorded in the run does not become an explicit name, even with the provenance of a
    // user rename.
    EXPECT_FALSE(state.speakers.at("named").explicitName.has_value());
    EXPECT_EQ(state.speakers.at("ghost").ordinal, 3);
    // An added speaker collects its clusters from its turns, each one once: mic:C occurs in two
    // turns but is listed a single time.
    EXPECT_EQ(state.speakers.at("ghost").clusterIDs, (std::vector<std::string>{"mic:C", "mic:D"}));
    // A speaker listed in the run keeps the clusters listed there. T5 gives s2 the cluster
    // system:X, and that does not extend the list.
    EXPECT_EQ(state.speakers.at("s2").clusterIDs, std::vector<std::string>{"mic:B"});
    EXPECT_EQ(state.maxOrdinal, 3);
    // Two turns share the id T2. Both stay in the list, which is why the size below is 5, but the
    // index leads to the first, at position 1.
    EXPECT_EQ(state.turnIndex.at("T2"), 1u);
    EXPECT_EQ(state.turns.size(), 5u);
    EXPECT_EQ(state.turns[4].machineSpeakerID, "s2");

    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // The next ordinal after the largest 64-bit value would overflow, which is undefined for
    // signed integers. The ordinal stays at the maximum instead, so here ghost shares its ordinal
    // with s1.
    const auto saturated = ProjectionState::make(
        run({runSpeaker("s1", top, {})}, {runTurn("T1", "mic", 0, 1, "ghost", std::nullopt, {{"m", 0, 1}})}));
    EXPECT_EQ(saturated.speakers.at("ghost").ordinal, top);
}

TEST(ProjectionState, TurnOrder) {
    // The cases go from the strongest rule to the weakest: start time, then track, then id, then
    // stored position. Digit runs in ids compare as numbers, so t2 comes before t10, also for runs
    // too long for a 64-bit integer. If the numbers are equal, as in t2 and t02, plain character
    // order decides and t02 comes first.
    const struct {
        std::string label;
        SpeakerTurn first;
        SpeakerTurn second;
        bool firstPrecedes;
    } cases[] = {
        {"earlier start", runTurn("b", "system", 1, 2, {}, {}, {}), runTurn("a", "mic", 2, 3, {}, {}, {}), true},
        {"equal starts: mic before system", runTurn("b", "system", 1, 2, {}, {}, {}),
         runTurn("a", "mic", 1, 2, {}, {}, {}), false},
        {"digits by value", runTurn("t10", "mic", 1, 2, {}, {}, {}), runTurn("t2", "mic", 1, 2, {}, {}, {}), false},
        {"a start that is no number comes last", runTurn("a", "mic", nan, 2, {}, {}, {}),
         runTurn("b", "mic", 1e300, 2, {}, {}, {}), false},
        {"leading zeros tie, then plain order", runTurn("t2", "mic", 1, 2, {}, {}, {}),
         runTurn("t02", "mic", 1, 2, {}, {}, {}), false},
        {"huge digit runs compare by value", runTurn("t99999999999999999999999", "mic", 1, 2, {}, {}, {}),
         runTurn("t100000000000000000000000", "mic", 1, 2, {}, {}, {}), true},
        {"case-sensitive", runTurn("T1", "mic", 1, 2, {}, {}, {}), runTurn("t1", "mic", 1, 2, {}, {}, {}), true},
        {"equal turns: stored position", runTurn("x", "mic", 1, 2, {}, {}, {}),
         runTurn("x", "mic", 1, 2, {}, {}, {}), true},
    };
    for (const auto& c : cases) {
        const auto state = ProjectionState::make(run({}, {c.first, c.second}));
        // The arguments are positions in state.turns, not ids. Asking in both directions proves
        // that exactly one turn comes first, even for two equal turns; a sort needs such a strict
        // order.
        EXPECT_EQ(state.turnPrecedes(0, 1), c.firstPrecedes) << c.label;
        EXPECT_EQ(state.turnPrecedes(1, 0), !c.firstPrecedes) << c.label;
    }
}

// Joins turn id and speaker, with "-" for no speaker, so that one comparison checks order,
// presence and ownership of the turns.
std::vector<std::string> ids(const std::vector<ProjectedTurn>& turns) {
    std::vector<std::string> result;
    for (const auto& t : turns) result.push_back(t.id + ":" + t.speakerID.value_or("-"));
    return result;
}

// The result points into the given vector, so it is valid only while that projection lives and is
// unchanged. It is null for an unlisted speaker, which some tests expect.
const ProjectedSpeaker* find(const std::vector<ProjectedSpeaker>& speakers, const std::string& id) {
    for (const auto& s : speakers)
        if (s.id == id) return &s;
    return nullptr;
}

// s1 owns echo cluster mic:A (turn T1), s2 owns mic:B (T2); T3 of mic:A
// was reassigned to s2 by the user.
ProjectionState echoState() {
    auto state = ProjectionState::make(
        run({runSpeaker("s1", 1, {"mic:A"}), runSpeaker("s2", 2, {"mic:B"})},
            {runTurn("T1", "mic", 0, 1, "s1", "mic:A", {{"m", 0, 1}}),
             runTurn("T2", "mic", 1, 2, "s2", "mic:B", {{"m", 1, 2}}),
             runTurn("T3", "mic", 2, 3, "s1", "mic:A", {{"m", 2, 3}})}));
    // The only other voice in T2 is the echo cluster mic:A. Once that cluster counts as echo,
    // nothing is left that overlaps.
    state.turns[1].overlap = true;
    state.turns[1].otherClusters = {"mic:A"};
    // Only the current speaker changes; the cluster stays mic:A, which s2 does not own. That
    // mismatch marks the turn as reassigned.
    state.turns[2].speakerID = "s2";
    return state;
}

// An echo cluster takes the speaker from T1, which had it only through the diarizer. T3 has the
// same cluster but keeps s2, because the user put it there.
TEST(ProjectionState, EchoClustersLoseTheirSpeakerUntilTheUserNamesOne) {
    auto c = context(run({}, {}));
    c.echoClusters = {"mic:A"};
    auto state = echoState();
    auto projected = state.project(c);
    EXPECT_EQ(ids(projected.turns), (std::vector<std::string>{"T1:-", "T2:s2", "T3:s2"}));
    // A turn left without a speaker is uncertain whatever its score, which is 1.0 here.
    EXPECT_TRUE(projected.turns[0].uncertain);
    EXPECT_FALSE(projected.turns[1].overlap);
    EXPECT_TRUE(projected.turns[1].otherClusters.empty());
    EXPECT_TRUE(projected.turns[2].reassigned);
    // With T1 taken away and T3 reassigned, s1 has no turn left and drops out of the list.
    EXPECT_EQ(find(projected.speakers, "s1"), nullptr);
    EXPECT_EQ(find(projected.speakers, "s2")->turnCount, 2);

    // Either sign of a user decision, a typed name or a linked person, is enough by itself to
    // bring the cluster's speaker back.
    for (const bool byName : {true, false}) {
        // A fresh copy for each round, so that the name from the first round cannot help the
        // second one pass.
        auto named = state;
        if (byName)
            named.speakers["s1"].explicitName = "Ada";
        else
            named.speakers["s1"].profileID = "P";
        projected = named.project(c);
        EXPECT_EQ(ids(projected.turns), (std::vector<std::string>{"T1:s1", "T2:s2", "T3:s2"})) << byName;
        // With s1 accepted as a real speaker, mic:A is a real second voice again and the overlap
        // in T2 returns.
        EXPECT_TRUE(projected.turns[1].overlap);
    }
}

// Being reassigned is not stored but worked out from the state: a turn counts as reassigned if its
// present speaker does not own its cluster, or if it has a cluster and its speaker was removed.
TEST(ProjectionState, ReassignedMeansASpeakerWithoutTheTurnsCluster) {
    auto state = echoState();
    state.speakers["s2"].clusterIDs.push_back("mic:A");
    state.turns[0].speakerID.reset();
    const auto projected = state.project(context(run({}, {})));
    EXPECT_TRUE(projected.turns[0].reassigned);   // taken from every speaker
    EXPECT_FALSE(projected.turns[1].reassigned);  // the diarizer's own
    EXPECT_FALSE(projected.turns[2].reassigned);  // s2 now owns mic:A
}

TEST(ProjectionState, AcousticEchoWordsAreCutFromMicrophoneTurns) {
    auto c = context(run({}, {}));
    // Gives the length of segment "m". The segment "gone" has no entry, and the turn that refers
    // to it has to come through unchanged.
    c.wordCounts = {{"m", 10}};
    c.echoWords = {WordRef{"m", 0}, WordRef{"m", 1}, WordRef{"m", 5}};
    // "all-echo" holds just words 0 and 1, both echo, and disappears. The turn on "Mic" covers the
    // same two words but stays whole, because the track name is compared with its case.
    const auto state = ProjectionState::make(
        run({runSpeaker("s1", 1, {"mic:A"}), runSpeaker("s2", 2, {"system:X"})},
            {runTurn("all-echo", "mic", 0, 1.5, "s1", "mic:A", {{"m", 0, 2}}),
             runTurn("part", "mic", 1, 9, "s1", "mic:A", {{"m", 1, 4}, {"m", 4, 9}}),
             runTurn("Mic", "Mic", 0, 2, "s2", "system:X", {{"m", 0, 2}}),
             runTurn("other-seg", "mic", 9, 9.5, "s1", "mic:A", {{"gone", 0, 3}})}));
    const auto projected = state.project(c);
    // An assertion that stops the test, since the lines below index into this list. The order
    // follows the start times after cutting: 0, 2 and 9.
    ASSERT_EQ(ids(projected.turns), (std::vector<std::string>{"Mic:s2", "part:s1", "other-seg:s1"}));
    const ProjectedTurn& part = projected.turns[1];
    EXPECT_TRUE(part.cutByEcho);
    // The two touching spans cover words 1 to 8. Without echo words 1 and 5 this leaves 2 to 4 and
    // 6 to 8; the old border at 4 vanishes, because touching remains are joined.
    EXPECT_EQ(part.spans, (std::vector<WordSpan>{{"m", 2, 5}, {"m", 6, 9}}));
    // A cut turn takes its times from the words it kept: it starts with word 2 at 2 s and ends
    // with word 8 at 8.5 s, instead of the stored 1 and 9.
    EXPECT_EQ(part.start, 2);
    EXPECT_EQ(part.end, 8.5);
    EXPECT_FALSE(projected.turns[0].cutByEcho);
    EXPECT_EQ(projected.turns[2].spans, (std::vector<WordSpan>{{"gone", 0, 3}}));
    // Speech time of s1: each kept span measured alone (2 to 4.5, 6 to
    // 8.5), not the 6.5 s from the first kept word to the last, plus the
    // untouched turn's own 0.5 s.
    EXPECT_DOUBLE_EQ(find(projected.speakers, "s1")->talkSeconds, 5.5);
    EXPECT_EQ(find(projected.speakers, "s1")->turnCount, 2);
}

// A score below 0.6 makes a turn uncertain, while exactly 0.6 does not. NaN does not either, since
// it is not below the limit. A missing speaker or an overlap is enough even at the full score.
TEST(ProjectionState, UncertainTurns) {
    const struct {
        double score;
        bool withSpeaker;
        bool overlap;
        bool uncertain;
    } cases[] = {
        {0.59, true, false, true}, {0.6, true, false, false}, {nan, true, false, false},
        {1.0, false, false, true}, {1.0, true, true, true},
    };
    for (const auto& c : cases) {
        auto state = ProjectionState::make(run({runSpeaker("s1", 1, {"mic:A"})},
                                               {runTurn("T1", "mic", 0, 1, c.withSpeaker ? std::optional<std::string>("s1")
                                                                                          : std::nullopt,
                                                        "mic:A", {{"m", 0, 1}}, c.score)}));
        // Set on the state after make, because runTurn has no parameter for an overlap.
        state.turns[0].overlap = c.overlap;
        EXPECT_EQ(state.project(context(run({}, {}))).turns.at(0).uncertain, c.uncertain) << c.score;
    }
}

// The name carried by the match, "Name of P", differs on purpose from "Pia" in the context's name
// table, so a result shows which of the two it came from.
SpeakerMatch match(std::string speakerID, std::string profileID, RecognitionTier tier, double distance = 0.2) {
    return SpeakerMatch{std::move(speakerID), profileID, "Name of " + profileID, distance, tier};
}

TEST(ProjectionState, DescribedNames) {
    ProjectionContext c;
    c.profileNames = {{"P", "Pia"}, {"Q", "Quinn"}};
    // The possible match stands first, yet a likely one has to win. Both likely matches have the
    // same distance, so their order in the list decides between P and Q.
    c.matches["s"] = {match("s", "R", RecognitionTier::possible), match("s", "P", RecognitionTier::likely),
                      match("s", "Q", RecognitionTier::likely)};
    ProjectionSpeakerState base;
    base.id = "s";
    base.ordinal = 3;
    // Changes a copy and leaves base as it is, so a case shows just the fields that differ from an
    // unnamed speaker with ordinal 3.
    const auto with = [&](auto change) {
        ProjectionSpeakerState s = base;
        change(s);
        return s;
    };
    // Rejecting P moves recognition on to Q; rejecting both leaves only the possible match R,
    // which is offered as a suggestion while the name stays "Speaker 3". The channel cases also
    // change the id to "ch", because the matches are stored under "s" and must not apply to them.
    const struct {
        std::string label;
        ProjectionSpeakerState speaker;
        std::string name;
        std::string shownLabel;
        LabelProvenance provenance;
        std::optional<std::string> effective;
        std::optional<std::string> suggestion;
    } cases[] = {
        {"likely match", base, "Name of P", "Name of P (auto)",
         LabelProvenance::recognized(0.2, RecognitionTier::likely), "P", std::nullopt},
        {"next likely after a rejection", with([](auto& s) { s.rejectedProfileIDs = {"P"}; }), "Name of Q",
         "Name of Q (auto)", LabelProvenance::recognized(0.2, RecognitionTier::likely), "Q", std::nullopt},
        {"only a possible one", with([](auto& s) { s.rejectedProfileIDs = {"P", "Q"}; }), "Speaker 3", "Speaker 3",
         LabelProvenance::diarizer(), std::nullopt, "R"},
        {"an explicit name beats recognition", with([](auto& s) { s.explicitName = "Ada"; }), "Ada", "Ada",
         LabelProvenance::userRenamed(), std::nullopt, std::nullopt},
        {"a linked person", with([](auto& s) { s.profileID = "Q"; }), "Quinn", "Quinn",
         LabelProvenance::userConfirmed(), "Q", std::nullopt},
        {"a linked person without a name", with([](auto& s) { s.profileID = "gone"; }), "Speaker 3", "Speaker 3",
         LabelProvenance::userConfirmed(), "gone", std::nullopt},
        {"a channel without a name", with([](auto& s) { s.id = "ch"; s.isChannel = true; }), "Me", "Me",
         LabelProvenance::channelAssumption(), std::nullopt, std::nullopt},
        {"a named channel", with([](auto& s) { s.id = "ch"; s.isChannel = true; s.channelName = "Room"; }), "Room",
         "Room", LabelProvenance::channelAssumption(), std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        const auto d = ProjectionState::describe(k.speaker, 4.5, 2, std::nullopt, c);
        EXPECT_EQ(d.name, k.name) << k.label;
        EXPECT_EQ(d.label, k.shownLabel) << k.label;
        EXPECT_EQ(d.provenance, k.provenance) << k.label;
        // Only a recognised name carries the " (auto)" suffix, so label and name differ exactly
        // when the name was given automatically.
        EXPECT_EQ(d.isAutomatic, k.shownLabel != k.name) << k.label;
        // The effective person is the linked or the likely recognised one. It is kept for the link
        // to "gone" too, although no name is known for it.
        EXPECT_EQ(d.effectiveProfileID, k.effective) << k.label;
        EXPECT_EQ(d.suggestion ? std::optional<std::string>(d.suggestion->profileID) : std::nullopt, k.suggestion)
            << k.label;
        EXPECT_EQ(d.memberIDs, std::vector<std::string>{k.speaker.id}) << k.label;
        EXPECT_EQ(d.talkSeconds, 4.5) << k.label;
    }
}

// Every speaker gets the same ordinal, so the order the suggestions come out in can depend only on
// positions in the list and on person ids.
ProjectedSpeaker listed(std::string id, std::optional<std::string> profileID,
                        std::vector<std::string> rejected = {}) {
    return ProjectedSpeaker({.id = id,
                             .ordinal = 1,
                             .name = id,
                             .label = id,
                             .profileID = profileID,
                             .provenance = LabelProvenance::diarizer(),
                             .rejectedProfileIDs = std::move(rejected)});
}

TEST(ProjectionState, MergeSuggestions) {
    using List = std::vector<ProjectedSpeaker>;
    using Suggestions = std::vector<MergeSuggestion>;
    // A suggestion needs at least two speakers after those linked elsewhere or rejecting the
    // person are removed. In the fourth case recognition offers x, b and a for P: x is not listed
    // and falls out, a and b take list order, and c joins because it is already linked to P.
    const struct {
        std::string label;
        List speakers;
        Suggestions recognition;
        Suggestions expected;
    } cases[] = {
        {"two speakers linked to one person", {listed("a", "P"), listed("b", std::nullopt), listed("c", "P")}, {},
         {{{"a", "c"}, "P"}}},
        {"one linked elsewhere leaves one", {listed("a", "Q"), listed("b", std::nullopt)}, {{{"a", "b"}, "P"}}, {}},
        {"a rejection leaves one", {listed("a", std::nullopt, {"P"}), listed("b", std::nullopt)},
         {{{"a", "b"}, "P"}}, {}},
        {"recognition's suggestion, ordered by position",
         {listed("a", std::nullopt), listed("b", std::nullopt), listed("c", "P")},
         {{{"x", "b", "a"}, "P"}},
         {{{"a", "b", "c"}, "P"}}},
        {"sorted by first position, then person",
         {listed("a", std::nullopt), listed("b", std::nullopt), listed("c", std::nullopt)},
         {{{"b", "c"}, "A"}, {{"a", "b"}, "Z"}, {{"a", "c"}, "Y"}},
         {{{"a", "c"}, "Y"}, {{"a", "b"}, "Z"}, {{"b", "c"}, "A"}}},
    };
    for (const auto& k : cases) {
        ProjectionContext c;
        c.mergeSuggestions = k.recognition;
        EXPECT_EQ(ProjectionState::mergeSuggestions(k.speakers, c), k.expected) << k.label;
    }
}

// s1 and s2 are named "Anna" and "anna", which counts as one name. s1 represents both because of
// its lower ordinal, although s2 speaks first.
TEST(ProjectionState, SameNamedSpeakersAreShownAsOne) {
    auto state = ProjectionState::make(
        run({runSpeaker("s1", 1, {"mic:A"}), runSpeaker("s2", 2, {"mic:B", "mic:A"}), runSpeaker("s3", 3, {"mic:C"}),
             runSpeaker("s4", 4, {"mic:D"})},
            {runTurn("T1", "mic", 0, 1, "s2", "mic:B", {{"m", 0, 1}}),
             runTurn("T2", "mic", 2, 4, "s1", "mic:A", {{"m", 2, 4}}),
             runTurn("T3", "mic", 4, 5, "s3", "mic:C", {{"m", 4, 5}}),
             runTurn("T4", "mic", 6, 7, "s2", "mic:B", {{"m", 6, 7}}),
             runTurn("T5", "mic", 8, 9, "s4", "mic:D", {{"m", 8, 9}})}));
    state.speakers["s1"].explicitName = "Anna";
    state.speakers["s2"].explicitName = "anna";
    state.speakers["s2"].profileID = "P";
    state.speakers["s4"].explicitName = "Bo";
    auto c = context(run({}, {}));
    c.profileNames = {{"P", "Pia"}};
    const auto joined = state.project(c);
    ASSERT_EQ(joined.speakers.size(), 3u);
    const ProjectedSpeaker& anna = joined.speakers[0];
    EXPECT_EQ(anna.id, "s1");
    EXPECT_EQ(anna.memberIDs, (std::vector<std::string>{"s1", "s2"}));
    // Both members own mic:A, and the joined speaker lists it once.
    EXPECT_EQ(anna.clusterIDs, (std::vector<std::string>{"mic:A", "mic:B"}));
    // The link comes from s2, the only linked member, while the shown name remains the one typed
    // for s1.
    EXPECT_EQ(anna.profileID, "P");
    EXPECT_EQ(anna.name, "Anna");
    // Turns without a cut count with their own length: 1 s for T1, 2 s for T2 and 1 s for T4.
    // Their words alone would add up to less.
    EXPECT_DOUBLE_EQ(anna.talkSeconds, 4);
    EXPECT_EQ(anna.turnCount, 3);
    EXPECT_EQ(joined.speakers[1].id, "s3");
    EXPECT_EQ(ids(joined.turns), (std::vector<std::string>{"T1:s1", "T2:s1", "T3:s3", "T4:s1", "T5:s4"}));

    // The same state is projected again with only the flag changed. Joining happens in the
    // projection and leaves the state untouched, so it can be undone this way.
    c.joinsSameNames = false;
    const auto apart = state.project(c);
    ASSERT_EQ(apart.speakers.size(), 4u);
    EXPECT_EQ(apart.speakers[1].id, "s2");
    EXPECT_EQ(apart.speakers[1].memberIDs, std::vector<std::string>{"s2"});
    EXPECT_EQ(ids(apart.turns), (std::vector<std::string>{"T1:s2", "T2:s1", "T3:s3", "T4:s2", "T5:s4"}));
}

// Word 0 is echo and the only word of T1, so that turn vanishes and s1 has nothing left to show.
TEST(ProjectionState, SpeakersWithoutShownTurns) {
    auto state = ProjectionState::make(run({runSpeaker("s1", 1, {"mic:A"}), runSpeaker("s2", 2, {"mic:B"})},
                                           {runTurn("T1", "mic", 0, 1, "s1", "mic:A", {{"m", 0, 1}}),
                                            runTurn("T2", "mic", 1, 2, "s2", "mic:B", {{"m", 1, 2}})}));
    ProjectionSpeakerState made;
    made.id = "user:1";
    made.ordinal = 5;
    // This mark keeps a speaker in the list without any turn; it is the only reason "user:1"
    // appears in both results.
    made.isUserCreated = true;
    state.speakers[made.id] = made;
    auto c = context(run({}, {}));
    c.wordCounts = {{"m", 10}};
    c.echoWords = {WordRef{"m", 0}};
    auto names = [](const std::vector<ProjectedSpeaker>& list) {
        std::vector<std::string> r;
        for (const auto& s : list) r.push_back(s.id + "/" + std::to_string(s.turnCount));
        return r;
    };
    EXPECT_EQ(names(state.project(c).speakers), (std::vector<std::string>{"s2/1", "user:1/0"}));
    c.joinsSameNames = false;
    // Without joining, a speaker from the run stays listed with zero turns; with joining, s1 is
    // left out.
    EXPECT_EQ(names(state.project(c).speakers), (std::vector<std::string>{"s1/0", "s2/1", "user:1/0"}));
}

}  // namespace ProjectionStateTests
}  // namespace auren
