/*
 * Does two independent clean-up steps for the commands that ForgetResumeScope selects: clearing
 * stale voice-sample renders, then resuming pending forgets. Each step has its own try block, so a
 * failure in the first cannot keep the second from running, and neither reaches the caller.
 */
#include "AurenCLI/Commands/StartupForgetResume.hpp"

#include <chrono>
#include <exception>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/People/ForgetResume.hpp"
#include "AurenMeeting/Workspace/People/ForgetResumeScope.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/DiarizerVoiceSampleExtractor.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren::StartupForgetResume {

void run(const std::vector<std::string>& arguments, const Environment& environment) {
    // Other commands return here before any folder or store is touched.
    if (!ForgetResumeScope::applies(arguments)) return;
    // Leftover renders are only cleared when the temporary folder can be
    // used: that never stops the start-up, nor the forgets after it.
    try {
        const Date now = SystemEnv::host().wallNow();
        DiarizerVoiceSampleExtractor::removeStaleRenders(PrivateTemporaryFolder::ensure(environment, SystemEnv::host()),
                                                         now);
    } catch (...) {
    }
    std::exception_ptr failure;
    try {
        VoiceProfileService::resumePendingForgets(
            SpeakerProfileStore(AurenPaths::speakerProfiles(environment), SystemEnv::host()),
            AurenPaths::sessions(environment), SystemEnv::host());
    } catch (...) {
        // Only this step's error is kept for the note; one from the render clean-up is dropped
        // silently.
        failure = std::current_exception();
    }
    if (failure) Console::err("Note: " + errorDescription(failure));
}

}  // namespace auren::StartupForgetResume
