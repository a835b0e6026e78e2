/*
 * Compares the voices within one meeting to suggest a person for unnamed speakers and to point out
 * turns that sound like somebody else. Usable turns with an embedding are grouped by speaker and
 * by linked person on each track, and each group becomes a mean direction weighted by seconds,
 * with outliers dropped. Candidate speakers are matched first against the people on the same
 * track, and the people suggested there are then kept out of the turn hints for that speaker. The
 * voices point into the projection and the embeddings, so both must outlive the matching.
 */
#include "AurenSpeakers/Recognition/MeetingVoiceMatcher.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "AurenSpeakers/Voices/VectorMath.hpp"

namespace auren::MeetingVoiceMatcher {

namespace {

// Two seconds, less a nanosecond, so that a turn of exactly 2 s is used.
constexpr double meetingVoiceMinimumTurnSeconds = 1.999999999;
// A turn farther than this from its voice's first mean is an outlier.
constexpr double meetingVoiceOutlierDistance = 0.5;
// A sum of vectors no longer than this has no direction.
constexpr double meetingVoiceNormFloor = 1e-9;

// One usable turn.
struct MeetingVoiceItem {
    std::string turnID;
    std::string speakerID;
    // Borrowed from the embeddings given to `match`; it is neither owned nor copied here.
    const std::vector<float>* vector = nullptr;
    double seconds = 0;  // the turn's duration
};

// The voice of a speaker, or of a person, on one track.
struct MeetingVoice {
    std::vector<MeetingVoiceItem> items;  // every item handed in, outliers included
    std::set<std::string> kept;           // turn ids of the items that form the voice
    std::vector<double> sum;              // seconds-weighted sum of the kept items
    std::vector<float> mean;              // `sum` at unit length
    double seconds = 0;                   // speech of the kept items
};

using MeetingVoiceKey = std::pair<std::string, std::string>;  // owner (speaker or person), track
using MeetingVoiceMap = std::map<MeetingVoiceKey, MeetingVoice>;

// The closest person's voice and the distance of the second closest. With only one person to
// compare, the runner-up stays infinite, so a finite ambiguity margin is met.
struct MeetingVoiceNearest {
    std::string profileID;
    double distance = 0;
    double runnerUp = std::numeric_limits<double>::infinity();
};

// Adds up the vectors, each scaled by its turn's seconds, so a 6 s turn weighs three times as much
// as a 2 s one. When `keep` is given it needs one flag per item, and all vectors must be as long
// as the first, which the grouping in MeetingVoices ensures.
std::optional<std::vector<double>> meetingVoiceSum(const std::vector<MeetingVoiceItem>& items,
                                                   const std::vector<bool>* keep) {
    if (items.empty() || items.front().vector->empty()) return std::nullopt;
    std::vector<double> sum(items.front().vector->size(), 0.0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MeetingVoiceItem& item = items[i];
        if ((keep != nullptr && !(*keep)[i]) || !(item.seconds > 0) || !std::isfinite(item.seconds)) continue;
        for (std::size_t j = 0; j < sum.size(); ++j) {
            sum[j] = sum[j] + item.seconds * static_cast<double>((*item.vector)[j]);
        }
    }
    return sum;
}

// Scales a sum to length 1: (3, 4) has length 5 and becomes (0.6, 0.8). Vectors that cancel each
// other out leave almost no length, and dividing by it would give a meaningless direction. Writing
// the test as a negated comparison makes a NaN length fail too.
std::optional<std::vector<float>> meetingVoiceUnit(const std::vector<double>& sum) {
    double squares = 0;
    for (const double value : sum) squares = squares + value * value;
    const double length = std::sqrt(squares);
    if (!(length > meetingVoiceNormFloor) || !std::isfinite(length)) return std::nullopt;
    std::vector<float> unit(sum.size());
    for (std::size_t j = 0; j < sum.size(); ++j) unit[j] = static_cast<float>(sum[j] / length);
    return unit;
}

// Works in two passes: a first mean over all items finds the outliers, and a second mean is taken
// over the rest. The second mean is not used to judge items again, so an item dropped by the first
// pass stays out. Gives nothing when either mean has no direction or no item is kept.
std::optional<MeetingVoice> meetingVoiceOf(std::vector<MeetingVoiceItem> items) {
    const auto firstSum = meetingVoiceSum(items, nullptr);
    if (!firstSum) return std::nullopt;
    const auto firstMean = meetingVoiceUnit(*firstSum);
    if (!firstMean) return std::nullopt;
    std::vector<bool> keep(items.size());
    bool droppedAny = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A NaN distance fails this comparison as well, so such an item is treated as an outlier.
        keep[i] = VectorMath::cosineDistance(*items[i].vector, *firstMean) <= meetingVoiceOutlierDistance;
        droppedAny = droppedAny || !keep[i];
    }
    if (std::find(keep.begin(), keep.end(), true) == keep.end()) return std::nullopt;
    // With nothing dropped, a second sum would add the same items again, so the first is reused.
    auto sum = droppedAny ? meetingVoiceSum(items, &keep) : firstSum;
    if (!sum) return std::nullopt;
    auto mean = meetingVoiceUnit(*sum);
    if (!mean) return std::nullopt;
    MeetingVoice voice;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!keep[i]) continue;
        voice.kept.insert(items[i].turnID);
        // Outliers add no seconds here, so the speech minimum for a merge is tested on the turns
        // that form the voice.
        voice.seconds += items[i].seconds;
    }
    voice.items = std::move(items);
    voice.sum = std::move(*sum);
    voice.mean = std::move(*mean);
    return voice;
}

