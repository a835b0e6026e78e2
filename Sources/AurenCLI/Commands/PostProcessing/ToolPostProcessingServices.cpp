/*
 * Gathers what the tool's pipeline runs and recordings work with, all on the host environment and
 * the process's one worker pool. The pipeline's bundle takes its diarizer from the caller, since
 * that depends on the engine settings of the command.
 */
#include <memory>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

PostProcessingServices toolPostProcessingServices(std::shared_ptr<SpeakerDiarizer> diarizer) {
    // Held by reference because the voice-sample source below captures it by reference and is used
    // after this function returns; a local copy would leave it dangling.
    const SystemEnv& env = SystemEnv::host();
    // C++ accepts designated initializers only in the order the fields are declared, so a new
    // service goes in at its declared place.
    return PostProcessingServices{
        .voiceSamples = cliVoiceSamples(env),
        .diarizer = std::move(diarizer),
        .freeSpace = std::make_shared<const VolumeFreeSpace>(),
        .profiles = std::make_shared<const SpeakerProfileStore>(AurenPaths::speakerProfiles(), env),
        .languages = LanguageDetectionDependencies::live(),
        .wordFixes = makeWordFixDependencies(),
        .deepTranscription = DeepTranscriptionDependencies::none(),
        .makeSpeech = nullptr,
        .screenOCR = MeetingScreenOCR::recognize,
        // The one place the pipeline's pool is chosen: the process's.
        .workers = WorkerPool::current(),
        .env = env,
    };
}

RecordingServices toolRecordingServices() {
    // The one place the recordings' pool is chosen: the process's, as the
    // pipeline's.
    return RecordingServices{.workers = WorkerPool::current(), .env = SystemEnv::host()};
}

}  // namespace auren
