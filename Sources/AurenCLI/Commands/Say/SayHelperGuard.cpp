/*
 * Ties a render to the life of the process that started it. run() translates its request into one
 * for NaturalHelperRun, with callbacks that tell whether the parent is still there, announce a
 * wait and clean up, and runs the step under it. cleanUp() is the callback for a parent that has
 * ended and removes its scratch folder.
 */
#include "AurenCLI/Commands/Say/SayHelperGuard.hpp"

#include <exception>

#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalHelperRun.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalHelperScratch.hpp"

namespace auren::SayHelperGuard {

void cleanUp(const std::optional<std::filesystem::path>& scratch, pid_t parent,
             const std::filesystem::path& temporary, const std::function<void(const std::string&)>& err,
             const SystemEnv& env) {
    // A folder that the user merely named fails the isMade test and is left alone; this check must
    // stay ahead of the removal.
    if (!scratch || !NaturalHelperScratch::isMade(*scratch, parent, temporary, env.effectiveUser())) return;
    try {
        AtomicFile::removeTree({scratch->filename().string()}, scratch->parent_path(), env);
    } catch (const std::exception& error) {
        // Reported and not thrown, so a failed removal does not replace the error about the
        // parent.
        if (err) err("Could not remove " + scratch->string() + ": " + error.what());
    }
}

RenderedAudio run(const Request& request, const Step& step) {
    const SystemEnv& env = *request.env;
    // When a parent ends, the system gives its child another parent. With parent 500, getppid
    // stops returning 500 then, even if that number is later used again.
    NaturalHelperRun::Request guard{.parent = request.parent,
                                    .isAlive = [parentProcess = request.parentProcess,
                                                parent = request.parent] { return parentProcess() == parent; },
                                    .output = request.output,
                                    .lockFolder = request.lockFolder,
                                    .interval = std::chrono::milliseconds(200),
                                    .waiting =
                                        [err = request.err, output = request.output] {
                                            if (err) err(NaturalHelperRun::waitingNotice(output));
                                        },
                                    .parentEnded =
                                        [&request, &env] {
                                            // The request is captured by reference, which holds
                                            // because whileParentRuns is called before run()
                                            // returns.
                                            cleanUp(request.scratch, request.parent, request.temporary,
                                                    request.err, env);
                                        },
                                    .stop = {},
                                    .env = env};
    return NaturalHelperRun::whileParentRuns(
        guard, [&](std::stop_token stop) { return step(request.output, std::move(stop)); });
}

}  // namespace auren::SayHelperGuard
