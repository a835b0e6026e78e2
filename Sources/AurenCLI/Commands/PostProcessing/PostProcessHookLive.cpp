/*
 * Binds the hook to the real pipeline and the host's clock. Each run makes its own diarizer,
 * services and processor, so the engine settings come from the options of that call and nothing
 * made here is kept for the next recording.
 */
#include <chrono>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

PostProcessHookDependencies PostProcessHookDependencies::live() {
    return {
        [](const PostProcessingOptions& options, const std::filesystem::path& session,
           std::shared_ptr<ProcessingLease> lease, MeetingPostProcessor::Progress progress, std::stop_token stop) {
            // No final transcript with the deep model is made after a recording.
            const MeetingPostProcessor processor(
                toolPostProcessingServices(makeDiarizer(options.engineOverrides, SystemEnv::host())), options);
            return processor.run(session, std::move(lease), std::move(progress), stop);
        },
        [] { return SystemEnv::host().wallNow(); },
    };
}

}  // namespace auren
