#include "AurenMeeting/Workspace/Speakers/LoadedSpeakers.hpp"

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"

namespace auren {

LoadedSpeakers LoadedSpeakers::load(const std::filesystem::path& session, const SpeakerProfileStore& store,
                                    const SystemEnv& env) {
    std::optional<SpeakerProfileDatabase> before;
    try {
        before = store.load();
    } catch (...) {
        before = std::nullopt;
    }
    std::map<std::string, std::string> people = VoiceProfileService::profileNames(store);
    const bool recognition = VoiceProfileService::recognitionAllowed(store);
    SpeakerSessionSnapshot snapshot = SpeakerSessionSnapshot::load(session, people, recognition, env);
    if (!snapshot.projection) {
        if (snapshot.runProblem) throw AurenError::unavailable(*snapshot.runProblem);
        throw AurenError::unavailable("This meeting has no speaker labels yet. Label them with murmel session diarize " +
                                      SpeakerSnapshotDiagnostics::shellWord(session.string()) + ".");
    }
    SpeakerProjection view = *snapshot.projection;
    return LoadedSpeakers{session, std::move(snapshot), std::move(view), store, std::move(people), std::move(before)};
}

}  // namespace auren