// One infinite or NaN component would carry over into the sum and spoil the mean of the whole
// group.
bool meetingVoiceFinite(const std::vector<float>& vector) {
    return std::all_of(vector.begin(), vector.end(), [](float value) { return std::isfinite(value); });
}

// The voices of the meeting: of each speaker and of each allowed linked person, per track.
struct MeetingVoices {
    std::map<std::string, const ProjectedSpeaker*> speakers;  // the first speaker of each id
    MeetingVoiceMap speakerVoices;
    MeetingVoiceMap personVoices;

    // Sorts each usable turn into its speaker's group and, when that speaker is linked to a
    // person, into the person's group as well. An absent `people` allows every linked person,
    // while an empty set allows none, which leaves no person voices to match against.
    MeetingVoices(const SpeakerProjection& projection, const std::map<std::string, TurnEmbedding>& embeddings,
                  const std::optional<std::set<std::string>>& people) {
        for (const auto& speaker : projection.speakers) speakers.try_emplace(speaker.id, &speaker);
        std::map<MeetingVoiceKey, std::vector<MeetingVoiceItem>> speakerItems;
        std::map<MeetingVoiceKey, std::vector<MeetingVoiceItem>> personItems;
        std::optional<std::size_t> length;
        for (const auto& turn : projection.turns) {
            // Passing this check also means that the turn has a speaker id, which the lines below
            // read without testing.
            if (!usable(turn)) continue;
            const auto speaker = speakers.find(*turn.speakerID);
            const auto embedding = embeddings.find(turn.id);
            if (speaker == speakers.end() || embedding == embeddings.end()) continue;
            const std::vector<float>& vector = embedding->second.vector.values;
            // The first accepted vector fixes the length for the whole meeting, across speakers
            // and tracks. Later vectors of another length are left out, because the sums and
            // distances pair up components.
            if (vector.empty() || !meetingVoiceFinite(vector) || (length && vector.size() != *length)) continue;
            length = vector.size();
            const MeetingVoiceItem item{turn.id, *turn.speakerID, &vector, turn.end - turn.start};
            speakerItems[{*turn.speakerID, turn.track}].push_back(item);
            const auto& profileID = speaker->second->profileID;
            if (profileID && (!people || people->contains(*profileID))) {
                personItems[{*profileID, turn.track}].push_back(item);
            }
        }
        for (auto& [key, items] : speakerItems) {
            // A group that yields no voice gets no entry, so later lookups treat it like a speaker
            // or person without usable turns.
            if (auto voice = meetingVoiceOf(std::move(items))) speakerVoices.emplace(key, std::move(*voice));
        }
        for (auto& [key, items] : personItems) {
            if (auto voice = meetingVoiceOf(std::move(items))) personVoices.emplace(key, std::move(*voice));
        }
    }

    // The speaker with the most speech, outliers included, in the person's
    // voice on the track; equal totals go to the first speaker id.
    std::optional<std::string> anchor(const std::string& profileID, const std::string& track) const {
        const auto voice = personVoices.find({profileID, track});
        if (voice == personVoices.end()) return std::nullopt;
        std::map<std::string, double> totals;
        for (const auto& item : voice->second.items) totals[item.speakerID] += item.seconds;
        const std::pair<const std::string, double>* best = nullptr;
        for (const auto& entry : totals) {
            // The map runs in id order and only a strictly larger total takes over, which settles
            // ties: with a at 8 s, b at 12 s and c at 12 s, the anchor is b.
            if (best == nullptr || entry.second > best->second) best = &entry;
        }
        // `best` is set here, since a stored voice was made from at least one item.
        return best->first;
    }

