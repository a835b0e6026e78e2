#include <chrono>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

PostProcessHookDependencies PostProcessHookDependencies::live() {
    return {
        // TEMP until the pipeline's run is merged.
        [](const PostProcessingOptions&, const std::filesystem::path&, std::shared_ptr<ProcessingLease>,
           MeetingPostProcessor::Progress, std::stop_token) -> PostProcessingRecord {
            throw AurenError::unavailable("not yet");
        },
        [] { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); },
    };
}

}  // namespace auren
