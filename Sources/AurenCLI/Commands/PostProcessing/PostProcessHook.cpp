/*
 * Wraps a pipeline run so that its error comes back as data. The hook notes the start time, hands
 * session, lease, progress and stop token to the run it was given, and returns that run's record
 * unchanged. When the run throws, the hook turns the error into a message and builds a failed
 * record from it and the two times.
 */
#include <unistd.h>

#include <chrono>
#include <exception>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/PostProcessing/PostProcessingMessages.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

PostProcessingRecord failedPostProcessingRecord(const std::filesystem::path& session, std::string message,
                                                Date startedAt, Date updatedAt) {
    PostProcessingRecord record;
    try {
        record.sessionID = SessionArchive::readManifest(session, SystemEnv::host()).id;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // A path that ends in a slash has no filename, so its parent is the folder:
        // `/m/Standup.auren/` becomes `/m/Standup.auren`, whose stem is `Standup`.
        const auto folder = session.has_filename() ? session : session.parent_path();
        record.sessionID = folder.stem().string();
    }
    record.state = PostProcessingState::failed;
    record.pid = static_cast<std::int32_t>(::getpid());
    record.startedAt = startedAt;
    record.updatedAt = updatedAt;
    record.message = std::move(message);
    return record;
}

PostProcessHook makePostProcessHook(PostProcessingOptions options) {
    return makePostProcessHook(std::move(options), PostProcessHookDependencies::live());
}

PostProcessHook makePostProcessHook(PostProcessingOptions options, PostProcessHookDependencies dependencies) {
    return [options = std::move(options), dependencies = std::move(dependencies)](
               const std::filesystem::path& session, std::shared_ptr<ProcessingLease> lease,
               RecordingDependencies::ProgressCallback progress, std::stop_token stop) -> PostProcessingRecord {
        // Read before the run starts, so a failed record spans the whole attempt; its other time
        // is read after the failure.
        const Date startedAt = dependencies.now();
        std::string message;
        try {
            return dependencies.run(options, session, std::move(lease), std::move(progress), stop);
        } catch (const CancellationError&) {
            // Caught ahead of the catch-all, so a cancelled run carries the fixed message and not
            // a description of the error.
            message = postProcessingCancelledMessage;
        } catch (...) {
            message = errorDescription(std::current_exception());
        }
        return failedPostProcessingRecord(session, std::move(message), startedAt, dependencies.now());
    };
}

}  // namespace auren