    // The person voice on the track nearest to `vector` among the allowed
    // ones; equal distances go to the first profile id.
    std::optional<MeetingVoiceNearest> nearest(const std::vector<float>& vector, const std::string& track,
                                               const std::function<bool(const std::string&)>& allowed) const {
        std::optional<MeetingVoiceNearest> result;
        for (const auto& [key, voice] : personVoices) {
            if (key.second != track || !allowed(key.first)) continue;
            const double distance = VectorMath::cosineDistance(vector, voice.mean);
            if (!result) {
                result = MeetingVoiceNearest{key.first, distance};
            } else if (std::tie(distance, key.first) < std::tie(result->distance, result->profileID)) {
                // The former best becomes the runner-up before it is overwritten, and the earlier
                // runner-up was no nearer, so it can be forgotten. Distances of 0.4, 0.3 and 0.35
                // in turn end with 0.3 as the best and 0.35 as the runner-up.
                result->runnerUp = result->distance;
                result->profileID = key.first;
                result->distance = distance;
            } else {
                result->runnerUp = std::min(result->runnerUp, distance);
            }
        }
        return result;
    }
};

bool meetingVoiceContains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Takes the name from the first shown speaker linked to the person, and gives an empty name when
// no shown speaker is.
std::string meetingVoiceName(const SpeakerProjection& projection, const std::string& profileID) {
    for (const auto& speaker : projection.speakers) {
        if (speaker.profileID == profileID) return speaker.name;
    }
    return {};
}

// Finds the nearest person over all of the candidate's tracks, then asks that the match be close
// enough and clearly ahead of the next person on that track. With a margin of 0.1, distances of
// 0.30 and 0.35 are too alike for a suggestion, while 0.30 and 0.45 are far enough apart.
std::optional<MeetingVoiceSuggestion> meetingVoiceSuggestion(const ProjectedSpeaker& candidate,
                                                             const MeetingVoices& voices,
                                                             const SpeakerProjection& projection,
                                                             const MeetingVoiceThresholds& thresholds) {
    // Rejected people are left out of the search itself, so they can neither win nor, as a close
    // runner-up, make another person look ambiguous.
    const auto notRejected = [&](const std::string& profileID) {
        return !meetingVoiceContains(candidate.rejectedProfileIDs, profileID);
    };
    std::optional<MeetingVoiceNearest> best;
    const std::string* bestTrack = nullptr;
    double candidateSeconds = 0;
    // The candidate's voices come in track order, so equal distances keep the first track.
    for (auto it = voices.speakerVoices.lower_bound({candidate.id, std::string{}});
         it != voices.speakerVoices.end() && it->first.first == candidate.id; ++it) {
        auto found = voices.nearest(it->second.mean, it->first.second, notRejected);
        if (found && (!best || found->distance < best->distance)) {
            best = std::move(found);
            // Points at the key inside `speakerVoices`, which does not change while the suggestion
            // is worked out.
            bestTrack = &it->first.second;
            candidateSeconds = it->second.seconds;
        }
    }
    // The limits themselves are accepted. Because the tests are negated comparisons, a NaN
    // distance ends in no suggestion.
    if (!best || !(best->distance <= thresholds.suggestMaxDistance) ||
        !(thresholds.ambiguityMargin <= best->runnerUp - best->distance)) {
        return std::nullopt;
    }
    // The person was found in this map under this very track, so `at` has an entry to return.
    const MeetingVoice& person = voices.personVoices.at({best->profileID, *bestTrack});
    // Merging asks for more than a suggestion does: a distance within the merge limit and enough
    // kept speech on both sides. A match that falls short is still suggested, only not as
    // mergeable.
    const bool mergeable = best->distance <= thresholds.mergeMaxDistance &&
                           candidateSeconds >= thresholds.mergeMinSeconds &&
                           person.seconds >= thresholds.mergeMinSeconds;
    return MeetingVoiceSuggestion{candidate.id,
                                  best->profileID,
                                  meetingVoiceName(projection, best->profileID),
                                  voices.anchor(best->profileID, *bestTrack).value_or(std::string{}),
                                  best->distance,
                                  mergeable};
}

// The voice without the item, or the voice's mean for an outlier; nothing
// when the voice keeps fewer than two turns or the rest has no direction.
std::optional<std::vector<float>> meetingVoiceReference(const MeetingVoice& voice, const MeetingVoiceItem& item) {
    // An outlier was never part of the sum, so the mean is already free of it and nothing needs to
    // be taken out.
    if (!voice.kept.contains(item.turnID)) return voice.mean;
    if (voice.kept.size() < 2) return std::nullopt;
    // Takes the turn's weighted share back out of the sum, which leaves the sum of the other kept
    // turns up to rounding. Left in, the turn would pull the reference towards itself and its own
    // distance would come out too small.
    std::vector<double> rest = voice.sum;
    for (std::size_t j = 0; j < rest.size(); ++j) {
        rest[j] = rest[j] - item.seconds * static_cast<double>((*item.vector)[j]);
    }
    return meetingVoiceUnit(rest);
}

