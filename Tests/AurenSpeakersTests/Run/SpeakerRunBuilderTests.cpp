/*
 * Checks how a transcript and the diarizer outputs of its tracks become one run with turns,
 * speakers, dropped echo words and voice data. Most tests put words at chosen times with
 * segment(), describe each track with channel(), diarized() or a skipped policy, and hand
 * everything to the local build(). The steps withoutEcho(), shift() and untrackedSegmentOwner()
 * are also called directly, where their rules show more clearly than in a whole run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AurenSpeakers/Run/SpeakerRunBuilder.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace SpeakerRunBuilderTests {

using Input = SpeakerRunBuilder::TrackInput;
using Label = std::optional<std::string>;

using testsupport::SpokenWord;

// A segment whose timed words last 0.3 s each, written one space apart.
TranscriptSegment segment(std::string id, std::optional<std::string> track, const std::vector<SpokenWord>& words) {
    return testsupport::spokenSegment(std::move(id), std::move(track), words);
}

Transcript transcript(std::vector<TranscriptSegment> segments) {
    Transcript t;
    t.id = "rev-1";
    t.segments = std::move(segments);
    return t;
}

// Works on a copy of the v1 parameters, so the shared ones stay unchanged. The echo in
// echoMeeting() follows the call by 0.5 s, inside this window of 1 s.
AlignmentParameters call() {
    AlignmentParameters p = AlignmentParameters::v1;
    p.echoWindowSeconds = 1.0;
    return p;
}

DiarizationEngineInfo engine() {
    DiarizationEngineInfo info;
    info.engine = "Test";
    info.embeddingModel = EmbeddingModelID{"voices", "3"};
    return info;
}

// An engine is passed by default even when no track is diarized, so a run without an engine shows
// that the builder left it out.
SpeakerRunBuilder::Result build(const Transcript& t, const std::vector<Input>& inputs,
                                const AlignmentParameters& parameters = AlignmentParameters::v1,
                                std::optional<DiarizationEngineInfo> info = engine()) {
    return SpeakerRunBuilder::build({.sessionID = "session",
                                     .transcript = t,
                                     .tracks = inputs,
                                     .engine = info,
                                     .parameters = parameters,
                                     .id = "run-1"});
}

Input channel(std::string track, std::string speaker, std::string name = "Name") {
    return Input{std::move(track), TrackPolicy::channel(std::move(speaker), std::move(name)), std::nullopt};
}

// An absent output describes a track that should be diarized but has no diarizer result, which is
// not the same as a channel track.
Input diarized(std::string track, std::optional<DiarizerOutput> output) {
    return Input{std::move(track), TrackPolicy::diarized(), std::move(output)};
}

// Gives segments only; a test that needs centroids or windows adds them itself.
DiarizerOutput output(const std::vector<std::pair<std::string, std::pair<double, double>>>& segments) {
    DiarizerOutput o;
    for (const auto& [speaker, times] : segments) o.segments.push_back({speaker, times.first, times.second, std::nullopt});
    return o;
}

std::vector<std::string> turnIDs(const DiarizationRun& run) {
    std::vector<std::string> ids;
    for (const auto& t : run.turns) ids.push_back(t.id);
    return ids;
}

std::vector<std::pair<std::string, std::int64_t>> speakers(const DiarizationRun& run) {
    std::vector<std::pair<std::string, std::int64_t>> result;
    for (const auto& s : run.speakers) result.emplace_back(s.id, s.ordinal);
    return result;
}

// Unlabelled turns stay in the list as an empty label, so its length is also the number of turns.
std::vector<Label> turnSpeakers(const DiarizationRun& run) {
    std::vector<Label> result;
    for (const auto& t : run.turns) result.push_back(t.speakerID);
    return result;
}

// The system says "we ship today" and the microphone repeats it 0.5 s later,
// then the person at the microphone says two words of their own.
Transcript echoMeeting() {
    // Each repeated word starts exactly 0.5 s after its original: 10.0 and 10.5, 10.4 and 10.9,
    // 10.8 and 11.3. "sure" and "thing" have no original in the call.
    return transcript({segment("sys", "system", {{"we", 10.0}, {"ship", 10.4}, {"today", 10.8}}),
                       segment("mic", "mic", {{"we", 10.5}, {"ship", 10.9}, {"today", 11.3}, {"sure", 11.7},
                                              {"thing", 12.1}})});
}

// One number serves as word index and start second, so aligned(2, a) is word 2 from 2.0 to 2.5 and
// {"mic", 2} names it in an echo set. The word begins fully covered, which lets a test see the
// covered time being taken away.
AlignedWord aligned(std::int64_t at, Label label, std::vector<std::string> overlap = {}) {
    AlignedWord w;
    w.ref = WordRef{"mic", at};
    w.track = "mic";
    w.start = static_cast<double>(at);
    w.end = w.start + 0.5;
    w.label = std::move(label);
    w.coveredSeconds = 0.5;
    w.overlapClusters = std::move(overlap);
    return w;
}

TEST(SpeakerRunBuilder, TurnsAreNumberedByStartThenTrackThenProductionOrder) {
    const auto t = transcript({segment("s1", "system", {{"hello", 1.0}, {"there", 5.0}}),
                               segment("m1", "mic", {{"hi", 1.0}, {"again", 3.0}})});
    const auto run = build(t, {channel("system", "system:them", "Them"), channel("mic", "mic:me", "Me")}).run;
    EXPECT_EQ(turnIDs(run), (std::vector<std::string>{"T1", "T2", "T3", "T4"}));
    std::vector<std::pair<std::string, double>> order;
    for (const auto& turn : run.turns) order.emplace_back(turn.track, turn.start);
    // Both tracks have a word at 1.0. The microphone goes first by track name, although the system
    // track comes first in the transcript and in the inputs.
    EXPECT_EQ(order, (std::vector<std::pair<std::string, double>>{
                         {"mic", 1.0}, {"system", 1.0}, {"mic", 3.0}, {"system", 5.0}}));
    EXPECT_EQ(speakers(run), (std::vector<std::pair<std::string, std::int64_t>>{{"mic:me", 1}, {"system:them", 2}}));
    EXPECT_EQ(run.alignment.version, 1);
    EXPECT_EQ(run.transcriptID, "rev-1");
    // An engine was passed in, but no track is diarized, so the run does not keep it.
    EXPECT_EQ(run.engine, std::nullopt);
}

TEST(SpeakerRunBuilder, EchoWordsAreDroppedAndMostlyEchoClustersHidden) {
    struct Case {
        std::string name;
        std::vector<AlignedWord> words;
        std::unordered_set<WordRef> echo;
        bool hiding;
        std::vector<std::vector<Label>> runs;
    };
    const Label a = "mic:A";
    const Label b = "mic:B";
    const std::vector<AlignedWord> five{aligned(0, a), aligned(1, a), aligned(2, a), aligned(3, a), aligned(4, a)};
    const std::vector<AlignedWord> four{aligned(0, b), aligned(1, b), aligned(2, b), aligned(3, b)};
    // Three of five is more than half, so A is hidden; two of four is exactly half, so B stays.
    // Words 1 and 3 end up in separate runs because echo word 2 stood between them, while echo at
    // either end leaves no empty run behind. Without hiding, the echo words still go and still
    // split, but the labels remain.
    const std::vector<Case> cases{
        {"3 echo words of 5 hide the cluster", five, {{"mic", 0}, {"mic", 2}, {"mic", 4}}, true,
         {{std::nullopt}, {std::nullopt}}},
        {"2 of 4 do not", four, {{"mic", 0}, {"mic", 1}}, true, {{b, b}}},
        {"nothing hidden on a channel", five, {{"mic", 0}, {"mic", 2}, {"mic", 4}}, false, {{a}, {a}}},
        {"no echo keeps one run", five, {}, true, {{a, a, a, a, a}}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<Label>> runs;
        for (const auto& run : SpeakerRunBuilder::withoutEcho(c.words, c.echo, c.hiding)) {
            runs.emplace_back();
            for (const auto& w : run) runs.back().push_back(w.label);
        }
        EXPECT_EQ(runs, c.runs) << c.name;
    }
    // A hidden cluster leaves the overlap lists of the other words, and its
    // own words lose their covered time.
    const auto runs = SpeakerRunBuilder::withoutEcho(
        {aligned(0, a), aligned(1, a), aligned(2, b, {"mic:A", "mic:C"}), aligned(3, a)}, {{"mic", 0}, {"mic", 1}},
        true);
    // Two of A's three words are echo, so A is hidden. Both echo words come first, so words 2 and
    // 3 stay together in one run.
    ASSERT_EQ(runs.size(), 1u);
    // Word 2 listed A and C as overlapping; only the hidden A is removed.
    EXPECT_EQ(runs[0][0].overlapClusters, (std::vector<std::string>{"mic:C"}));
    EXPECT_EQ(runs[0][1].label, std::nullopt);
    // It was 0.5 before; with the label gone, no cluster covers the word any more.
    EXPECT_EQ(runs[0][1].coveredSeconds, 0.0);
}

TEST(SpeakerRunBuilder, EchoOfTheCallStaysOutOfTheMicrophonesTurns) {
    const auto t = echoMeeting();
    // Spans are half-open, so 0 to 3 means words 0, 1 and 2.
    const std::vector<WordSpan> echo{{"mic", 0, 3}};

    // A microphone cluster holding the echo and the two own words: 3 of 5.
    const auto hidden = build(t, {diarized("mic", output({{"A", {10.0, 13.0}}})), channel("system", "system:them")},
                              call());
    ASSERT_EQ(hidden.run.droppedWords.size(), 1u);
    EXPECT_EQ(hidden.run.droppedWords[0].spans, echo);
    EXPECT_EQ(hidden.run.droppedWords[0].reason, "echo");
    std::vector<std::pair<std::string, Label>> micTurns;
    for (const auto& turn : hidden.run.turns) {
        if (turn.track == "mic") micTurns.emplace_back(turn.spans.at(0).segmentID, turn.speakerID);
    }
    // "sure" and "thing" survive as one turn without a speaker, because three of the five words in
    // their cluster were echo.
    EXPECT_EQ(micTurns, (std::vector<std::pair<std::string, Label>>{{"mic", std::nullopt}}));
    // The hidden cluster does not become a speaker, so the caller gets ordinal 1.
    EXPECT_EQ(speakers(hidden.run), (std::vector<std::pair<std::string, std::int64_t>>{{"system:them", 1}}));

    // On a channel microphone the echo words still split and leave turns.
    const auto channelRun = build(t, {channel("mic", "mic:me", "Me")}, call()).run;
    ASSERT_EQ(channelRun.turns.size(), 1u);
    EXPECT_EQ(channelRun.turns[0].spans, (std::vector<WordSpan>{{"mic", 3, 5}}));
    EXPECT_EQ(channelRun.turns[0].speakerID, "mic:me");

    // No inputs: nothing but the echo spans.
    const auto empty = build(t, {}, call());
    EXPECT_TRUE(empty.run.tracks.empty());
    EXPECT_TRUE(empty.run.turns.empty());
    EXPECT_TRUE(empty.run.speakers.empty());
    EXPECT_TRUE(empty.run.alignment.trackOffsets.empty());
    EXPECT_EQ(empty.run.engine, std::nullopt);
    EXPECT_EQ(empty.voiceData, std::nullopt);
    ASSERT_EQ(empty.run.droppedWords.size(), 1u);
    // The echo is found from the transcript alone, so it is reported even when no track is built.
    EXPECT_EQ(empty.run.droppedWords[0].spans, echo);
}

TEST(SpeakerRunBuilder, WhichInputsCountAndWhenAnEngineIsKept) {
    const auto t = transcript({segment("m", "mic", {{"one", 1.0}, {"two", 1.5}}),
                               segment("s", "system", {{"three", 4.0}})});
    // A repeated track is ignored, policy and output included.
    const auto repeated = build(t, {channel("mic", "mic:me", "Me"), diarized("mic", output({{"A", {0, 9}}}))}).run;
    // The first input for a track wins. With the diarized one ignored, no diarized track is left,
    // and the engine goes too.
    ASSERT_EQ(repeated.tracks.size(), 1u);
    EXPECT_EQ(repeated.tracks[0].policy, TrackPolicy::channel("mic:me", "Me"));
    EXPECT_EQ(repeated.engine, std::nullopt);

    // Only channel and skipped tracks: no engine and no voice data.
    const auto channels = build(t, {channel("mic", "mic:me"), Input{"system", TrackPolicy::skipped("No words."), {}}});
    EXPECT_EQ(channels.run.engine, std::nullopt);
    EXPECT_EQ(channels.voiceData, std::nullopt);
    EXPECT_EQ(channels.run.tracks[1].policy, TrackPolicy::skipped("No words."));
    // Only the microphone gives a turn; the words of a skipped track are left out.
    EXPECT_EQ(channels.run.turns.size(), 1u);

    // A diarized track without output: offset 0, unlabelled turns, the
    // engine and voice data kept.
    const auto bare = build(t, {diarized("system", std::nullopt)});
    EXPECT_EQ(bare.run.alignment.trackOffsets, (std::map<std::string, double>{{"system", 0.0}}));
    ASSERT_EQ(bare.run.tracks.size(), 1u);
    EXPECT_TRUE(bare.run.tracks[0].segments.empty());
    EXPECT_TRUE(bare.run.tracks[0].clusters.empty());
    // The one turn is "three" on the system track. The microphone's words give none, as that track
    // is not among the inputs.
    EXPECT_EQ(turnSpeakers(bare.run), (std::vector<Label>{std::nullopt}));
    EXPECT_EQ(bare.run.engine, engine());
    ASSERT_TRUE(bare.voiceData.has_value());
    EXPECT_EQ(bare.voiceData->runID, "run-1");
    EXPECT_EQ(bare.voiceData->embeddingModel, (EmbeddingModelID{"voices", "3"}));
}

TEST(SpeakerRunBuilder, ADiarizerRunningLateIsShiftedOntoTheWords) {
    // 60 measured words; the diarizer hears each of them 0.2 s late.
    std::vector<SpokenWord> words;
    DiarizerOutput late;
    // Word k lasts from k to k + 0.3, while its segment and window last from k + 0.2 to k + 0.5.
    // Moving the diarizer by -0.2 makes them coincide.
    for (int k = 1; k <= 60; ++k) {
        words.push_back({"w" + std::to_string(k), static_cast<double>(k)});
        late.segments.push_back({"A", k + 0.2, k + 0.5, std::nullopt});
        late.windows.push_back({"A", k + 0.2, k + 0.5, FloatVector{{1, 0}}});
    }
    const auto result = build(transcript({segment("m", "mic", words)}), {diarized("mic", late)});
    ASSERT_EQ(result.run.alignment.trackOffsets.count("mic"), 1u);
    EXPECT_NEAR(result.run.alignment.trackOffsets.at("mic"), -0.2, 1e-9);
    ASSERT_EQ(result.run.tracks.size(), 1u);
    // The first segment began at 1.2; the run stores the shifted time, not the diarizer's own.
    EXPECT_NEAR(result.run.tracks[0].segments.at(0).start, 1.0, 1e-9);
    ASSERT_EQ(result.run.turns.size(), 1u);
    EXPECT_EQ(result.run.turns[0].speakerID, "mic:A");
    // Full agreement shows that the shift came before the words were assigned: unshifted, a
    // segment covers just 0.1 s of each 0.3 s word.
    EXPECT_NEAR(result.run.turns[0].assignmentScore, 1.0, 1e-6);
    // The windows moved with the segments: the one turn is embedded.
    ASSERT_EQ(result.voiceData->turnEmbeddings.size(), 1u);
    EXPECT_EQ(result.voiceData->turnEmbeddings[0].vector, (FloatVector{{1, 0}}));
}

TEST(SpeakerRunBuilder, ShiftMovesFiniteTimesAndStopsAtZero) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double time;
        double offset;
        double expected;
    };
    // 0.2 - 0.5 would be negative and stops at 0. Infinite times are not moved or clamped, so
    // minus infinity remains and does not turn into 0.
    const std::vector<Case> cases{{1.0, 0.5, 1.5}, {0.2, -0.5, 0.0}, {0.5, -0.5, 0.0}, {inf, -1.0, inf}, {-inf, 2, -inf}};
    for (const auto& c : cases) {
        DiarizerOutput o;
        // Start and end are the same time, so checking a segment's start and a window's end covers
        // both fields and both lists.
        o.segments.push_back({"A", c.time, c.time, 0.7});
        o.windows.push_back({"A", c.time, c.time, FloatVector{{1, 2}}});
        const auto shifted = SpeakerRunBuilder::shift(o, c.offset);
        EXPECT_EQ(shifted.segments[0].start, c.expected) << c.time << " + " << c.offset;
        EXPECT_EQ(shifted.windows[0].end, c.expected) << c.time << " + " << c.offset;
        EXPECT_EQ(shifted.segments[0].quality, 0.7);
    }
    DiarizerOutput nan;
    nan.segments.push_back({"A", std::nan(""), 1.0, std::nullopt});
    // Checked apart from the table because NaN is not equal to itself, so an equality test could
    // never pass.
    EXPECT_TRUE(std::isnan(SpeakerRunBuilder::shift(nan, 2.0).segments[0].start));
}

TEST(SpeakerRunBuilder, SegmentsWithoutATrackJoinTheOnlyTrackNamed) {
    const auto untracked = transcript({segment("u", std::nullopt, {{"one", 1.0}})});
    const auto micAndUntracked = transcript({segment("m", "mic", {{"one", 1.0}}), segment("u", std::nullopt, {{"two", 2.0}})});
    const auto both = transcript({segment("m", "mic", {{"one", 1.0}}), segment("s", "system", {{"two", 2.0}}),
                                  segment("u", std::nullopt, {{"three", 3.0}})});
    const Input skippedMic{"mic", TrackPolicy::skipped("Off."), {}};
    struct Case {
        std::string name;
        Transcript transcript;
        std::vector<Input> inputs;
        std::optional<std::string> owner;
    };
    // An owner is needed only when some segment has no track. If the transcript names one track,
    // that one owns it, even when another input comes first; if it names none, the first input
    // that is not skipped does. Two named tracks leave the choice open, so there is no owner.
    const std::vector<Case> cases{
        {"every segment tracked", transcript({segment("m", "mic", {{"one", 1.0}})}), {channel("mic", "x")}, std::nullopt},
        {"none named: first input not skipped", untracked, {skippedMic, diarized("system", std::nullopt)}, "system"},
        {"the one track named", micAndUntracked, {channel("system", "x"), channel("mic", "y")}, "mic"},
        {"two tracks named", both, {channel("mic", "x"), channel("system", "y")}, std::nullopt},
        {"only skipped inputs", untracked, {skippedMic}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerRunBuilder::untrackedSegmentOwner(c.transcript, c.inputs), c.owner) << c.name;
    }
    const auto run = build(untracked, {skippedMic, diarized("system", std::nullopt)}).run;
    ASSERT_EQ(run.turns.size(), 1u);
    EXPECT_EQ(run.turns[0].track, "system");
    // Three segments give two turns: the one without a track has no owner and is left out.
    EXPECT_EQ(build(both, {channel("mic", "x"), channel("system", "y")}).run.turns.size(), 2u);
}

TEST(SpeakerRunBuilder, SpeakersInOrderOfFirstTurnWithWordlessChannelSpeakersLast) {
    const auto t = transcript({segment("s", "system", {{"hello", 2.0}}), segment("m", "mic", {{"hi", 5.0}})});
    const auto run = build(t, {channel("screen", "screen:x", "Screen"), channel("mic", "mic:me", "Me"),
                               diarized("system", output({{"A", {1.0, 3.0}}}))})
                         .run;
    // The inputs come in the opposite order. "hello" at 2.0 lies in A's segment from 1.0 to 3.0
    // and makes system:A first, "hi" at 5.0 comes second, and the screen has no words but still
    // gets a speaker.
    EXPECT_EQ(speakers(run), (std::vector<std::pair<std::string, std::int64_t>>{
                                 {"system:A", 1}, {"mic:me", 2}, {"screen:x", 3}}));
    EXPECT_EQ(run.speakers[0].provenance, LabelProvenance::diarizer());
    EXPECT_EQ(run.speakers[0].clusterIDs, (std::vector<std::string>{"system:A"}));
    EXPECT_EQ(run.speakers[2].provenance, LabelProvenance::channelAssumption());
    EXPECT_EQ(run.speakers[2].displayName, "Screen");
    // Channel speakers come from the policy and not from a voice, so they own no cluster.
    EXPECT_TRUE(run.speakers[2].clusterIDs.empty());

    // Two channel tracks with one speaker id make one speaker, named first.
    const auto merged = build(t, {channel("mic", "me", "First"), channel("system", "me", "Second")}).run;
    ASSERT_EQ(merged.speakers.size(), 1u);
    // The name follows input order: the system track speaks first, at 2.0, but the microphone is
    // the first input.
    EXPECT_EQ(merged.speakers[0].displayName, "First");
}

TEST(SpeakerRunBuilder, VoiceDataHoldsCentroidsOfClustersOwningTurnsAndTurnEmbeddings) {
    DiarizerOutput o = output({{"A", {0.0, 4.0}}, {"B", {6.0, 7.0}}});
    // Each cluster differs in what it has: A has a centroid and a turn, B a turn but no centroid,
    // C a centroid but no turn. Only A has both, so only its centroid is kept.
    o.centroids = {{"A", FloatVector{{1, 0}}}, {"C", FloatVector{{0, 1}}}};
    o.windows = {{"A", 0.0, 4.0, FloatVector{{2, 0}}}, {"B", 6.0, 7.0, FloatVector{{0, 3}}}};
    const auto t = transcript({segment("m", "mic", {{"a", 0.5}, {"b", 1.5}, {"c", 2.5}, {"d", 6.3}})});
    const auto result = build(t, {diarized("mic", o)});
    ASSERT_TRUE(result.voiceData.has_value());
    EXPECT_EQ(result.voiceData->centroids, (std::map<std::string, FloatVector>{{"mic:A", FloatVector{{1, 0}}}}));
    // T2 holds a single word of 0.3 s in B's segment; it is labelled but gets no embedding,
    // although B has a window there.
    ASSERT_EQ(result.voiceData->turnEmbeddings.size(), 1u);
    EXPECT_EQ(result.voiceData->turnEmbeddings[0].turnID, "T1");
    // The window's vector {2, 0} is scaled to length 1.
    EXPECT_EQ(result.voiceData->turnEmbeddings[0].vector, (FloatVector{{1, 0}}));
    EXPECT_EQ(turnSpeakers(result.run), (std::vector<Label>{"mic:A", "mic:B"}));
}

}  // namespace SpeakerRunBuilderTests
}  // namespace auren
