// A review running a queued relabel: the tool started through the
// review's maintenance launcher with its output in two private temporary
// files, awaited on the main executor, the labels reread and taken in as
// changed outside, and the exit status turned into the sentence the window
// shows.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Live/Launch/TemporaryArtifact.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"

namespace auren {

namespace {

// The tool's two output files.
struct RelabelOutputFiles {
    TemporaryArtifact output;
    TemporaryArtifact errors;
};

// Removes both files on the worker pool, through the file steps of `env`;
// failures are ignored.
Task<void> removeRelabelFiles(RelabelOutputFiles files, std::reference_wrapper<const SystemEnv> env) {
    // The lambda holds its own copies of both artifacts, so the worker does not depend on the
    // caller's. The result is dropped, and with it an exception from the removal, so a caller
    // about to throw still throws its own error.
    co_await ReviewOffload::detachedResult([files, env](std::stop_token) {
        files.output.remove(env);
        files.errors.remove(env);
    });
}

}  // namespace

Task<void> ReviewRelabelling::runRelabel(std::vector<std::string> arguments) {
    session_.requireMainThread();
    // Refused before onRelabelChange(true) is sent, so this path owes no closing call with false.
    if (!session_.state().maintenance) throw AurenError::unavailable("Speakers cannot be labelled from here.");
    // The run suspends several times. Holding the review also keeps this object, which is reached
    // through it, alive until the last line.
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    // Taken before the first suspension, so the launcher that was checked is the one used,
    // whatever the state holds later.
    const std::shared_ptr<MaintenanceLauncher> launcher = session_.state().maintenance;
    if (session_.voiceAnalyser().voices().stoppedPass()) {
        // A pass that was stopped may still be finishing. The tool starts only after it has ended,
        // normally or with an error, and stoppedEnded() then clears the way for the rest.
        LaunchedTask<void> stopped = *session_.voiceAnalyser().voices().stoppedPass();
        try {
            co_await stopped;
        } catch (...) {
            // Only its end matters here.
        }
        session_.voiceAnalyser().voices().stoppedEnded();
    }
    // The handler is looked up at each call, so one set or removed while the tool runs is
    // respected when the end is reported. An empty handler is skipped.
    const auto relabelChanged = [this](bool running) {
        if (const auto onRelabelChange = session_.state().onRelabelChange) onRelabelChange(running);
    };
    // From here the exits below (no folder, a failed start, the normal end) each send false before
    // they throw or return. A new exit has to do the same.
    relabelChanged(true);

    // The files' folder is made (or checked) on the worker pool, through the
    // file layer of the review's environment.
    auto folder = co_await ReviewOffload::detachedResult([env = session_.state().env](std::stop_token) {
        return PrivateTemporaryFolder::ensure(processEnvironment(), env);
    });
    // A worker's failure comes back as a value, not as a throw, so the closing call can be made on
    // the main executor before the error is rethrown.
    if (const auto* failure = std::get_if<std::exception_ptr>(&folder)) {
        relabelChanged(false);
        std::rethrow_exception(*failure);
    }
    const RelabelOutputFiles files{TemporaryArtifact("out", std::get<0>(folder)),
                                   TemporaryArtifact("err", std::get<0>(folder))};
    // Copied because the snapshot may be replaced by the reread below, and the closing log line
    // should name the same session.
    const std::string sessionID = session_.state().snapshot.manifest.id;
    session_.log().notice("Session %{public}s: relabelling from the review window", {sessionID});

    // Joins the launcher's exit callback to a co_await: the callback resolves the status and the
    // coroutine resumes with it.
    auto [resolver, pending] = makePending<std::int32_t>();
    // C++ does not allow co_await inside a catch block, so the error is stored here and the files
    // are removed after the handler has ended.
    std::exception_ptr startError;
    try {
        launcher->run(arguments, files.output.url, files.errors.url,
                      [resolver](std::int32_t status) { resolver.resolve(status); });
    } catch (...) {
        startError = std::current_exception();
    }
    std::int32_t status = 0;
    // Awaited only after a start that did not throw. Otherwise the callback might never come and
    // the run would wait for ever.
    if (!startError) {
        try {
            status = co_await std::move(pending);
        } catch (...) {
            startError = std::current_exception();
        }
    }
    // Without an exit status there is nothing to interpret, so the labels are not reread on this
    // path.
    if (startError) {
        co_await removeRelabelFiles(files, session_.state().env);
        relabelChanged(false);
        std::rethrow_exception(startError);
    }

    // Has to run before the files are removed. If the reading fails, the message stays empty and
    // the fixed sentences below are used.
    auto read = co_await ReviewOffload::detachedResult([files, env = session_.state().env](std::stop_token) {
        return ReviewCommandMessage::read(files.output.url, files.errors.url, env);
    });
    std::optional<std::string> message;
    if (auto* found = std::get_if<0>(&read)) message = std::move(*found);
    session_.log().notice("Session %{public}s: relabel ended with %{public}d", {sessionID, std::to_string(status)});

    std::optional<std::string> rereadProblem;
    // The labels are reread whatever the status was, after 1 just as after 0.
    try {
        SpeakerSessionSnapshot fresh = co_await session_.labelRereads().loadSnapshot();
        session_.labelRereads().adopt({.fresh = std::move(fresh), .external = true});
    } catch (...) {
        rereadProblem = errorDescription(std::current_exception());
    }
    // A failed reread does not change the outcome of the run: with status 0 the method still
    // returns normally, while the labels are held with this explanation.
    if (rereadProblem) {
        session_.labelRereads().holdUnreread(std::nullopt,
                     "The window could not reread the speaker labels after labelling them again: " + *rereadProblem);
    }

    // With status 1 and an export still pending, for example, the rewrite is marked again; with 0
    // or 3 it is not.
    if (status == 0 || status == 3) {
        session_.state().exports->written();
    } else if (session_.state().exports->pending) {
        session_.exportFiles().markPending();
    }
    co_await removeRelabelFiles(files, session_.state().env);
    relabelChanged(false);
    // Status 2 without a message, for example, ends in "Murmel could not label the speakers again
    // (code 2)."
    if (status == 0) co_return;
    if (status == 3) throw AurenError::incomplete(message.value_or("The speakers were not labelled again."));
    throw AurenError::unavailable(
        message.value_or("Murmel could not label the speakers again (code " + std::to_string(status) + ")."));
}

}  // namespace auren
