/*
 * Feeds hand-built speaker projections through VoiceEnrollment and checks each stage: which turns
 * may teach a voice, which audio they stand for, the averaged sample, and the digest that names
 * the inputs. The helpers share defaults, run "R1", speaker "S1" and track "mic", so a bare turn
 * of two seconds or more is usable and a case changes just what it is about. Candidate choice
 * comes first in the chain: the audio inputs and the digest text expected here list the turns that
 * pass it, while the sample also needs embeddings matched by turn id.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Edits/FingerprintSHA256.hpp"
#include "AurenSpeakers/Voices/VectorMath.hpp"
#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"

namespace auren {
namespace VoiceEnrollmentTests {

ProjectedTurn turn(std::string id, double start, double end, std::optional<std::string> speaker = "S1",
                   std::string track = "mic", std::vector<WordSpan> spans = {}) {
    return ProjectedTurn{.id = std::move(id),
                         .track = std::move(track),
                         .start = start,
                         .end = end,
                         .speakerID = std::move(speaker),
                         .clusterID = "mic:A",
                         .spans = std::move(spans),
                         .assignmentScore = 1.0};
}

SpeakerProjection projection(std::vector<ProjectedTurn> turns, std::string runID = "R1") {
    SpeakerProjection p;
    p.runID = std::move(runID);
    p.turns = std::move(turns);
    return p;
}

// The id must equal the projection's runID, here "R1" by default in both helpers, or sample()
// returns nothing.
DiarizationRun run(std::string id = "R1") {
    DiarizationRun r;
    r.id = std::move(id);
    return r;
}

TurnEmbedding embedding(std::string turnID, std::vector<float> values, double speechSeconds = 0) {
    return TurnEmbedding{std::move(turnID), speechSeconds, FloatVector{std::move(values)}};
}

std::vector<std::string> ids(const std::vector<ProjectedTurn>& turns) {
    std::vector<std::string> out;
    for (const auto& t : turns) out.push_back(t.id);
    return out;
}

// The size check has to be an ASSERT: it leaves this helper before the loop could index past a
// shorter vector. It does not end the calling test, which goes on with its next check.
void expectVector(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << name << " [" << i << "]";
}

TEST(VoiceEnrollmentCandidates, TurnsFitToLearnFrom) {
    struct Case {
        std::string name;
        std::function<void(ProjectedTurn&)> change;
        bool candidate;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each change starts from a turn of exactly 2.0 s, the shortest length accepted. The limit has
    // no tolerance: two nanoseconds less is already refused. Uncertainty alone does not disqualify
    // a turn, but it does not rescue an excluded one either. The ends that are NaN or infinite
    // have to be refused explicitly, since an infinite length would pass a plain minimum test.
    const std::vector<Case> cases{
        {"clean 2.0 s", [](ProjectedTurn&) {}, true},
        {"1.999999998 s", [](ProjectedTurn& t) { t.end = t.start + 1.999999998; }, false},
        {"uncertain alone", [](ProjectedTurn& t) { t.uncertain = true; }, true},
        {"excluded", [](ProjectedTurn& t) { t.excludedFromEnrollment = true; }, false},
        {"excluded and uncertain", [](ProjectedTurn& t) { t.excludedFromEnrollment = t.uncertain = true; }, false},
        {"reassigned", [](ProjectedTurn& t) { t.reassigned = true; }, false},
        {"split", [](ProjectedTurn& t) { t.modified = true; }, false},
        {"cut by echo", [](ProjectedTurn& t) { t.cutByEcho = true; }, false},
        {"overlap", [](ProjectedTurn& t) { t.overlap = true; }, false},
        {"no speaker", [](ProjectedTurn& t) { t.speakerID.reset(); }, false},
        {"another speaker", [](ProjectedTurn& t) { t.speakerID = "S9"; }, false},
        {"end not a number", [nan](ProjectedTurn& t) { t.end = nan; }, false},
        {"infinite end", [](ProjectedTurn& t) { t.end = std::numeric_limits<double>::infinity(); }, false},
    };
    for (const auto& c : cases) {
        ProjectedTurn t = turn("T1", 10, 12);
        c.change(t);
        // Two speakers are asked for, so "S9" is refused for being absent from the list, not
        // merely for differing from the first entry.
        EXPECT_EQ(VoiceEnrollment::candidateTurns({"S1", "S2"}, projection({t})).size(), c.candidate ? 1u : 0u)
            << c.name;
    }
    EXPECT_TRUE(VoiceEnrollment::candidateTurns({}, projection({turn("T1", 10, 12)})).empty());
}

TEST(VoiceEnrollmentCandidates, SpeakerListOrderAndRepeatsChangeNothing) {
    // Two of the four turns qualify: T2 lasts 1 s and is too short, and T4 belongs to S3, who is
    // not asked for.
    const auto p = projection({turn("T3", 30, 33, "S2", "system"), turn("T1", 10, 12.5, "S1"),
                               turn("T2", 20, 21, "S1"), turn("T4", 40, 44, "S3")});
    const std::vector<std::string> plain{"S1", "S2"};
    const std::vector<std::string> shuffled{"S2", "S1", "S2", "S1"};
    // Candidates keep the projection's order, so T3 stays ahead of the earlier T1.
    EXPECT_EQ(ids(VoiceEnrollment::candidateTurns(plain, p)), (std::vector<std::string>{"T3", "T1"}));
    EXPECT_EQ(VoiceEnrollment::candidateTurns(shuffled, p), VoiceEnrollment::candidateTurns(plain, p));
    EXPECT_EQ(VoiceEnrollment::AudioInputs::of(shuffled, p), VoiceEnrollment::AudioInputs::of(plain, p));
    EXPECT_EQ(VoiceEnrollment::inputDigest(shuffled, p), VoiceEnrollment::inputDigest(plain, p));
    const auto inputs = VoiceEnrollment::AudioInputs::of(plain, p);
    EXPECT_EQ(inputs.speakers, plain);
    // Unlike the candidate list, the audio inputs are sorted by track first, which puts T1 on
    // "mic" before T3 on "system".
    EXPECT_EQ(inputs.turns, (std::vector<VoiceEnrollment::AudioInputs::Turn>{{"mic", 10, 12.5}, {"system", 30, 33}}));
}

TEST(VoiceEnrollmentSample, ChoosesOneConditionAndWeighsTurnsByTheirLength) {
    // Embeddings carry speech seconds that must not be read: the weight is the projection's length.
    const auto p = projection({turn("m1", 0, 2), turn("m2", 10, 16), turn("s1", 20, 28, "S1", "system"),
                               turn("other", 30, 40, "S2")});
    // Reading the weights from here, 100 and 1, would pull the room mean to almost [1, 0]. The
    // vector of "other" points the opposite way, so letting in S2's turn would show as well.
    const std::vector<TurnEmbedding> embeddings{embedding("m1", {1, 0}, 100), embedding("m2", {1, 1}, 1),
                                                embedding("s1", {1, 1}), embedding("other", {-1, 0})};
    // Room and call tie at 8 s each, m1 and m2 against s1, and room wins the tie. The mean is [1,
    // 0.75], whose length is 1.25, so scaling it to unit length gives [0.8, 0.6]. With a minimum
    // of 5 s the sample is not weak.
    const auto sample = VoiceEnrollment::sample({"S1"}, p, run(), embeddings, 5);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->condition, RecordingCondition::room);  // 8 s of room against 8 s of call
    EXPECT_DOUBLE_EQ(sample->speechSeconds, 8);
    expectVector(sample->vector.values, {0.8f, 0.6f}, "room mean");  // (2 · [1, 0] + 6 · [1, 1]) / 8
    EXPECT_FALSE(sample->weak);
    EXPECT_EQ(sample->droppedOutlierTurns, 0);

    // The list still holds embeddings for m1, m2 and "other", which have no turn in this
    // projection and so have no effect.
    const auto callOnly = VoiceEnrollment::sample({"S1"}, projection({turn("s1", 20, 28, "S1", "system")}), run(),
                                                  embeddings, 5);
    ASSERT_TRUE(callOnly);
    EXPECT_EQ(callOnly->condition, RecordingCondition::call);

    // Half a second more of call breaks the tie: 8.5 s against 2 s. The room turn is then left out
    // of the mean altogether, so the result is the direction of s1 alone.
    const auto moreCall = VoiceEnrollment::sample(
        {"S1"}, projection({turn("m1", 0, 2), turn("s1", 20, 28.5, "S1", "system")}), run(), embeddings, 5);
    ASSERT_TRUE(moreCall);
    EXPECT_EQ(moreCall->condition, RecordingCondition::call);
    expectVector(moreCall->vector.values, VectorMath::normalized({1, 1}), "call mean");
}

TEST(VoiceEnrollmentSample, NoSampleWithoutUsableInput) {
    // This 4 s turn is a valid candidate, so each case below fails because of its run or its
    // embedding.
    const auto p = projection({turn("T1", 0, 4)});
    struct Case {
        std::string name;
        DiarizationRun run;
        std::vector<TurnEmbedding> embeddings;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases{
        {"another run", run("R2"), {embedding("T1", {1, 0})}},
        {"no embedding", run(), {}},
        {"embedding of another turn", run(), {embedding("T9", {1, 0})}},
        {"empty embedding", run(), {embedding("T1", {})}},
        {"not finite", run(), {embedding("T1", {1, nan})}},
        {"zero vector", run(), {embedding("T1", {0, 0})}},
    };
    for (const auto& c : cases) {
        // The turn is far below the minimum of 20 s, but that alone would give a weak sample, not
        // a missing one.
        EXPECT_FALSE(VoiceEnrollment::sample({"S1"}, p, c.run, c.embeddings, 20)) << c.name;
    }
}

TEST(VoiceEnrollmentSample, FirstUsableEmbeddingOfATurnWins) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The empty and the NaN embedding are skipped and [0, 3] is taken, scaled to [0, 1]. Averaging
    // in the later [1, 0], or letting it replace the earlier one, would change the first
    // component.
    const auto sample = VoiceEnrollment::sample(
        {"S1"}, projection({turn("T1", 0, 4)}), run(),
        {embedding("T1", {}), embedding("T1", {nan, 1}), embedding("T1", {0, 3}), embedding("T1", {1, 0})}, 1);
    ASSERT_TRUE(sample);
    expectVector(sample->vector.values, {0, 1}, "first usable");
}

TEST(VoiceEnrollmentSample, WeakBelowTheMinimum) {
    struct Case {
        double end;
        bool weak;
    };
    // The turn starts at 0, so its end is also its length. Exactly the minimum is enough; a weak
    // sample is still returned, with its true seconds, and it is left to the caller to decide what
    // to do with it.
    for (const Case c : {Case{19.9, true}, Case{20, false}, Case{25, false}}) {
        const auto sample =
            VoiceEnrollment::sample({"S1"}, projection({turn("T1", 0, c.end)}), run(), {embedding("T1", {1, 0})}, 20);
        ASSERT_TRUE(sample) << c.end;
        EXPECT_EQ(sample->weak, c.weak) << c.end;
        EXPECT_DOUBLE_EQ(sample->speechSeconds, c.end);
    }
}

TEST(VoiceEnrollmentSample, OutliersAreDroppedOnce) {
    // Five orthogonal voices: each is farther than 0.5 from their mean, so none is left.
    std::vector<ProjectedTurn> turns;
    std::vector<TurnEmbedding> embeddings;
    // Equal lengths give equal weights, so the mean has 0.2 in each component. Its cosine with any
    // one of the vectors is 1/√5, about 0.447, which is a cosine distance of about 0.553.
    for (int i = 0; i < 5; ++i) {
        const std::string id = "T" + std::to_string(i);
        turns.push_back(turn(id, 10.0 * i, 10.0 * i + 3));
        std::vector<float> v(5, 0);
        v[static_cast<std::size_t>(i)] = 1;
        embeddings.push_back(embedding(id, v));
    }
    // When the outlier step leaves no turn there is no sample at all, rather than one with an
    // empty or zero vector.
    EXPECT_FALSE(VoiceEnrollment::sample({"S1"}, projection(turns), run(), embeddings, 1));

    // Three alike and one opposite: the opposite one is dropped and the mean made of the rest.
    const auto p = projection({turn("A", 0, 3), turn("B", 10, 13), turn("C", 20, 24), turn("D", 30, 33)});
    const auto sample = VoiceEnrollment::sample(
        {"S1"}, p, run(),
        {embedding("A", {1, 0.1f}), embedding("B", {1, -0.1f}), embedding("C", {1, 0}), embedding("D", {-1, 0.2f})}, 1);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->droppedOutlierTurns, 1);
    // The dropped turn's 3 s leave the total too: 3 + 3 + 4 = 10.
    EXPECT_DOUBLE_EQ(sample->speechSeconds, 10);
    // The expected value uses the projection's lengths as weights. The second components cancel, 3
    // · 0.1 against 3 · -0.1, so the result is [1, 0]; keeping D would leave its 0.2 in the mean.
    const auto expected = VectorMath::normalized(*VectorMath::weightedMean({{{1, 0.1f}, 3}, {{1, -0.1f}, 3}, {{1, 0}, 4}}));
    expectVector(sample->vector.values, expected, "mean of the kept turns");
}

TEST(VoiceEnrollmentDigest, HashedTextOfSpeakersAndCandidateTurns) {
    const auto oneTurn = projection({turn("T1", 10.0, 12.5)});
    // Strings carry their length in front, as in "2:R1", so an id containing a separator such as
    // "|" or ";" cannot be confused with the next field. Whole seconds are written with ".0".
    const std::string text = "run=2:R1|speakers=2:S1|turn=2:T1;3:mic;10.0-12.5;[]";
    EXPECT_EQ(VoiceEnrollment::inputDigestText({"S1"}, oneTurn), text);
    // A fixed digest notices a change in the text or in the hashing, whereas the loop below
    // recomputes its expected value from the text.
    EXPECT_EQ(VoiceEnrollment::inputDigest({"S1"}, oneTurn),
              "venroll1:d531935a5455479ab098f2796430005697ecbfba26ed279e6441913a8516f9d8");

    struct Case {
        std::string name;
        std::vector<std::string> speakers;
        SpeakerProjection projection;
        std::string text;
    };
    // A turn that is no candidate leaves no trace in the text, and an empty speaker list still
    // writes its field. Speakers and turns are sorted as strings, so "T10" comes before "T2"
    // although the projection lists T2 first. Lengths count code points: "tür" is 3, though it
    // takes 4 bytes in UTF-8. Span bounds are written as given, even a negative one.
    const std::vector<Case> cases{
        {"no candidates", {"S1"}, projection({turn("T1", 10, 11)}), "run=2:R1|speakers=2:S1"},
        {"no speakers", {}, projection({turn("T1", 10, 12.5)}), "run=2:R1|speakers="},
        {"turns by id, spans, zero and tiny times",
         {"S2", "S1"},
         projection({turn("T2", 0, 5e-05 + 2, "S2", "system", {{"seg1", 0, 3}, {"é", -1, 2}}), turn("T10", 0.0, 3)}),
         "run=2:R1|speakers=2:S1,2:S2|turn=3:T10;3:mic;0.0-3.0;[]"
         "|turn=2:T2;6:system;0.0-2.00005;[4:seg1@0..3,1:é@-1..2]"},
        {"code points counted, not bytes", {"Zoë"}, projection({turn("tür", 1e-05, 4, "Zoë")}, "Läuf"),
         "run=4:Läuf|speakers=3:Zoë|turn=3:tür;3:mic;1e-05-4.0;[]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VoiceEnrollment::inputDigestText(c.speakers, c.projection), c.text) << c.name;
        EXPECT_EQ(VoiceEnrollment::inputDigest(c.speakers, c.projection),
                  "venroll1:" + FingerprintSHA256::hexDigest(c.text))
            << c.name;
    }
    EXPECT_EQ(VoiceEnrollment::inputDigest({"S1"}, projection({})),
              "venroll1:429325151cbc82ec684cc6d930218067f996c353234271ef6c03088a1f356539");
}

TEST(VoiceEnrollmentAudioInputs, SameWithinAMicrosecond) {
    using Inputs = VoiceEnrollment::AudioInputs;
    // The constructor sorts speakers and turns, so a case may list them in another order and still
    // compare as the same.
    const Inputs base({"S1", "S2"}, {{"mic", 10, 12.5}, {"system", 30, 33}});
    struct Case {
        std::string name;
        Inputs other;
        bool same;
    };
    // Times may differ by a small tolerance: 0.5 µs on several bounds at once still counts as the
    // same, 2 µs on a single bound does not. Tracks and speakers have to match exactly.
    const std::vector<Case> cases{
        {"equal", base, true},
        {"half a microsecond", Inputs({"S2", "S1"}, {{"system", 30 + 5e-7, 33 - 5e-7}, {"mic", 10 - 5e-7, 12.5}}),
         true},
        {"two microseconds", Inputs({"S1", "S2"}, {{"mic", 10, 12.5 + 2e-6}, {"system", 30, 33}}), false},
        {"another track", Inputs({"S1", "S2"}, {{"mic", 10, 12.5}, {"mic2", 30, 33}}), false},
        {"another speaker list", Inputs({"S1"}, {{"mic", 10, 12.5}, {"system", 30, 33}}), false},
        {"one more turn", Inputs({"S1", "S2"}, {{"mic", 10, 12.5}, {"system", 30, 33}, {"system", 40, 43}}), false},
        {"one turn less", Inputs({"S1", "S2"}, {{"mic", 10, 12.5}}), false},
    };
    for (const auto& c : cases) {
        // Compared both ways round, because a check that walked just one side's turns could miss
        // an extra turn on the other.
        EXPECT_EQ(base.same(c.other), c.same) << c.name;
        EXPECT_EQ(c.other.same(base), c.same) << c.name;
    }
    // Equal turns keep their given order; the sort is by track, start, end.
    const Inputs sorted({"b", "a", "b"}, {{"mic", 5, 9}, {"mic", 5, 7}, {"a", 50, 60}});
    EXPECT_EQ(sorted.speakers, (std::vector<std::string>{"a", "b"}));
    // Track outranks time, so "a" at 50 s precedes "mic" at 5 s. The two mic turns share a start
    // and are ordered by their end, 7 before 9.
    EXPECT_EQ(sorted.turns, (std::vector<Inputs::Turn>{{"a", 50, 60}, {"mic", 5, 7}, {"mic", 5, 9}}));
}

}  // namespace VoiceEnrollmentTests
}  // namespace auren
