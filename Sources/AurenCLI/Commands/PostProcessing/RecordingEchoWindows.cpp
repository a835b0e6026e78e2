/*
 * Makes one window cache with two holders: the recording's callback, which fills it, and the
 * post-processing, which gets it through a pointer to const.
 */
#include <memory>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoDelayWindowCache.hpp"

namespace auren {

RecordingEchoWindows RecordingEchoWindows::make(const SystemEnv& env) {
    auto windows = std::make_shared<EchoDelayWindowCache>();
    RecordingDependencies::FollowSavedAudio follow = [windows, &env](const std::filesystem::path& session,
                                                                      bool ended, std::stop_token stop) {
        windows->follow(session, ended, std::move(stop), env);
    };
    // The callback copied its own share of the cache above, so moving `windows` out here does not
    // empty it.
    return RecordingEchoWindows{std::move(windows), std::move(follow)};
}

}  // namespace auren
