#include <chrono>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenMeeting/PostProcessing/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/PostProcessing/LanguageDetectionDependencies.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

PostProcessHookDependencies PostProcessHookDependencies::live() {
    return {
        [](const PostProcessingOptions& options, const std::filesystem::path& session,
           std::shared_ptr<ProcessingLease> lease, MeetingPostProcessor::Progress progress, std::stop_token stop) {
            const MeetingPostProcessor processor(
                cliVoiceSamples(), makeDiarizer(options.engineOverrides), options,
                std::make_shared<VolumeFreeSpace>(),
                std::make_shared<SpeakerProfileStore>(AurenPaths::speakerProfiles()),
                LanguageDetectionDependencies::live(), makeWordFixDependencies(),
                // No final transcript with the deep model is made after a recording.
                DeepTranscriptionDependencies::none());
            return processor.run(session, std::move(lease), std::move(progress), stop);
        },
        [] { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); },
    };
}

}  // namespace auren
