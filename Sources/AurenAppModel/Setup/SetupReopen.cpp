/*
 * Finds the running program, starts the shell that reopens it, and tells whether a stored pid
 * still names the recorded process. Since the system reuses pids, a pid alone proves nothing:
 * storedStartTime supplies the second half of the identity, and stillRuns compares both. The path
 * from runningProgram is what startWaiter expects, and an empty one is refused there.
 */
#include "AurenAppModel/Setup/SetupReopen.hpp"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "AurenAppModel/Setup/SetupAssistantFlow.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Process/ProcessStart.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"

namespace auren::SetupReopen {

std::filesystem::path runningProgram() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program;
}

std::int32_t startWaiter(std::int32_t waitingFor, const std::filesystem::path& program) {
    if (program.empty() || !program.is_absolute()) {
        throw AurenError::invalidInput("The program to reopen is not known.");
    }
    const SetupAssistantFlow::Command command = SetupAssistantFlow::reopenCommand(waitingFor, program.string());
    return ProcessSpawner::spawnDetached(command.executable, command.arguments);
}

std::optional<std::int64_t> storedStartTime(std::int32_t pid) {
    const std::optional<std::uint64_t> start = ProcessSpawner::startTime(pid);
    if (!start) return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The minimum is taken unsigned, before the cast, so a huge value ends at the maximum instead
    // of turning negative.
    return static_cast<std::int64_t>(std::min(*start, largest));
}

bool stillRuns(std::int64_t pid, std::int64_t storedStart) {
    // Checked before narrowing to 32 bits: 4294967297 would otherwise become pid 1.
    if (pid <= 0 || pid > std::numeric_limits<std::int32_t>::max()) return false;
    const auto id = static_cast<std::int32_t>(pid);
    const std::optional<ProcessStart::Sighting> seen = ProcessStart::sighting(id);
    // A zombie keeps its pid until its parent collects it, so its state has to be tested.
    if (!seen || seen->state == 'Z') return false;
    const std::optional<std::int64_t> start = storedStartTime(id);
    return start && *start == std::max<std::int64_t>(storedStart, 0);
}

}  // namespace auren::SetupReopen
