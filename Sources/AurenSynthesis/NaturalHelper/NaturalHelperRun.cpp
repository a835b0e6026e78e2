/*
 * Runs a render under its output's lock, with one stop source that the caller's stop and the
 * parent's exit both trigger. The lock wait and the body share its token, so either event ends
 * whichever is under way.
 */
#include "AurenSynthesis/NaturalHelper/NaturalHelperRun.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalOutputLock.hpp"
#include "AurenSynthesis/NaturalHelper/ProcessExitWatch.hpp"

namespace auren::NaturalHelperRun {

std::string waitingNotice(const std::filesystem::path& output) {
    return "Waiting for an earlier render of " + output.filename().string() + " to stop.";
}

void runWhileParent(const Request& request, const std::function<void(std::stop_token)>& body) {
    std::stop_source render;
    std::stop_callback forward(request.stop, [&render] { render.request_stop(); });
    ProcessExitWatch watch({request.parent, request.isAlive, [&render] { render.request_stop(); }, request.env});
    try {
        UniqueFD lock = NaturalOutputLock::acquire({request.output, request.lockFolder, request.interval,
                                                    request.waiting, render.get_token(), request.env});
        // Gives the lock back when the try block is left, so before the handler below runs
        // parentEnded.
        struct Release {
            UniqueFD& fd;
            const SystemEnv& env;
            ~Release() { NaturalOutputLock::release(std::move(fd), env); }
        } release{lock, request.env.get()};
        // A stop may arrive just as the lock is gained.
        if (render.stop_requested()) throw CancellationError();
        body(render.get_token());
    } catch (...) {
        // Cancelled first, so that fired() is settled when read.
        watch.cancel();
        if (!watch.fired()) throw;
        if (request.parentEnded) request.parentEnded();
        throw AurenError::incomplete("The process that started this render has quit.");
    }
    watch.cancel();
}

}  // namespace auren::NaturalHelperRun
