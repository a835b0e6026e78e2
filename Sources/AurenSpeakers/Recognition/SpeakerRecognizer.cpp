/*
 * Matches the speakers of a diarization run to stored people by the distance between their voices.
 * A run is reduced to candidates with one vector each, the store to the people recorded with the
 * same embedding model, and all combinations within the possible limit become tiered pairs. These
 * are taken greedily from the nearest up, with each speaker and each person used at most once.
 * Speakers left over that were also close to a matched person end up in merge suggestions. Pairs
 * point into the candidates and the database, so both must stay unchanged until the result is
 * built.
 */
#include "AurenSpeakers/Recognition/SpeakerRecognizer.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <variant>

#include "AurenCore/People/RecordingCondition.hpp"
#include "AurenSpeakers/Voices/VectorMath.hpp"

namespace auren::SpeakerRecognizer {

namespace {

// One speaker that can be recognised.
struct RecognizerCandidate {
    std::string id;
    std::size_t order = 0;  // position in the run's speakers
    RecordingCondition condition = RecordingCondition::room;
    std::vector<float> vector;  // may be empty: then 2 from everyone
};

// One speaker-person combination close enough to be a match.
struct RecognizerPair {
    const RecognizerCandidate* speaker = nullptr;
    const SpeakerProfile* profile = nullptr;
    double distance = 0;
    RecognitionTier tier = RecognitionTier::possible;
};

struct RecognizerDistance {
    // Cosine distance reaches 2 at most, so the starting value counts as farthest from everyone.
    double value = 2.0;
    bool capped = false;  // no sample of the speaker's condition that is not weak
};

bool recognizerSameModel(const std::optional<EmbeddingModelID>& a, const EmbeddingModelID& b) {
    return a && a->id == b.id && a->revision == b.revision;
}

// Leaves out speakers whose label did not come from the diarizer, those with no stored centroid,
// and those on a track whose policy is not diarized.
std::vector<RecognizerCandidate> recognizerCandidates(const DiarizationRun& run, const SessionVoiceData& voiceData) {
    std::map<std::string, std::string> trackOfCluster;
    std::set<std::string> diarizedTracks;
    for (const auto& entry : run.tracks) {
        // A track's cluster list overwrites earlier entries, while segments only fill gaps, so the
        // list wins wherever the two disagree, whichever track comes first.
        for (const auto& cluster : entry.clusters) trackOfCluster[cluster.clusterID] = entry.track;
        for (const auto& segment : entry.segments) trackOfCluster.try_emplace(segment.clusterID, entry.track);
        if (std::holds_alternative<TrackPolicy::Diarized>(entry.policy.value)) diarizedTracks.insert(entry.track);
    }
    std::vector<RecognizerCandidate> candidates;
    for (std::size_t order = 0; order < run.speakers.size(); ++order) {
        const SessionSpeaker& speaker = run.speakers[order];
        if (!std::holds_alternative<LabelProvenance::Diarizer>(speaker.provenance.value)) continue;
        std::vector<const std::vector<float>*> centroids;
        std::string firstCluster;
        for (const auto& clusterID : speaker.clusterIDs) {
            const auto found = voiceData.centroids.find(clusterID);
            if (found == voiceData.centroids.end()) continue;
            if (centroids.empty()) firstCluster = clusterID;
            centroids.push_back(&found->second.values);
        }
        if (centroids.empty()) continue;
        // The track is that of the first cluster with a centroid, not simply the first one listed.
        // A cluster unknown to the run falls back on its id: "a:1" gives track "a", and an id
        // without a colon is used whole.
        const auto mapped = trackOfCluster.find(firstCluster);
        const std::string track =
            mapped != trackOfCluster.end() ? mapped->second : firstCluster.substr(0, firstCluster.find(':'));
        if (!diarizedTracks.contains(track)) continue;
        RecognizerCandidate candidate{speaker.id, order, recordingCondition(track), {}};
        if (centroids.size() == 1) {
            candidate.vector = *centroids.front();
        } else {
            // Each centroid gets the same weight, however much speech stands behind it. If no mean
            // can be formed, the speaker stays a candidate with an empty vector.
            std::vector<std::pair<std::vector<float>, double>> items;
            items.reserve(centroids.size());
            for (const auto* centroid : centroids) items.emplace_back(*centroid, 1.0);
            candidate.vector = VectorMath::weightedMean(items).value_or(std::vector<float>{});
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

// The distance to the person's nearest sample of the speaker's condition
// that is not weak; without such a sample, to the nearest of all, capped.
RecognizerDistance recognizerDistance(const RecognizerCandidate& candidate, const SpeakerProfile& profile) {
    // Settled in a pass of its own, because it decides which samples the second pass may use. A
    // room speaker with strong samples at 0.3 from a room and 0.1 from another condition gets 0.3.
    // Without the room sample the result is 0.1, but capped.
    bool anyUsable = false;
    for (const auto& sample : profile.samples) {
        if (!sample.weak && sample.condition == candidate.condition) {
            anyUsable = true;
            break;
        }
    }
    RecognizerDistance result{2.0, !anyUsable};
    for (const auto& sample : profile.samples) {
        if (anyUsable && (sample.weak || sample.condition != candidate.condition)) continue;
        result.value = std::min(result.value, VectorMath::cosineDistance(candidate.vector, sample.embedding.values));
    }
    return result;
}

// People with recognition turned off or without samples are passed over silently; those with
// another model, or none recorded, have their ids appended to `skipped`. The returned pointers
// refer into the database.
std::vector<const SpeakerProfile*> recognizerEligible(const SpeakerProfileDatabase& database,
                                                      const EmbeddingModelID& model,
                                                      std::vector<std::string>& skipped) {
    std::vector<const SpeakerProfile*> eligible;
    for (const auto& profile : database.profiles) {
        if (!profile.recognitionEnabled || profile.samples.empty()) continue;
        if (!recognizerSameModel(profile.embeddingModel, model)) {
            skipped.push_back(profile.id);
            continue;
        }
        eligible.push_back(&profile);
    }
    return eligible;
}

// Every pair within the possible limit, tiered.
std::vector<RecognizerPair> recognizerPairs(const std::vector<RecognizerCandidate>& candidates,
                                            const std::vector<const SpeakerProfile*>& eligible,
                                            const ChosenThresholds& chosen) {
    const RecognitionThresholds& t = chosen.thresholds;
    std::vector<RecognizerPair> pairs;
    std::vector<RecognizerDistance> distances(eligible.size());
    for (const auto& candidate : candidates) {
        // All distances of the speaker are needed before any pair is judged, because the margin
        // compares a person with the others.
        for (std::size_t p = 0; p < eligible.size(); ++p) distances[p] = recognizerDistance(candidate, *eligible[p]);
        for (std::size_t p = 0; p < eligible.size(); ++p) {
            const double value = distances[p].value;
            // Written as a negation so that a NaN on either side also rejects the pair.
            if (!(value <= t.possibleMaxDistance)) continue;
            // Takes in people beyond the possible limit too. With only one eligible person it
            // stays infinite, and the margin test passes.
            double nextBest = std::numeric_limits<double>::infinity();
            for (std::size_t other = 0; other < eligible.size(); ++other) {
                if (other != p) nextBest = std::min(nextBest, distances[other].value);
            }
            const double margin = nextBest - value;
            // A likely match needs calibrated thresholds, an uncapped distance, and both limits
            // met. At distances 0.20 and 0.26 with a minimum margin of 0.1, the margins are 0.06
            // and -0.06, so both pairs are only possible.
            const bool likely = chosen.calibrated && !distances[p].capped && value <= t.likelyMaxDistance &&
                                margin >= t.likelyMinMargin;
            const RecognitionTier tier = likely ? RecognitionTier::likely : RecognitionTier::possible;
            pairs.push_back({&candidate, eligible[p], value, tier});
        }
    }
    return pairs;
}

bool recognizerBySpeakerOrder(const RecognizerPair* a, const RecognizerPair* b) {
    return std::tie(a->speaker->order, a->speaker->id) < std::tie(b->speaker->order, b->speaker->id);
}

}  // namespace

// The flag matters beyond the values: with the default thresholds it is false, and no pair can
// become likely.
ChosenThresholds thresholds(const SpeakerProfileDatabase& database, const std::optional<EmbeddingModelID>& model) {
    if (auto calibrated = database.calibratedThresholdsFor(model)) return {*calibrated, true};
    return {defaultThresholds, false};
}

// Applies the same filter as recognition, so it tells which people a run with this model would be
// compared with.
Profiles profiles(const SpeakerProfileDatabase& database, const EmbeddingModelID& model) {
    Profiles result;
    for (const auto* profile : recognizerEligible(database, model, result.skipped)) result.eligible.push_back(*profile);
    return result;
}

std::optional<RecognitionResult> recognize(const DiarizationRun& run, const std::optional<SessionVoiceData>& voiceData,
                                           const SpeakerProfileDatabase& database, Date now) {
    // Nothing is returned only when the run has no engine or there is no voice data. Otherwise a
    // result comes back even without matches, still carrying the thresholds and the skipped
    // people.
    if (!run.engine || !voiceData) return std::nullopt;
    const EmbeddingModelID& model = run.engine->embeddingModel;
    const ChosenThresholds chosen = thresholds(database, model);
    const auto candidates = recognizerCandidates(run, *voiceData);
    RecognitionResult result;
    result.runID = run.id;
    result.createdAt = now;
    result.embeddingModel = model;
    result.thresholds = chosen.thresholds;
    const auto eligible = recognizerEligible(database, model, result.skippedProfiles);

    auto pairs = recognizerPairs(candidates, eligible, chosen);
    // The ids break ties in distance, so equal distances always resolve the same way. Sorting has
    // to be finished before `taken` stores pointers to the elements.
    std::sort(pairs.begin(), pairs.end(), [](const RecognizerPair& a, const RecognizerPair& b) {
        return std::tie(a.distance, a.speaker->id, a.profile->id) < std::tie(b.distance, b.speaker->id, b.profile->id);
    });
    std::set<std::string> matchedSpeakers;
    std::set<std::string> matchedProfiles;
    std::vector<const RecognizerPair*> taken;
    // Nearest first, without looking ahead. With A-P at 0.10, A-Q at 0.12 and B-P at 0.15, A takes
    // P and B gets no person, although A-Q and B-P would have served both.
    for (const auto& pair : pairs) {
        if (matchedSpeakers.contains(pair.speaker->id) || matchedProfiles.contains(pair.profile->id)) continue;
        matchedSpeakers.insert(pair.speaker->id);
        matchedProfiles.insert(pair.profile->id);
        taken.push_back(&pair);
    }
    // Returns from distance order to the order of the run's speakers, which the matches and the
    // merge suggestions then follow.
    std::stable_sort(taken.begin(), taken.end(), recognizerBySpeakerOrder);
    for (const auto* pair : taken) {
        result.matches.push_back(
            {pair->speaker->id, pair->profile->id, pair->profile->displayName, pair->distance, pair->tier});
    }
    // Runs after matching is complete, because a speaker matched to another person must not be
    // proposed for merging. An unmatched speaker close to several matched people can appear in
    // more than one suggestion. In the example above, B is suggested for merging with A under P.
    for (const auto* match : taken) {
        std::vector<const RecognizerPair*> group{match};
        for (const auto& pair : pairs) {
            if (pair.profile->id == match->profile->id && pair.speaker->id != match->speaker->id &&
                !matchedSpeakers.contains(pair.speaker->id)) {
                group.push_back(&pair);
            }
        }
        // A group holding just the match itself has nothing to merge.
        if (group.size() < 2) continue;
        std::stable_sort(group.begin(), group.end(), recognizerBySpeakerOrder);
        MergeSuggestion suggestion{{}, match->profile->id};
        for (const auto* member : group) suggestion.speakerIDs.push_back(member->speaker->id);
        result.mergeSuggestions.push_back(std::move(suggestion));
    }
    return result;
}

}  // namespace auren::SpeakerRecognizer
