#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/DeferredSamples.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

namespace VoiceProfileService {
struct LinkingContext;
}

// The people changes a review's links and assigned people save: the work a
// review's people save runs on the worker pool. Keeps no state.
struct ReviewPeopleChanges {
    // A change of people and labels, run on the worker pool with the session
    // folder, the people store, the review's voice extractor (may be none)
    // and the record of people whose samples it left for later; returns the
    // session read after the change was saved.
    using Change = std::function<SpeakerSessionSnapshot(const std::filesystem::path&, const SpeakerProfileStore&,
                                                        const std::shared_ptr<VoiceSampleExtractor>&,
                                                        DeferredSamples&)>;

    // The people change of a link: the target resolved in the people store
    // (a new name makes a provisional person), the speaker linked to that
    // person and renamed after it on `view` (only the people claimed, no
    // journal line, when that changes nothing), the exports rewritten; the
    // person created here is taken up when the save went through (also when
    // it was incomplete) and removed otherwise.
    static Change link(ReviewOperation::Link link, SpeakerProjection view, const SystemEnv& env);
    // The people change of turns given to a known person: `create` (the new
    // speaker the turns go to) then the link of `speakerID` to the person,
    // in one batch; refused when the store no longer knows the person.
    static Change assign(ReviewOperation::AssignPerson assign, SpeakerProjection view, const SystemEnv& env);
    // The people change that runs `linkPeople` (a linking of the people
    // service) on `view` with the session folder, the people store, the
    // review's voice extractor and its record of samples left for later,
    // learning the voices when `learnVoice` holds.
    static Change linking(SpeakerProjection view, bool learnVoice, const SystemEnv& env,
                          std::function<SpeakerSessionSnapshot(const VoiceProfileService::LinkingContext&)> linkPeople);
};

}  // namespace auren
