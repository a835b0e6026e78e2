/*
 * Words the result of a link for the user. reportLink follows the speaker id through the new
 * snapshot's projection to a profile id and on to the person in the people store, then prints the
 * result line, the voice note if learning was asked for, and the snapshot's diagnostics. voiceNote
 * works out from the stored sample, the settings and the run why a voice was or was not learned.
 */
#include <algorithm>
#include <string>

#include "AurenCore/Text/ShownInput.hpp"
#include "AurenMeeting/Workspace/People/VoiceProfileLinking.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerEditCommand.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"

namespace auren::SpeakerEditCommand {

void Steps::reportLink(const std::string& speakerID, const SpeakerSessionSnapshot& snapshot, bool learnVoice,
                       bool extractorAvailable) const {
    // Loaded after the link, so a person or sample it added is found. The person pointer below
    // points into this local copy, which therefore has to stay unchanged until the end of the
    // method.
    const SpeakerProfileDatabase database = loaded.store.load();
    const SpeakerProfile* person = nullptr;
    if (snapshot.projection) {
        const SpeakerProjection unjoined = ProjectionBuilder::unjoined(*snapshot.projection);
        const auto speaker = std::find_if(unjoined.speakers.begin(), unjoined.speakers.end(),
                                          [&](const ProjectedSpeaker& s) { return s.id == speakerID; });
        // A speaker without a profile id, or one whose profile is not in the store, leaves person
        // null; the result line then gives the speaker id alone.
        if (speaker != unjoined.speakers.end() && speaker->profileID) {
            const auto found =
                std::find_if(database.profiles.begin(), database.profiles.end(),
                             [&](const SpeakerProfile& p) { return p.id == *speaker->profileID; });
            if (found != database.profiles.end()) person = &*found;
        }
    }
    if (person) {
        report(Message::output("Linked " + speakerID + " to " + shownInput(person->displayName) +
                               (person->isSelf ? " (you)." : ".")));
        if (learnVoice) report(Message::note(voiceNote(*person, database, snapshot, extractorAvailable)));
    } else {
        report(Message::output("Linked " + speakerID + "."));
    }
    for (const std::string& note : snapshot.diagnostics().notes()) report(Message::note(note));
}

std::string voiceNote(const SpeakerProfile& profile, const SpeakerProfileDatabase& database,
                      const SpeakerSessionSnapshot& snapshot, bool extractorAvailable) {
    const std::string name = shownInput(profile.displayName);
    const auto sample = std::find_if(profile.samples.begin(), profile.samples.end(), [&](const VoiceprintSample& s) {
        return s.sessionID == snapshot.manifest.id;
    });
    // The order of the checks decides the answer, as the first that applies is returned. A stored
    // sample comes first, so it is reported as learned even if remembering voices is off.
    if (sample != profile.samples.end()) {
        std::string note = "Learned " + name + "'s voice from this meeting (" +
                           TimeFormat::duration(sample->speechSeconds) + " of speech).";
        if (sample->weak) note += " It is short, so it can only give suggestions.";
        return note;
    }
    if (!database.rememberVoices) {
        return "Remember voices is off, so no voice was learned. Turn it on with murmel people remember on.";
    }
    if (snapshot.audioDeleted) return std::string(VoiceProfileService::audioDeletedNote);
    if (!extractorAvailable) return std::string(modelsMissing);
    // The models are compared only when both are known. If the profile has none recorded, or the
    // snapshot has no run or engine, the general reason at the end is given.
    if (profile.embeddingModel && snapshot.run && snapshot.run->engine &&
        *profile.embeddingModel != snapshot.run->engine->embeddingModel) {
        return name +
               "'s voice samples come from other speaker models, so this one can't be added. Forget their samples "
               "first (murmel people forget).";
    }
    // Reached when none of the causes above explains the missing sample, which leaves the speech
    // itself.
    return "No turn of this speaker was long and clear enough (2 s or more, without overlap) to learn the voice.";
}

}  // namespace auren::SpeakerEditCommand
