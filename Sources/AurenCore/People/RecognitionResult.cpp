/*
 * Keeps a recognition result in step with profiles that are removed or merged, and maps it to
 * JSON. Both edits pass over the matches, the merge suggestions and the skipped profiles, and
 * return whether the result changed.
 */
#include "AurenCore/People/RecognitionResult.hpp"

#include <algorithm>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

namespace {

// Looks up one step only: with A to B and B to C in the map, A gives B. The returned reference may
// be `id` itself, so `id` must outlive it.
const std::string& mapped(const std::map<std::string, std::string>& map, const std::string& id) {
    const auto it = map.find(id);
    return it == map.end() ? id : it->second;
}

// Whether `later` takes the place of `earlier` when both match one speaker to one person.
bool replaces(const SpeakerMatch& later, const SpeakerMatch& earlier) {
    // The smaller distance wins; at equal distance a likely match replaces a possible one, and
    // otherwise the earlier stays.
    if (later.distance < earlier.distance) return true;
    return later.distance == earlier.distance && earlier.tier == RecognitionTier::possible &&
           later.tier == RecognitionTier::likely;
}

}  // namespace

bool RecognitionResult::removeProfiles(const std::function<bool(const std::string&)>& shouldRemove) {
    // Erasing can only shrink the lists, so comparing sizes is enough to detect a change.
    const auto sizes = std::tuple{matches.size(), mergeSuggestions.size(), skippedProfiles.size()};
    std::erase_if(matches, [&](const SpeakerMatch& m) { return shouldRemove(m.profileID); });
    std::erase_if(mergeSuggestions, [&](const MergeSuggestion& s) { return shouldRemove(s.profileID); });
    std::erase_if(skippedProfiles, [&](const std::string& id) { return shouldRemove(id); });
    return sizes != std::tuple{matches.size(), mergeSuggestions.size(), skippedProfiles.size()};
}

bool RecognitionResult::retargetProfiles(const std::map<std::string, std::string>& mergedInto) {
    if (mergedInto.empty()) return false;
    const RecognitionResult before = *this;

    std::vector<SpeakerMatch> newMatches;
    for (const auto& match : matches) {
        SpeakerMatch moved = match;
        moved.profileID = mapped(mergedInto, match.profileID);
        // One entry is kept per speaker and person. If a speaker matches A at 0.30 and B at 0.25,
        // merging A into B leaves one match at 0.25, in the first one's place.
        const auto existing = std::find_if(newMatches.begin(), newMatches.end(), [&](const SpeakerMatch& m) {
            return m.speakerID == moved.speakerID && m.profileID == moved.profileID;
        });
        if (existing == newMatches.end()) {
            newMatches.push_back(std::move(moved));
        } else if (replaces(moved, *existing)) {
            *existing = std::move(moved);
        }
    }
    matches = std::move(newMatches);

    std::vector<MergeSuggestion> newSuggestions;
    for (const auto& suggestion : mergeSuggestions) {
        // This may refer into `mergeSuggestions`, which therefore stays untouched until the loop
        // is done.
        const std::string& profileID = mapped(mergedInto, suggestion.profileID);
        const auto existing = std::find_if(newSuggestions.begin(), newSuggestions.end(),
                                           [&](const MergeSuggestion& s) { return s.profileID == profileID; });
        if (existing == newSuggestions.end()) {
            newSuggestions.push_back({suggestion.speakerIDs, profileID});
            continue;
        }
        // Suggestions that now name one person are joined: speakers 1, 2 and then 2, 3 become 1,
        // 2, 3.
        const auto held = existing->speakerIDs;  // the entry's speakers before this suggestion
        for (const auto& speakerID : suggestion.speakerIDs) {
            if (std::find(held.begin(), held.end(), speakerID) == held.end()) existing->speakerIDs.push_back(speakerID);
        }
    }
    mergeSuggestions = std::move(newSuggestions);

    std::vector<std::string> newSkipped;
    for (const auto& id : skippedProfiles) {
        const std::string& target = mapped(mergedInto, id);
        if (std::find(newSkipped.begin(), newSkipped.end(), target) == newSkipped.end()) newSkipped.push_back(target);
    }
    skippedProfiles = std::move(newSkipped);

    // A full comparison is needed because a new profile ID leaves the sizes equal. Folding
    // existing duplicates counts as a change too, even if no ID was mapped.
    return !(*this == before);
}

constexpr auto recognitionResultFields =
    AUREN_JSON_FIELDS(RecognitionResult, schemaVersion, runID, createdAt, embeddingModel, thresholds, matches,
        mergeSuggestions, skippedProfiles);

AUREN_JSON_TREE_FUNCTIONS(RecognitionResult, recognitionResultFields)

}  // namespace auren
