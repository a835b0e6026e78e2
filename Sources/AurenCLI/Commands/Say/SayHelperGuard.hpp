#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Speech/RenderedAudio.hpp"

namespace auren {

// `say` as the app's helper (-o with --parent-pid): the render runs holding
// the output's lock while the parent runs (NaturalHelperRun), a busy lock
// noted once, and once the parent has gone its scratch folder is removed
// when it is one the parent made.
namespace SayHelperGuard {

struct Request {
    pid_t parent = 0;
    // This process's parent now (getppid).
    std::function<pid_t()> parentProcess;
    std::filesystem::path output;
    std::filesystem::path lockFolder;
    // The checked --scratch-directory; none when it was not given.
    std::optional<std::filesystem::path> scratch;
    // The user's temporary folder, where the parent makes its scratch folders.
    std::filesystem::path temporary;
    std::function<void(const std::string&)> err;
    const SystemEnv* env = nullptr;
};

using Step = std::function<RenderedAudio(const std::filesystem::path& output, std::stop_token stop)>;

// Runs `step` for the output under the guard. Throws the step's and the
// lock's errors while the parent lives, and AurenError::incomplete "The
// process that started this render has quit." once it has gone.
RenderedAudio run(const Request& request, const Step& step);

// The scratch clean-up once the parent has gone: `scratch` removed by name
// from its folder when NaturalHelperScratch::isMade says the parent made it
// in `temporary`; a removal that fails printed as "Could not remove <path>:
// <reason>". Nothing else is ever removed.
void cleanUp(const std::optional<std::filesystem::path>& scratch, pid_t parent,
             const std::filesystem::path& temporary, const std::function<void(const std::string&)>& err,
             const SystemEnv& env);

}  // namespace SayHelperGuard

}  // namespace auren
