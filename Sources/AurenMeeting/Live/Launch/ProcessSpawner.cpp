// The launchers' spawn: the storage layer's spawner with the murmel tool's
// wording for a missing executable.

#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"

namespace auren::ProcessSpawner {

std::int32_t spawn(const Request& request) {
    if (request.whenMissing) return spawnProgram(request);
    Request tool = request;
    tool.whenMissing = "The murmel tool is missing at " + request.executable.string() + ". Rebuild Murmel with " +
                       std::string(buildCommand) + ".";
    return spawnProgram(tool);
}

std::int32_t spawnDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    return spawn({.executable = executable, .arguments = arguments});
}

}  // namespace auren::ProcessSpawner
