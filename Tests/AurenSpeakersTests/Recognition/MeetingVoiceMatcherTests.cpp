/*
 * Checks how the voices of speakers linked to a profile lead to suggestions for unnamed speakers
 * and to hints for single turns. Apart from two tests of the matcher's yes-or-no predicates, each
 * test fills a Meeting through speaker() and say(), runs match() and reads the suggestions and
 * turn hints back. The vectors are chosen so that distance, one minus the cosine, can be worked
 * out by hand: {1, 0} and {0, 1} are 1 apart. Turn ids and times follow the order of the say()
 * calls, so reordering those calls changes which id a test has to look up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurenSpeakers/Recognition/MeetingVoiceMatcher.hpp"
#include "AurenSpeakers/Voices/VectorMath.hpp"

namespace auren {
namespace MeetingVoiceMatcherTests {

using Vector = std::vector<float>;

// A unit vector about `distance` from {1, 0}, on the side `side` of it.
Vector at(double distance, double side = 1) {
    // The distance is one minus the cosine, so the first coordinate is the cosine itself: at(0.2)
    // is {0.8, 0.6} and at(0.2, -1) is {0.8, -0.6}. Distances outside 0 to 2 would put a negative
    // number under the root.
    const double c = 1 - distance;
    return {static_cast<float>(c), static_cast<float>(side * std::sqrt(1 - c * c))};
}

// A unit vector at `angle` degrees from {1, 0}; its distance from {1, 0} is one minus the cosine,
// about 0.234 for 40 degrees.
Vector degrees(double angle) {
    const double r = angle * std::numbers::pi / 180;
    return {static_cast<float>(std::cos(r)), static_cast<float>(std::sin(r))};
}

ProjectedTurn turn(std::string id, std::optional<std::string> speakerID, double start, double end,
                   std::string track = "mic") {
    // Designated initializers must follow the order in which ProjectedTurn declares its members,
    // so reordering them here does not compile.
    return ProjectedTurn{.id = std::move(id),
                         .track = std::move(track),
                         .start = start,
                         .end = end,
                         .speakerID = std::move(speakerID)};
}

// A meeting's speakers and turns with one embedding per turn.
struct Meeting {
    SpeakerProjection projection;
    std::map<std::string, TurnEmbedding> embeddings;
    // End of the last turn said. Turns of all speakers and tracks share it, so no two turns from
    // say() overlap in time.
    double clock = 0;

    // A speaker, linked to `profile` when given and then named after it.
    ProjectedSpeaker& speaker(const std::string& id, std::optional<std::string> profile = std::nullopt) {
        // The name is derived from the profile id so that a test can tell which person a
        // profileName came from: profile "P1" gives "Name of P1".
        const std::string name = profile ? "Name of " + *profile : id;
        projection.speakers.push_back(ProjectedSpeaker({
            .id = id,
            .ordinal = static_cast<std::int64_t>(projection.speakers.size() + 1),
            .name = name,
            .label = name,
            .profileID = profile,
            .provenance = LabelProvenance::diarizer()}));
        // The reference points into the vector and dies when a later speaker() call makes it grow.
        // Use it before adding another speaker, or index projection.speakers afterwards.
        return projection.speakers.back();
    }

    // A turn of `seconds` after the previous one, with `vector` as its embedding.
    std::string say(const std::string& speakerID, Vector vector, double seconds = 5, std::string track = "mic") {
        // Ids count from T1 across all speakers. They key the embeddings map, so they stay unique
        // only while turns are appended and none is removed.
        const std::string id = "T" + std::to_string(projection.turns.size() + 1);
        projection.turns.push_back(turn(id, speakerID, clock, clock + seconds, std::move(track)));
        clock += seconds;
        embeddings[id] = TurnEmbedding{id, seconds, FloatVector{std::move(vector)}};
        return id;
    }

    // Leaving out `people` puts no restriction on who may be matched. An empty set is different:
    // it allows nobody.
    MeetingVoiceMatches match(const MeetingVoiceThresholds& thresholds = MeetingVoiceThresholds::defaults(),
                              const std::optional<std::set<std::string>>& people = std::nullopt) const {
        return MeetingVoiceMatcher::match(projection, embeddings, thresholds, people);
    }
};

// Flattens suggestions to "speaker>profile" strings in the order the matcher returned them, so one
// comparison checks count, order and pairing.
std::vector<std::string> suggestedPeople(const MeetingVoiceMatches& matches) {
    std::vector<std::string> people;
    for (const auto& suggestion : matches.suggestions) {
        people.push_back(suggestion.speakerID + ">" + suggestion.profileID);
    }
    return people;
}

TEST(MeetingVoiceMatcher, UsableTurnsAreLongSingleSpeakerTurnsLeftAsTheDiarizerMadeThem) {
    struct Case {
        std::string name;
        ProjectedTurn turn;
        bool usable;
    };
    // Starts from a 5 s turn with a speaker, which is usable as it stands, so the one flag that is
    // set decides the result. The setters capture nothing, which lets them convert to plain
    // function pointers.
    const auto flagged = [](void (*set)(ProjectedTurn&)) {
        ProjectedTurn t = turn("t", "S1", 10, 15);
        set(t);
        return t;
    };
    // The 2 s minimum is inclusive. An infinite end needs a check of its own, because an infinite
    // duration would pass any minimum length.
    const std::vector<Case> cases{
        {"exactly 2.0 s", turn("t", "S1", 10, 12), true},
        {"1.9999 s", turn("t", "S1", 10, 11.9999), false},
        {"no speaker", turn("t", std::nullopt, 10, 15), false},
        {"overlap", flagged([](ProjectedTurn& t) { t.overlap = true; }), false},
        {"modified by a split", flagged([](ProjectedTurn& t) { t.modified = true; }), false},
        {"cut by echo", flagged([](ProjectedTurn& t) { t.cutByEcho = true; }), false},
        {"excluded from enrolment", flagged([](ProjectedTurn& t) { t.excludedFromEnrollment = true; }), false},
        {"reassigned is still usable", flagged([](ProjectedTurn& t) { t.reassigned = true; }), true},
        {"start not a number", turn("t", "S1", std::nan(""), 15), false},
        {"infinite end", turn("t", "S1", 10, std::numeric_limits<double>::infinity()), false},
    };
    for (const auto& c : cases) EXPECT_EQ(MeetingVoiceMatcher::usable(c.turn), c.usable) << c.name;
}

TEST(MeetingVoiceMatcher, CandidatesHaveNoPersonNameOrChannel) {
    struct Case {
        std::string name;
        void (*change)(ProjectedSpeaker&);
        bool candidate;
    };
    // Each change is applied alone to an unlinked diarizer speaker, which is a candidate. Having
    // rejected somebody does not disqualify a speaker, since other people may still be suggested.
    const std::vector<Case> cases{
        {"plain diarizer speaker", [](ProjectedSpeaker&) {}, true},
        {"linked", [](ProjectedSpeaker& s) { s.profileID = "P"; }, false},
        {"effective person only", [](ProjectedSpeaker& s) { s.effectiveProfileID = "P"; }, false},
        {"named by the user", [](ProjectedSpeaker& s) { s.explicitName = "Ann"; }, false},
        {"automatic", [](ProjectedSpeaker& s) { s.isAutomatic = true; }, false},
        {"channel", [](ProjectedSpeaker& s) { s.provenance = LabelProvenance::channelAssumption(); }, false},
        {"rejections alone", [](ProjectedSpeaker& s) { s.rejectedProfileIDs = {"P"}; }, true},
    };
    for (const auto& c : cases) {
        Meeting meeting;
        ProjectedSpeaker& s = meeting.speaker("S1");
        c.change(s);
        EXPECT_EQ(MeetingVoiceMatcher::isCandidate(s), c.candidate) << c.name;
    }
}

TEST(MeetingVoiceMatcher, EmbeddingsThatCannotStandForATurnAreLeftOut) {
    struct Case {
        std::string name;
        // The optional keeps two cases apart: an empty vector is stored as an embedding with no
        // elements, while an absent one leaves the turn in the projection with no map entry at
        // all.
        std::vector<std::optional<Vector>> candidateTurns;  // absent: no embedding stored
        bool suggested;
    };
    const float nan = std::nanf("");
    // L's turn has three elements, so a two-element vector cannot be compared with it. In the last
    // case C's two-element turn is passed over and its three-element turn still earns the
    // suggestion, so one bad embedding must not spoil the whole speaker.
    const std::vector<Case> cases{
        {"usable", {Vector{1, 0, 0}}, true},
        {"one element not a number", {Vector{1, nan, 0}}, false},
        {"infinite element", {Vector{std::numeric_limits<float>::infinity(), 0, 0}}, false},
        {"empty", {Vector{}}, false},
        {"no embedding", {std::nullopt}, false},
        {"another length", {Vector{1, 0}}, false},
        {"another length does not change the length", {Vector{1, 0}, Vector{1, 0, 0}}, true},
    };
    for (const auto& c : cases) {
        Meeting meeting;
        meeting.speaker("L", "P");
        meeting.speaker("C");
        meeting.say("L", {1, 0, 0});
        for (const auto& vector : c.candidateTurns) {
            const std::string id = meeting.say("C", vector.value_or(Vector{}));
            // say() stores an embedding for every turn, so the absent case has to take it out
            // again afterwards.
            if (!vector) meeting.embeddings.erase(id);
        }
        EXPECT_EQ(meeting.match().suggestions.size(), c.suggested ? 1u : 0u) << c.name;
    }
}

TEST(MeetingVoiceMatcher, NothingWithoutEmbeddingsOrPeople) {
    Meeting meeting;
    meeting.speaker("L", "P");
    meeting.speaker("C");
    meeting.say("L", {1, 0});
    meeting.say("L", {1, 0});
    meeting.say("C", {1, 0});
    meeting.say("C", {1, 0.1f});
    // The plain match comes first to show that this meeting does yield a suggestion. Without it,
    // the empty results below could come from a badly built meeting.
    EXPECT_EQ(suggestedPeople(meeting.match()), std::vector<std::string>{"C>P"});
    EXPECT_EQ(suggestedPeople(meeting.match({}, std::set<std::string>{"P"})), std::vector<std::string>{"C>P"});
    EXPECT_EQ(meeting.match({}, std::set<std::string>{}), MeetingVoiceMatches::empty());
    EXPECT_EQ(meeting.match({}, std::set<std::string>{"Q"}), MeetingVoiceMatches::empty());
    // Works on a copy, keeping the speakers and turns, so that missing embeddings are the sole
    // reason for the empty result.
    Meeting silent = meeting;
    silent.embeddings.clear();
    EXPECT_EQ(silent.match(), MeetingVoiceMatches::empty());
}

TEST(MeetingVoiceMatcher, SuggestionNeedsDistanceAndALeadOverTheNextPerson) {
    struct Case {
        std::string name;
        double nearest;
        std::optional<double> next;
        bool suggested;
    };
    // The first two cases have leads of 0.04 and 0.06, on either side of the 0.05 in the default
    // thresholds. The last two, 0.30 and 0.36, lie on either side of the default suggestion limit
    // of 0.35.
    const std::vector<Case> cases{
        {"0.20 and 0.24: too close a race", 0.20, 0.24, false},
        {"0.20 and 0.26", 0.20, 0.26, true},
        {"a single person: no runner-up", 0.30, std::nullopt, true},
        {"beyond the limit", 0.36, std::nullopt, false},
    };
    for (const auto& c : cases) {
        Meeting meeting;
        meeting.speaker("L1", "P1");
        meeting.speaker("C");
        meeting.say("L1", at(c.nearest));
        if (c.next) {
            meeting.speaker("L2", "P2");
            // The runner-up sits on the other side of {1, 0}. Its distance from C is the same as
            // it would be on the first side, but the two linked voices are then far from each
            // other.
            meeting.say("L2", at(*c.next, -1));
        }
        meeting.say("C", {1, 0});
        const auto matches = meeting.match();
        // A fatal assertion, because the code below indexes the first suggestion and must not run
        // on an empty list. It also ends the loop, so later cases do not run after a failure.
        ASSERT_EQ(matches.suggestions.size(), c.suggested ? 1u : 0u) << c.name;
        if (!c.suggested) continue;
        const auto& suggestion = matches.suggestions[0];
        EXPECT_EQ(suggestion.profileID, "P1") << c.name;
        EXPECT_EQ(suggestion.profileName, "Name of P1") << c.name;
        EXPECT_EQ(suggestion.anchorSpeakerID, "L1") << c.name;
        // A tolerance is needed because at() rounds its coordinates to float.
        EXPECT_NEAR(suggestion.distance, c.nearest, 1e-6) << c.name;
        EXPECT_EQ(matches.suggestion("C"), suggestion) << c.name;
        // The tier is the same for both accepted cases, at 0.20 and at 0.30: a nearer voice does
        // not raise it.
        EXPECT_EQ(suggestion.match().tier, RecognitionTier::possible) << c.name;
    }
}

TEST(MeetingVoiceMatcher, MergeableNeedsACloseVoiceAndEnoughSpeechOnBothSides) {
    // The side with less speech speaks {1, 0}, whose unit mean is exact, so
    // every case measures the same distance.
    const auto build = [](double candidateSeconds, double personSeconds) {
        // With 9.9 s against 10.0 s the candidate takes {1, 0}; with the lengths swapped the
        // person does. The off-axis vector is therefore spoken for 10.0 s in every case, and the
        // 9.9 s always falls on the exact one.
        const bool candidateOnAxis = candidateSeconds <= personSeconds;
        Meeting meeting;
        meeting.speaker("L", "P");
        meeting.speaker("C");
        meeting.say("L", candidateOnAxis ? at(0.1) : Vector{1, 0}, personSeconds);
        meeting.say("C", candidateOnAxis ? Vector{1, 0} : at(0.1), candidateSeconds);
        return meeting;
    };
    // The limit is inclusive: take the distance the matcher measures as the limit itself.
    const double distance = build(10, 10).match().suggestions.at(0).distance;
    EXPECT_NEAR(distance, 0.1, 1e-6);
    // The next smaller double. With it as the limit, the measured distance is too large by the
    // least possible amount, which pins the comparison down to "less than or equal".
    const double below = std::nextafter(distance, -1.0);
    struct Case {
        std::string name;
        double candidateSeconds;
        double personSeconds;
        double mergeMax;
        bool mergeable;
    };
    const std::vector<Case> cases{
        {"10.0 s each at the limit", 10.0, 10.0, distance, true},
        {"candidate 9.9 s", 9.9, 10.0, distance, false},
        {"person 9.9 s", 10.0, 9.9, distance, false},
        {"just beyond the limit", 10.0, 10.0, below, false},
    };
    for (const auto& c : cases) {
        MeetingVoiceThresholds thresholds;
        thresholds.mergeMaxDistance = c.mergeMax;
        const auto matches = build(c.candidateSeconds, c.personSeconds).match(thresholds);
        // Too little speech or too large a distance clears only the mergeable flag; the suggestion
        // itself is still made in all four cases.
        ASSERT_EQ(matches.suggestions.size(), 1u) << c.name;
        EXPECT_EQ(matches.suggestions[0].distance, distance) << c.name;
        EXPECT_EQ(matches.suggestions[0].mergeable, c.mergeable) << c.name;
    }
}

// L2's two {0, 1} turns lie about 0.11 from the mean of all three and stay in its voice. Both
// speakers are linked, so there is nobody to suggest a person for and only the hint remains.
TEST(MeetingVoiceMatcher, OutlierTurnIsHintedAgainstTheWholeVoice) {
    Meeting meeting;
    meeting.speaker("L1", "P1");
    meeting.speaker("L2", "P2");
    meeting.say("L1", {1, 0});
    meeting.say("L1", {1, 0});
    meeting.say("L2", {0, 1});
    meeting.say("L2", {0, 1});
    const std::string stray = meeting.say("L2", {1, 0});
    const auto matches = meeting.match();
    EXPECT_TRUE(matches.suggestions.empty());
    ASSERT_EQ(matches.turnHints.size(), 1u);
    // The stray turn lies 0.55 from L2's first mean, so L2's voice is its other two turns.
    EXPECT_EQ(matches.turnHints.at(stray), (MeetingTurnHint{stray, "L1", "P1", "Name of P1", 0.0, 1.0}));
}

// Covers a turn that is not dropped as an outlier. X's two turns each lie about 0.29 from their
// common mean, so both stay in the voice, and the turn under test must be left out before its own
// distance is measured. A single turn leaves nothing to measure against.
TEST(MeetingVoiceMatcher, KeptTurnIsHintedAgainstTheRestOfItsVoice) {
    struct Case {
        std::string name;
        std::vector<Vector> ownTurns;  // of X, linked to P2; the first sounds like P1
        bool hinted;
    };
    const std::vector<Case> cases{
        {"a one-turn voice gives no hint", {{1, 0}}, false},
        {"with a second turn the rest of the voice is the reference", {{1, 0}, {0, 1}}, true},
    };
    for (const auto& c : cases) {
        Meeting meeting;
        meeting.speaker("L1", "P1");
        meeting.speaker("X", "P2");
        meeting.say("L1", {1, 0});
        meeting.say("L1", {1, 0});
        std::vector<std::string> ids;
        for (const auto& vector : c.ownTurns) ids.push_back(meeting.say("X", vector));
        const auto matches = meeting.match();
        ASSERT_EQ(matches.turnHints.size(), c.hinted ? 1u : 0u) << c.name;
        if (!c.hinted) continue;
        const auto& hint = matches.turnHints.at(ids[0]);
        EXPECT_EQ(hint.speakerID, "L1") << c.name;
        // Against the whole voice {1, 1} this would be about 0.29; without the turn it is 1.
        EXPECT_NEAR(hint.ownDistance, 1.0, 1e-6) << c.name;
    }
}

TEST(MeetingVoiceMatcher, HintNeverNamesTheSpeakersOwnRejectedOrSuggestedPerson) {
    // X speaks three turns at 40 degrees from P1's voice and one turn right on it.
    struct Case {
        std::string name;
        void (*change)(Meeting&);
        double suggestMax;
        bool hinted;
    };
    // X's four turns together lie about 0.14 from P1. A suggestion limit of 0.1 therefore keeps P1
    // from being suggested, and 0.35 lets the suggestion through, which then takes the place of
    // the hint.
    const std::vector<Case> cases{
        {"no suggestion, nothing excluded", [](Meeting&) {}, 0.1, true},
        {"X rejected P1", [](Meeting& m) { m.projection.speakers[1].rejectedProfileIDs = {"P1"}; }, 0.1, false},
        {"X linked to P1", [](Meeting& m) { m.projection.speakers[1].profileID = "P1"; }, 0.1, false},
        {"P1 suggested for X", [](Meeting&) {}, 0.35, false},
        {"another person sounds the same",
         [](Meeting& m) {
             m.speaker("L2", "P2");
             m.say("L2", {1, 0});
             m.say("L2", {1, 0});
         },
         0.1, false},
    };
    for (const auto& c : cases) {
        Meeting meeting;
        meeting.speaker("L1", "P1");
        meeting.speaker("X");
        meeting.say("L1", {1, 0});
        meeting.say("L1", {1, 0});
        // These turns are about 0.23 from P1 but only about 0.03 from the rest of X's voice, so
        // they get no hint. The turn on P1 is about 0.23 from the other three and 0 from P1.
        for (int i = 0; i < 3; ++i) meeting.say("X", degrees(40));
        const std::string onP1 = meeting.say("X", {1, 0});
        c.change(meeting);
        MeetingVoiceThresholds thresholds;
        thresholds.suggestMaxDistance = c.suggestMax;
        const auto matches = meeting.match(thresholds);
        EXPECT_EQ(matches.turnHints.contains(onP1), c.hinted) << c.name;
        EXPECT_EQ(matches.turnHints.size(), c.hinted ? 1u : 0u) << c.name;
        if (c.hinted) {
            EXPECT_EQ(matches.turnHints.at(onP1).speakerID, "L1") << c.name;
        }
    }
}

TEST(MeetingVoiceMatcher, TiesGoToTheFirstProfileTrackAndAnchor) {
    MeetingVoiceThresholds noMargin;
    // Two equal voices have a lead of 0, which the default margin would refuse. A margin of 0 lets
    // the tie through so that its order can be checked.
    noMargin.ambiguityMargin = 0;

    // Two persons with the same voice: the smaller profile id wins.
    Meeting people;
    // zoe is added first and speaks first, so amy can win only by the order of the profile ids.
    people.speaker("Lz", "zoe");
    people.speaker("La", "amy");
    people.speaker("C");
    people.say("Lz", {1, 0});
    people.say("La", {1, 0});
    people.say("C", {1, 0});
    EXPECT_EQ(suggestedPeople(people.match(noMargin)), std::vector<std::string>{"C>amy"});

    // Equally near on two tracks: the track that sorts first wins.
    Meeting tracks;
    // amy comes first by profile id, by speaker and by turn, so zed can win only because "mic"
    // sorts before "system". The default thresholds are used here: an equal distance on another
    // track does not make a match ambiguous.
    tracks.speaker("Ls", "amy");
    tracks.speaker("Lm", "zed");
    tracks.speaker("C");
    tracks.say("Ls", {1, 0}, 5, "system");
    tracks.say("Lm", {1, 0}, 5, "mic");
    tracks.say("C", {1, 0}, 5, "system");
    tracks.say("C", {1, 0}, 5, "mic");
    EXPECT_EQ(suggestedPeople(tracks.match()), std::vector<std::string>{"C>zed"});

    // The anchor is the linked speaker with the most speech, ties to the first id.
    struct Case {
        double bSeconds;
        double aSeconds;
        std::string anchor;
    };
    // Lb is added and speaks first, so La winning at 5 s each shows that the id breaks the tie. At
    // 6 s against 5 s, speech outweighs the id.
    for (const Case& c : {Case{5, 5, "La"}, Case{6, 5, "Lb"}, Case{5, 6, "La"}}) {
        Meeting anchors;
        anchors.speaker("Lb", "P");
        anchors.speaker("La", "P");
        anchors.speaker("C");
        anchors.say("Lb", {1, 0}, c.bSeconds);
        anchors.say("La", {1, 0}, c.aSeconds);
        anchors.say("C", {1, 0});
        const auto matches = anchors.match();
        ASSERT_EQ(matches.suggestions.size(), 1u);
        EXPECT_EQ(matches.suggestions[0].anchorSpeakerID, c.anchor) << c.bSeconds << " " << c.aSeconds;
    }
}

// The vectors are identical, so the track alone keeps C from being matched to P.
TEST(MeetingVoiceMatcher, VoicesOnOtherTracksAreNeverCompared) {
    Meeting meeting;
    meeting.speaker("L", "P");
    meeting.speaker("C");
    meeting.say("L", {1, 0}, 5, "system");
    meeting.say("C", {1, 0}, 5, "mic");
    EXPECT_EQ(meeting.match(), MeetingVoiceMatches::empty());
}

}  // namespace MeetingVoiceMatcherTests
}  // namespace auren
