/*
 * Pins down how the speakers of a diarized run are matched by voice to the people in a store. A
 * Meeting starts with one diarized track; speaker() adds a speaker and its centroid, the tests
 * fill `people`, and recognize() runs the recognizer over run, voice data and people together.
 * Embeddings are placed at chosen cosine distances in a plane, so the expected matches, tiers and
 * merge suggestions can be worked out by hand. Without a calibration for the engine's own model
 * the default thresholds apply, and matches then stay in the possible tier.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenSpeakers/Recognition/SpeakerRecognizer.hpp"

namespace auren {
namespace SpeakerRecognizerTests {

using Vector = std::vector<float>;

// The engine in Meeting, the people from person() and calibrate() share this model. A test that
// wants a mismatch uses version "3", since the same name with another version counts as a
// different model.
const EmbeddingModelID model{"wespeaker", "2"};
// Passed in instead of read from the clock, so that createdAt can be compared exactly.
const Date now = dateFromUnixSeconds(1'700'000'000);

// A unit vector about `distance` from {1, 0}, on the side `side` of it.
Vector at(double distance, double side = 1) {
    // Cosine distance is 1 minus the cosine, so x is the cosine itself and y follows from length
    // 1: at(0.2) is {0.8, 0.6} and at(0.2, -1) is {0.8, -0.6}. The distance has to stay within 0
    // to 2, or the root of a negative number makes y NaN.
    const double c = 1 - distance;
    return {static_cast<float>(c), static_cast<float>(side * std::sqrt(1 - c * c))};
}

// The defaults give a strong room sample, the kind that can make a speaker on "mic" a likely
// match, so a test names just what it varies.
VoiceprintSample sample(Vector embedding, RecordingCondition condition = RecordingCondition::room, bool weak = false,
                        std::string session = "m1") {
    VoiceprintSample s;
    // The id is built first because the next line moves `session` away.
    s.id = "sample-" + session;
    s.sessionID = std::move(session);
    s.speechSeconds = 30;
    s.embedding = FloatVector{std::move(embedding)};
    s.condition = condition;
    s.weak = weak;
    return s;
}

SpeakerProfile person(std::string id, std::vector<VoiceprintSample> samples,
                      std::optional<EmbeddingModelID> embeddingModel = model, bool enabled = true) {
    SpeakerProfile p;
    // `id` is copied, not moved, because the display name below still reads it.
    p.id = id;
    p.displayName = "Name of " + id;
    p.embeddingModel = std::move(embeddingModel);
    p.recognitionEnabled = enabled;
    p.samples = std::move(samples);
    return p;
}

// A run with a diarized "mic" track, its voice data and a people store.
struct Meeting {
    DiarizationRun run;
    SessionVoiceData voice;
    SpeakerProfileDatabase people;

    Meeting() {
        run.id = "run-1";
        // The engine is optional, so it needs a value before its model can be set through the
        // arrow.
        run.engine = DiarizationEngineInfo{};
        run.engine->embeddingModel = model;
        run.tracks.push_back(TrackDiarization{"mic", TrackPolicy::diarized(), {}, {}});
        voice.runID = run.id;
    }

    // Gives the speaker a single cluster named "track:id", such as "mic:S1". The cluster is listed
    // only on a track already in the run, so a test with a further track has to add that track
    // before calling this.
    void speaker(std::string id, Vector centroid, std::string track = "mic",
                 LabelProvenance provenance = LabelProvenance::diarizer()) {
        const std::string cluster = track + ":" + id;
        for (auto& entry : run.tracks) {
            if (entry.track == track) entry.clusters.push_back(ClusterSummary{cluster, track, 30});
        }
        // The size is read before the push, so ordinals count from 1 in the order of the calls.
        run.speakers.push_back(SessionSpeaker{id, static_cast<std::int64_t>(run.speakers.size() + 1), std::nullopt,
                                              std::nullopt, std::move(provenance), {cluster}});
        voice.centroids[cluster] = FloatVector{std::move(centroid)};
    }

    // Both fields are needed: the thresholds take effect only while `calibratedModel` equals the
    // engine's model. The 0.43 and the margin of 0.1 repeat the defaults, so a test that passes
    // one argument changes just the likely limit.
    void calibrate(double likelyMax, double possibleMax = 0.43) {
        people.calibratedModel = model;
        people.calibratedThresholds = RecognitionThresholds{likelyMax, 0.1, possibleMax, 20};
    }

    // Dereferences without a check, so the run must have an engine. The test of the absent result
    // calls SpeakerRecognizer::recognize directly instead.
    RecognitionResult recognize() const { return *SpeakerRecognizer::recognize(run, voice, people, now); }
};

// Keeps the order of the matches, so comparing these pairs checks the order too.
std::vector<std::pair<std::string, std::string>> pairsOf(const RecognitionResult& result) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& match : result.matches) pairs.emplace_back(match.speakerID, match.profileID);
    return pairs;
}

TEST(SpeakerRecognizer, UncalibratedMatchesAreOnlyPossibleAndNeverBeyondTheDefaultLimit) {
    struct Case {
        double distance;
        bool matched;
    };
    // 0.42 and 0.44 lie on either side of the default limit of 0.43. A distance of 0.0 does not
    // exceed even the default likely limit of 0.0, yet it stays possible, because the tier also
    // depends on having a calibration.
    for (const Case c : {Case{0.0, true}, Case{0.05, true}, Case{0.42, true}, Case{0.44, false}, Case{1.5, false}}) {
        Meeting meeting;
        meeting.speaker("S1", {1, 0});
        meeting.people.profiles = {person("A", {sample(at(c.distance))})};
        // A calibration made for another model does not count.
        meeting.people.calibratedModel = EmbeddingModelID{"wespeaker", "3"};
        // If these limits were used, 0.44 would match under 0.9 and 0.05 would be likely under
        // 0.5, so the expected results below would fail.
        meeting.people.calibratedThresholds = RecognitionThresholds{0.5, 0.1, 0.9, 20};
        const auto result = meeting.recognize();
        EXPECT_EQ(result.thresholds, SpeakerRecognizer::defaultThresholds);
        ASSERT_EQ(result.matches.size(), c.matched ? 1u : 0u) << c.distance;
        if (c.matched) {
            EXPECT_EQ(result.matches[0].tier, RecognitionTier::possible) << c.distance;
        }
    }
}

TEST(SpeakerRecognizer, CalibratedTierNeedsDistanceAndMarginOverTheNextPerson) {
    struct Case {
        std::string name;
        double likelyMax;
        std::optional<double> nextPerson;
        RecognitionTier tier;
    };
    // A is 0.2 from the speaker in each case and the margin needed is 0.1. B at 0.25 leaves 0.05,
    // too little; B at 0.35 leaves 0.15, enough. A NaN limit fails its comparison and so costs the
    // likely tier, but not the match itself.
    const std::vector<Case> cases{
        {"next person at 0.25: margin 0.05", 0.3, 0.25, RecognitionTier::possible},
        {"next person at 0.35: margin 0.15", 0.3, 0.35, RecognitionTier::likely},
        {"next person far beyond every limit", 0.3, 1.0, RecognitionTier::likely},
        {"single eligible person: infinite margin", 0.3, std::nullopt, RecognitionTier::likely},
        {"0.2 beyond the likely limit", 0.15, std::nullopt, RecognitionTier::possible},
        {"likely limit not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt,
         RecognitionTier::possible},
    };
    for (const auto& c : cases) {
        Meeting meeting;
        meeting.speaker("S1", {1, 0});
        meeting.calibrate(c.likelyMax);
        meeting.people.profiles.push_back(person("A", {sample(at(0.2))}));
        // The side does not change B's distance from S1; it only places B away from A.
        if (c.nextPerson) meeting.people.profiles.push_back(person("B", {sample(at(*c.nextPerson, -1))}));
        const auto result = meeting.recognize();
        // B at 0.25 or 0.35 is also within the possible limit of 0.43, but a speaker gets one
        // match, the nearest person.
        ASSERT_EQ(result.matches.size(), 1u) << c.name;
        EXPECT_EQ(result.matches[0].profileID, "A") << c.name;
        EXPECT_EQ(result.matches[0].profileName, "Name of A") << c.name;
        EXPECT_NEAR(result.matches[0].distance, 0.2, 1e-6) << c.name;
        EXPECT_EQ(result.matches[0].tier, c.tier) << c.name;
        EXPECT_TRUE(result.mergeSuggestions.empty()) << c.name;
    }
}

TEST(SpeakerRecognizer, ClosestSpeakerWinsAPersonAndTheOtherJoinsAMergeSuggestion) {
    // S2 is closer to A than S1 is; S1 comes first in the run.
    Meeting alone;
    alone.speaker("S1", at(0.2));
    alone.speaker("S2", at(0.1, -1));
    alone.people.profiles = {person("A", {sample({1, 0})})};
    const auto merged = alone.recognize();
    // S1 is 0.2 from A, within the default limit of 0.43, but S2 at 0.1 takes A and there is no
    // other person for S1.
    EXPECT_EQ(pairsOf(merged), (std::vector<std::pair<std::string, std::string>>{{"S2", "A"}}));
    ASSERT_EQ(merged.mergeSuggestions.size(), 1u);
    // The speakers are listed in run order, S1 before S2, not by their distance from A.
    EXPECT_EQ(merged.mergeSuggestions[0], (MergeSuggestion{{"S1", "S2"}, "A"}));

    // With a second person within reach of S1, S1 takes that one instead.
    Meeting two = alone;
    // B lies on S1's side of A, about 0.02 from S1 and 0.75 from S2.
    two.people.profiles.push_back(person("B", {sample(at(0.35))}));
    const auto split = two.recognize();
    EXPECT_EQ(pairsOf(split), (std::vector<std::pair<std::string, std::string>>{{"S1", "B"}, {"S2", "A"}}));
    // S1 is still within 0.43 of A, but having a person of its own keeps it out of a suggestion.
    EXPECT_TRUE(split.mergeSuggestions.empty());
}

TEST(SpeakerRecognizer, OnlySamplesOfTheSpeakersConditionThatAreNotWeakGiveALikelyMatch) {
    struct Case {
        std::string name;
        std::vector<VoiceprintSample> samples;
        std::string track;
        std::optional<RecognitionTier> tier;
    };
    const auto call = RecordingCondition::call;
    const auto room = RecordingCondition::room;
    // The {1, 0} samples equal the speaker's centroid, so the tier turns on the kind of sample and
    // not on distance. Speakers on "mic" count as room and those on "system" as call. Weak samples
    // or samples of the other condition are used only when there is no strong one of the right
    // condition; in the last case there is one, at distance 1, beyond the limit of 0.43, so
    // nothing matches.
    const std::vector<Case> cases{
        {"strong room sample, room speaker", {sample({1, 0}, room)}, "mic", RecognitionTier::likely},
        {"strong call sample, call speaker", {sample({1, 0}, call)}, "system", RecognitionTier::likely},
        {"only weak samples", {sample({1, 0}, room, true)}, "mic", RecognitionTier::possible},
        {"only the other condition", {sample({1, 0}, call)}, "mic", RecognitionTier::possible},
        // A strong far sample of the right condition hides the near ones of the wrong kind.
        {"near weak sample ignored beside a far strong one",
         {sample({1, 0}, room, true), sample({0, 1}, room)},
         "mic",
         std::nullopt},
    };
    for (const auto& c : cases) {
        Meeting meeting;
        // Has to come before speaker(), which looks for the track to list the cluster on.
        meeting.run.tracks.push_back(TrackDiarization{"system", TrackPolicy::diarized(), {}, {}});
        meeting.speaker("S1", {1, 0}, c.track);
        meeting.calibrate(0.3);
        meeting.people.profiles = {person("A", c.samples)};
        const auto result = meeting.recognize();
        ASSERT_EQ(result.matches.size(), c.tier ? 1u : 0u) << c.name;
        if (c.tier) {
            EXPECT_EQ(result.matches[0].tier, *c.tier) << c.name;
        }
    }
}

TEST(SpeakerRecognizer, SpeakersLabelledOtherwiseOrOnUndiarizedTracksAreNeverCandidates) {
    struct Case {
        std::string name;
        LabelProvenance provenance;
        TrackPolicy policy;
    };
    // The person's sample equals the centroid, so at distance 0 only the provenance or the track
    // policy can prevent a match. A label that came from an earlier recognition is left alone just
    // like one set by the user.
    const std::vector<Case> cases{
        {"confirmed by the user", LabelProvenance::userConfirmed(), TrackPolicy::diarized()},
        {"renamed by the user", LabelProvenance::userRenamed(), TrackPolicy::diarized()},
        {"channel assumption", LabelProvenance::channelAssumption(), TrackPolicy::diarized()},
        {"already recognized", LabelProvenance::recognized(0.1, RecognitionTier::likely), TrackPolicy::diarized()},
        {"channel track", LabelProvenance::diarizer(), TrackPolicy::channel("mic:me", "Me")},
        {"skipped track", LabelProvenance::diarizer(), TrackPolicy::skipped("No words on this track.")},
    };
    for (const auto& c : cases) {
        Meeting meeting;
        meeting.run.tracks[0].policy = c.policy;
        meeting.speaker("S1", {1, 0}, "mic", c.provenance);
        meeting.people.profiles = {person("A", {sample({1, 0})})};
        EXPECT_TRUE(meeting.recognize().matches.empty()) << c.name;
    }
}

TEST(SpeakerRecognizer, ClustersFindTheirTrackThroughClustersSegmentsOrTheirPrefix) {
    struct Case {
        std::string name;
        std::vector<ClusterSummary> clusters;
        std::vector<DiarizationSegment> segments;
        bool candidate;
    };
    // The cluster is called "system:X" throughout. Where the skipped "mic" track claims it, in its
    // clusters or its segments, that claim outranks the prefix and the speaker is no candidate.
    // The prefix decides only when no track mentions the cluster.
    const std::vector<Case> cases{
        {"listed among the skipped track's clusters", {ClusterSummary{"system:X", "mic", 3}}, {}, false},
        {"only in the skipped track's segments", {}, {DiarizationSegment{"mic", "system:X", 0, 3, 0, {}}}, false},
        {"unmapped: the prefix names the diarized track", {}, {}, true},
    };
    for (const auto& c : cases) {
        Meeting meeting;
        meeting.run.tracks[0].policy = TrackPolicy::skipped("Silent.");
        meeting.run.tracks[0].clusters = c.clusters;
        meeting.run.tracks[0].segments = c.segments;
        meeting.run.tracks.push_back(TrackDiarization{"system", TrackPolicy::diarized(), {}, {}});
        // Added by hand because speaker() would list the cluster on the track it is named after,
        // and the lookup would never get as far as the segments or the prefix.
        meeting.run.speakers.push_back(SessionSpeaker{"S1", 1, {}, {}, LabelProvenance::diarizer(), {"system:X"}});
        meeting.voice.centroids["system:X"] = FloatVector{{1, 0}};
        meeting.people.profiles = {person("A", {sample({1, 0}, RecordingCondition::call)})};
        meeting.calibrate(0.3);
        const auto result = meeting.recognize();
        ASSERT_EQ(result.matches.size(), c.candidate ? 1u : 0u) << c.name;
        // The prefix "system" makes it a call speaker, matched by the call sample.
        if (c.candidate) {
            EXPECT_EQ(result.matches[0].tier, RecognitionTier::likely) << c.name;
        }
    }
}

TEST(SpeakerRecognizer, SeveralCentroidsAreAveragedAndMissingOnesSkipped) {
    Meeting meeting;
    // No track lists these clusters, so the prefix "mic" leads them to the diarized track.
    // "mic:gone" has no centroid and comes first, so a lookup that stopped there would find
    // nothing.
    meeting.run.speakers.push_back(
        SessionSpeaker{"S1", 1, {}, {}, LabelProvenance::diarizer(), {"mic:gone", "mic:a", "mic:b"}});
    meeting.voice.centroids["mic:a"] = FloatVector{{1, 0}};
    meeting.voice.centroids["mic:b"] = FloatVector{{0, 1}};
    // The mean of {1, 0} and {0, 1} points along {1, 1}, at distance 0 from A and about 0.29 from
    // B. With only the centroid of "mic:a", B would win at distance 0.
    meeting.people.profiles = {person("A", {sample({1, 1})}), person("B", {sample({1, 0})})};
    const auto result = meeting.recognize();
    ASSERT_EQ(result.matches.size(), 1u);
    EXPECT_EQ(result.matches[0].profileID, "A");
    EXPECT_NEAR(result.matches[0].distance, 0, 1e-7);

    Meeting none;
    none.run.speakers.push_back(SessionSpeaker{"S1", 1, {}, {}, LabelProvenance::diarizer(), {"mic:gone"}});
    none.people.profiles = {person("A", {sample({1, 0})})};
    // With no centroid left there is no vector to compare, which gives an empty match list and not
    // an absent result.
    EXPECT_TRUE(none.recognize().matches.empty());
}

TEST(SpeakerRecognizer, PeopleAreComparedSkippedOrLeftOutSilently) {
    Meeting meeting;
    meeting.speaker("S1", {1, 0});
    // Three of the people who must not be compared have a sample at distance 0, so any of them
    // would beat "eligible" at 0.3 if let through.
    meeting.people.profiles = {
        person("off", {sample({1, 0})}, model, false),
        person("no-samples", {}),
        person("other-revision", {sample({1, 0})}, EmbeddingModelID{"wespeaker", "3"}),
        person("no-model", {sample({1, 0})}, std::nullopt),
        person("eligible", {sample(at(0.3))}),
    };
    const auto result = meeting.recognize();
    // Only people whose model is missing or different are reported, in store order. Someone
    // switched off or without samples is left out without a mention.
    EXPECT_EQ(result.skippedProfiles, (std::vector<std::string>{"other-revision", "no-model"}));
    EXPECT_EQ(pairsOf(result), (std::vector<std::pair<std::string, std::string>>{{"S1", "eligible"}}));
    // The same sorting can be asked for directly and has to agree with what recognize() reports.
    const auto profiles = SpeakerRecognizer::profiles(meeting.people, model);
    ASSERT_EQ(profiles.eligible.size(), 1u);
    EXPECT_EQ(profiles.eligible[0].id, "eligible");
    EXPECT_EQ(profiles.skipped, result.skippedProfiles);
}

TEST(SpeakerRecognizer, MatchesFollowTheRunsSpeakerOrder) {
    Meeting meeting;
    meeting.speaker("S9", at(0.3));
    meeting.speaker("S1", at(0.1, -1));
    // Each speaker coincides with one person and is about 0.68 from the other, beyond the limit,
    // so the pairing is fixed. Sorting by speaker id would put S1 first; the run has S9 first.
    meeting.people.profiles = {person("A", {sample(at(0.3))}), person("B", {sample(at(0.1, -1))})};
    EXPECT_EQ(pairsOf(meeting.recognize()),
              (std::vector<std::pair<std::string, std::string>>{{"S9", "A"}, {"S1", "B"}}));
}

TEST(SpeakerRecognizer, NothingWithoutAnEngineOrVoiceDataAndAnEmptyResultWithoutPeople) {
    Meeting meeting;
    meeting.speaker("S1", {1, 0});
    EXPECT_EQ(SpeakerRecognizer::recognize(meeting.run, std::nullopt, meeting.people, now), std::nullopt);
    // A copy, so that the meeting keeps its engine for the recognize() call below.
    DiarizationRun noEngine = meeting.run;
    noEngine.engine.reset();
    EXPECT_EQ(SpeakerRecognizer::recognize(noEngine, meeting.voice, meeting.people, now), std::nullopt);

    // The store is empty here, yet there is a result: an absent one means the voices could not be
    // compared at all, an empty one that nobody matched.
    const auto result = meeting.recognize();
    EXPECT_EQ(result.schemaVersion, 1);
    EXPECT_EQ(result.runID, "run-1");
    EXPECT_EQ(result.createdAt, now);
    EXPECT_EQ(result.embeddingModel, model);
    EXPECT_TRUE(result.matches.empty());
    EXPECT_TRUE(result.mergeSuggestions.empty());
    EXPECT_TRUE(result.skippedProfiles.empty());
}

TEST(SpeakerRecognizer, ThresholdsAreTheCalibrationOfExactlyThisModel) {
    Meeting meeting;
    meeting.calibrate(0.2, 0.3);
    const RecognitionThresholds calibrated{0.2, 0.1, 0.3, 20};
    // The second member tells whether the limits come from a calibration, which the numbers alone
    // would not show.
    EXPECT_EQ(SpeakerRecognizer::thresholds(meeting.people, model),
              (SpeakerRecognizer::ChosenThresholds{calibrated, true}));
    const SpeakerRecognizer::ChosenThresholds defaults{SpeakerRecognizer::defaultThresholds, false};
    EXPECT_EQ(SpeakerRecognizer::thresholds(meeting.people, EmbeddingModelID{"wespeaker", "3"}), defaults);
    // Without a model there is nothing a calibration could be equal to, so the defaults apply
    // although the store holds one.
    EXPECT_EQ(SpeakerRecognizer::thresholds(meeting.people, std::nullopt), defaults);
    EXPECT_EQ(SpeakerRecognizer::defaultThresholds, (RecognitionThresholds{0.0, 0.1, 0.43, 20.0}));
}

}  // namespace SpeakerRecognizerTests
}  // namespace auren
