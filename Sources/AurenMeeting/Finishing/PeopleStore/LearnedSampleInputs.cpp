/*
 * Works out which speakers of a meeting feed a person's voice sample, and whether a label edit
 * changes that. The check loads the people once, takes the unjoined form of both projections and,
 * for each person with a sample from the meeting, compares the input digests of the speakers
 * linked before and after. Merge chains are followed so that a link to a person merged away can
 * still count for the one who remains.
 */
#include "AurenMeeting/Finishing/PeopleStore/LearnedSampleInputs.hpp"

#include <algorithm>
#include <exception>
#include <set>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"
#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"

namespace auren::VoiceProfileService {

namespace {

const Log& learnedSampleInputsLog() {
    static const Log log("profiles");
    return log;
}

// Separates people who are still stored from ids that survive only in the merge map or in old
// links.
bool samplePlanningKnows(const SpeakerProfileDatabase& database, const std::string& profileID) {
    return std::any_of(database.profiles.begin(), database.profiles.end(),
                       [&](const SpeakerProfile& person) { return person.id == profileID; });
}

}  // namespace

std::string mergedOnwards(const std::string& profileID, const SpeakerProfileDatabase& database) {
    if (!database.mergedInto) return profileID;
    std::string current = profileID;
    std::set<std::string> visited{profileID};
    for (;;) {
        const auto next = database.mergedInto->find(current);
        // With merges A to B and B to C, A resolves to C. If B leads back to A, the walk from A
        // ends at B, because A is already visited; without the set it would loop forever.
        if (next == database.mergedInto->end() || !visited.insert(next->second).second) return current;
        current = next->second;
    }
}

std::vector<std::string> linkedSpeakers(const std::string& profileID, const std::optional<VoiceprintSample>& sample,
                                        const SpeakerProjection& projection, const SpeakerProfileDatabase& database) {
    std::set<std::string> learnedFrom;
    // Without a sample the set stays empty, so only direct links can match below.
    if (sample) learnedFrom.insert(sample->speakerIDs.begin(), sample->speakerIDs.end());
    std::vector<std::string> linked;
    for (const ProjectedSpeaker& speaker : projection.speakers) {
        if (!speaker.profileID) continue;
        const std::string& link = *speaker.profileID;
        const bool direct = link == profileID;
        // A merge entry alone is not enough: while the linked person is still stored, the speaker
        // stays theirs.
        const bool mergedHere = !direct && learnedFrom.contains(speaker.id) && !samplePlanningKnows(database, link) &&
                                mergedOnwards(link, database) == profileID;
        if (direct || mergedHere) linked.push_back(speaker.id);
    }
    return linked;
}

bool samplesAffected(const SpeakerProjection& before, const SpeakerProjection& after, const std::string& sessionID,
                     const SpeakerProfileStore& store) {
    SpeakerProfileDatabase database;
    try {
        database = store.load();
    } catch (...) {
        learnedSampleInputsLog().error("Cannot read people to check voice samples: %{public}s",
                                       {ProcessSpawner::logCategory(std::current_exception())});
        return true;
    }
    const SpeakerProjection beforeUnjoined = ProjectionBuilder::unjoined(before);
    const SpeakerProjection afterUnjoined = ProjectionBuilder::unjoined(after);
    for (const SpeakerProfile& person : database.profiles) {
        const auto found = std::find_if(person.samples.begin(), person.samples.end(),
                                        [&](const VoiceprintSample& sample) { return sample.sessionID == sessionID; });
        // A person with no sample from this meeting has no inputs here that the edit could touch.
        if (found == person.samples.end()) continue;
        const std::optional<VoiceprintSample> sample = *found;
        // Both sides use the same sample and the same loaded database, so a differing digest can
        // come only from the projections.
        const auto speakersBefore = linkedSpeakers(person.id, sample, beforeUnjoined, database);
        const auto speakersAfter = linkedSpeakers(person.id, sample, afterUnjoined, database);
        if (VoiceEnrollment::inputDigest(speakersBefore, beforeUnjoined) !=
            VoiceEnrollment::inputDigest(speakersAfter, afterUnjoined))
            return true;
    }
    return false;
}

}  // namespace auren::VoiceProfileService
