/*
 * Cleans up after earlier runs, at most once for each PeopleLaunch object. The first caller hands
 * the task to offMain; the task sweeps old renders, then finishes pending forgets, and each step
 * catches its own exceptions.
 */
#include "AurenAppModel/Delegate/PeopleLaunch.hpp"

#include <exception>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/DiarizerVoiceSampleExtractor.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/People/ForgetResume.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

void PeopleLaunch::resumePendingForgetsOnce() {
    // The exchange sets and reads the flag in one step, so of two threads arriving together only
    // one goes on.
    if (resumed_.exchange(true)) return;
    // The task owns a copy of the parts, but env inside it is still a reference and must outlive
    // the task.
    parts_.offMain([parts = parts_] { run(parts); });
}

void PeopleLaunch::run(const PeopleLaunchParts& parts) {
    static const Log log("profiles");
    // The renders are only swept where the private folder can be used; that
    // never holds the forgets back.
    try {
        DiarizerVoiceSampleExtractor::removeStaleRenders(parts.temporaryFolder(), parts.env.get().wallNow());
    } catch (...) {
    }
    try {
        VoiceProfileService::resumePendingForgets(SpeakerProfileStore(parts.speakers, parts.env.get()), parts.sessions,
                                                  parts.env.get());
    } catch (...) {
        log.error("A pending forget of voices is not finished yet: %{public}s",
                  {ProcessSpawner::logCategory(std::current_exception())});
    }
}

}  // namespace auren