// Tests each turn of each speaker voice, outliers included, against its own speaker and against
// other people on the same track. Hints are stored by turn id, so a turn has at most one.
void meetingVoiceHints(const MeetingVoices& voices, const SpeakerProjection& projection,
                       const std::map<std::string, std::string>& suggested, const MeetingVoiceThresholds& thresholds,
                       std::map<std::string, MeetingTurnHint>& hints) {
    for (const auto& [key, voice] : voices.speakerVoices) {
        const auto& [speakerID, track] = key;
        // Speaker voices are built only from turns whose speaker is in this map, so `at` finds an
        // entry.
        const ProjectedSpeaker& speaker = *voices.speakers.at(speakerID);
        const auto suggestion = suggested.find(speakerID);
        // Leaves out the speaker's own person, the rejected ones and the person just suggested for
        // the whole speaker, for whom hints would repeat the suggestion turn by turn.
        const auto other = [&](const std::string& profileID) {
            return profileID != speaker.profileID && !meetingVoiceContains(speaker.rejectedProfileIDs, profileID) &&
                   (suggestion == suggested.end() || suggestion->second != profileID);
        };
        for (const auto& item : voice.items) {
            const auto reference = meetingVoiceReference(voice, item);
            // Without a reference there is no own distance to compare with, so a speaker's only
            // kept turn gets no hint.
            if (!reference) continue;
            const double ownDistance = VectorMath::cosineDistance(*item.vector, *reference);
            const auto best = voices.nearest(*item.vector, track, other);
            // Three tests must hold: near enough to the person, nearer than the own voice by a
            // margin, and ahead of the next person. With a limit of 0.4 and margins of 0.1 and
            // 0.05, distances of 0.3 to the person, 0.6 to the own voice and 0.4 to the runner-up
            // give a hint; an own distance of 0.35 does not.
            if (!best || !(best->distance <= thresholds.turnHintMaxDistance) ||
                !(thresholds.turnHintMinMargin <= ownDistance - best->distance) ||
                !(thresholds.ambiguityMargin <= best->runnerUp - best->distance)) {
                continue;
            }
            const auto anchor = voices.anchor(best->profileID, track);
            // A hint naming the turn's present speaker would move nothing, so it is not stored.
            if (!anchor || *anchor == speakerID) continue;
            hints[item.turnID] = MeetingTurnHint{item.turnID, *anchor, best->profileID,
                                                 meetingVoiceName(projection, best->profileID), best->distance,
                                                 ownDistance};
        }
    }
}

}  // namespace

// Any single flag rules a turn out, whatever its length. The times must be finite before their
// difference is tested, as an infinite end would otherwise pass for a very long turn. A turn from
// 10 s to 12 s is used and one from 10 s to 11.9 s is not.
bool usable(const ProjectedTurn& turn) {
    return turn.speakerID && !turn.overlap && !turn.modified && !turn.cutByEcho && !turn.excludedFromEnrollment &&
           std::isfinite(turn.start) && std::isfinite(turn.end) &&
           turn.end - turn.start >= meetingVoiceMinimumTurnSeconds;
}

// A linked or effective profile, an explicit name, the automatic mark or a channel assumption is
// each enough to keep a speaker from receiving a suggestion. Turn hints do not ask this, so the
// turns of such a speaker can still get them.
bool isCandidate(const ProjectedSpeaker& speaker) {
    return !speaker.profileID && !speaker.effectiveProfileID && !speaker.explicitName && !speaker.isAutomatic &&
           !std::holds_alternative<LabelProvenance::ChannelAssumption>(speaker.provenance.value);
}

MeetingVoiceMatches match(const SpeakerProjection& projection, const std::map<std::string, TurnEmbedding>& embeddings,
                          const MeetingVoiceThresholds& thresholds,
                          const std::optional<std::set<std::string>>& people) {
    const MeetingVoices voices(projection, embeddings, people);
    MeetingVoiceMatches result;
    // Records the person suggested for each speaker. It has to be complete before the hints are
    // made, since they use it to decide whom to leave out.
    std::map<std::string, std::string> suggested;
    for (const auto& speaker : projection.speakers) {
        if (!isCandidate(speaker)) continue;
        if (auto suggestion = meetingVoiceSuggestion(speaker, voices, projection, thresholds)) {
            suggested.try_emplace(suggestion->speakerID, suggestion->profileID);
            result.suggestions.push_back(std::move(*suggestion));
        }
    }
    meetingVoiceHints(voices, projection, suggested, thresholds, result.turnHints);
    return result;
}

}  // namespace auren::MeetingVoiceMatcher
