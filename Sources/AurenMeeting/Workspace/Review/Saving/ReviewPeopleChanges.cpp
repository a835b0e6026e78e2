// A review's people changes for a link of a speaker to a person and for
// turns given to a known person: the work its people save runs on the
// worker pool.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "AurenMeeting/Workspace/People/VoiceProfileLinking.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewPeopleChanges.hpp"

namespace auren {

ReviewPeopleChanges::Change ReviewPeopleChanges::link(ReviewOperation::Link link, SpeakerProjection view,
                                                      const SystemEnv& env) {
    const bool learnVoice = link.learnVoice;
    // link resolves the target (a new name gives a provisional person), saves
    // the linkProfile and rename pair, or only claims the people under the
    // speaker lock when the pair changes nothing on the view, and takes up
    // the person it created when the save went through (an incomplete save
    // too), removing it otherwise.
    return linking(std::move(view), learnVoice, env,
                   [link = std::move(link)](const VoiceProfileService::LinkingContext& context) {
                       return VoiceProfileService::link(context, link.speakerID, link.target);
                   });
}

ReviewPeopleChanges::Change ReviewPeopleChanges::linking(
    SpeakerProjection view, bool learnVoice, const SystemEnv& env,
    std::function<SpeakerSessionSnapshot(const VoiceProfileService::LinkingContext&)> linkPeople) {
    return [view = std::move(view), learnVoice, env = std::cref(env), linkPeople = std::move(linkPeople)](
               const std::filesystem::path& session, const SpeakerProfileStore& store,
               const std::shared_ptr<VoiceSampleExtractor>& extractor, DeferredSamples& deferred) {
        return linkPeople({.session = session,
                           .view = view,
                           .learnVoice = learnVoice,
                           .extractor = extractor.get(),
                           .store = store,
                           .deferSamples = &deferred,
                           .env = env});
    };
}

ReviewPeopleChanges::Change ReviewPeopleChanges::assign(ReviewOperation::AssignPerson assign, SpeakerProjection view,
                                                        const SystemEnv& env) {
    return [assign = std::move(assign), view = std::move(view), env = std::cref(env)](
               const std::filesystem::path& session, const SpeakerProfileStore& store,
               const std::shared_ptr<VoiceSampleExtractor>& extractor, DeferredSamples& deferred) {
        const SpeakerProfileDatabase database = store.load();
        const SpeakerProfile person = database.profiles[VoiceProfileService::profileIndex(assign.profileID, database)];
        std::set<std::string> enroll;
        if (assign.learnVoice) enroll.insert(person.id);
        // Nobody is created here, so a refused save removes no one.
        return VoiceProfileService::linkPeople({.pairs = {VoiceProfileService::LinkPair{assign.speakerID, person}},
                                                .session = session,
                                                .enroll = std::move(enroll),
                                                .preceding = {assign.create},
                                                .env = env},
                                               view, extractor.get(), store, &deferred);
    };
}

}  // namespace auren
