/*
 * Summarizes one session with the local model while holding the machine-wide job lock. run()
 * resolves the session and reads the people store, summarize() takes the lock and runs the body on
 * a worker thread, and print() turns the resulting Outcome into output and an exit code. A busy
 * lock, a cancelled start and an unreadable people store become an Outcome too, so they are
 * printed by the same path as the body's own results. Other exceptions pass on to the caller,
 * after the lock is released if it was held.
 */
#include "AurenCLI/Commands/Session/SessionSummarize.hpp"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/CancellableStart.hpp"
#include "AurenCore/Concurrency/InterruptCancellation.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

namespace {

using SessionSummarizeCommand::Outcome;
using SessionSummarizeCommand::Status;


// An outcome of this command's own, made without the body: nothing read,
// nothing written.
Outcome summarizeRefusal(const std::string& sessionID, Status status, std::string message) {
    Outcome outcome;
    outcome.sessionID = sessionID;
    outcome.status = std::move(status);
    outcome.message = std::move(message);
    // The code is failure whatever the status, so print() never takes its summary branch for these
    // outcomes and, without --json, sends just the message to standard error.
    outcome.exitCode = ExitStatus::failure;
    return outcome;
}

// A heading and its items, after an empty line; nothing for no items.
void summarizeList(const char* heading, const std::vector<std::string>& items) {
    if (items.empty()) return;
    // Built as one text and written in one call: items A and B under "Key points" give an empty
    // line, "Key points:", "- A" and "- B".
    std::string text = std::string("\n") + heading + ":";
    for (const std::string& item : items) text += "\n- " + item;
    Console::out(text);
}

}  // namespace

// The figures in this text, such as 8 words or exit code 3, are typed in and not taken from
// constants, so a change of behaviour has to be repeated here.
std::string SessionSummarize::discussion() {
    return "The local model reads the current transcript, with speaker names, part by part, and writes a short title "
           "(at most 8 words), a one- or two-sentence summary, key points and action items into the session's "
           "summary.json; the transcript files (Markdown and JSON) are rewritten with them. Nothing leaves this "
           "computer. The transcript files' heading shows the title unless you named the meeting yourself. A summary "
           "of the current transcript is kept unless --force; this build makes none by itself, so run it after a "
           "meeting, and again when a final transcript replaces the recorded one. Needs the local model (install it with murmel setup "
           "--tidy-model). Exits 0 when the summary was written or is up to date, 3 when it was written but the "
           "transcript files could not be rewritten, and 1 otherwise (the reason is printed), also when another "
           "summary or a final transcript is being made: one runs at a time on this computer. Ctrl-C stops it "
           "without writing anything.";
}

int SessionSummarize::print(const Outcome& outcome, bool json) {
    const int code = outcome.exitCode;
    if (json) {
        Console::json(outcome);
        // The message goes to standard error so that standard output holds the JSON document alone
        // and can still be parsed after a failure.
        if (code != ExitStatus::success) Console::err(outcome.message);
        return code;
    }
    // A summary that was written while the transcript files were not (code 3) comes through here:
    // the summary is shown on standard output and the reason follows on standard error. A failure
    // that carries a summary skips this and prints its message only.
    if (outcome.summary && code != ExitStatus::failure) {
        Console::out(outcome.summary->title + "\n\n" + outcome.summary->summary);
        summarizeList("Key points", outcome.summary->points);
        summarizeList("Action items", outcome.summary->actions);
        if (code != ExitStatus::success) Console::err(outcome.message);
        return code;
    }
    if (code == ExitStatus::success) {
        Console::out(outcome.message);
    } else {
        Console::err(outcome.message);
    }
    return code;
}

SessionSummarize::SessionSummarize(Body body) : body_(std::move(body)) {
    // Calling an empty std::function throws std::bad_function_call. Filling it here lets
    // summarize() call body_ without a check.
    if (!body_) {
        body_ = [](const SessionSummarizeCommand::Request& request, std::chrono::nanoseconds limit,
                   const SessionSummarizeCommand::ModelFunction& model, std::stop_token stop) {
            return SessionSummarizeCommand::run(request, limit, model, std::move(stop));
        };
    }
}

// --answers-request sits in CLI11's empty group, which keeps it out of the help while it is still
// parsed. Its callback runs only when the option is given, so answersRequest_ otherwise stays
// nullopt.
void SessionSummarize::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    app.add_option("path", path_, "Path to a .auren folder, or a session ID.")->required()->type_name("<path>");
    app.add_flag("--force", force_, "Summarize again even when the summary is of the current transcript.");
    app.add_flag("--json", json_, "Print the result as JSON (with the summary).");
    // Only the app passes it: the summary request this run answers.
    app.add_option_function<std::string>(
           "--answers-request", [this](const std::string& value) { answersRequest_ = value; }, "")
        ->type_name("<id>")
        ->group("");
}

// Blocks until the body has answered. A busy lock and a stop before the body began come back as
// outcomes; another exception is rethrown once the interrupt handling is restored and the lock
// released.
Outcome SessionSummarize::summarize(const std::filesystem::path& session, const std::string& sessionID,
                                    const SessionSummarizeCommand::VoiceInputs& voice) const {
    SessionSummarizeCommand::Request request{.env = SystemEnv::host()};
    request.session = session;
    request.force = force_;
    request.selfName = voice.selfName;
    request.profileNames = voice.names;
    request.applyRecognition = voice.recognition;
    request.profileStore = std::make_shared<const SpeakerProfileStore>(AurenPaths::speakerProfiles(), request.env);
    request.answersRequest = answersRequest_;
    // The model's load and answers take minutes on a small computer: each
    // step is said on standard error.
    request.progress = [](const std::string& line) { Console::err(line); };

    // The values are positional and must stay in the order Holder takes them.
    const DeepTranscriptionLock::Holder holder{static_cast<std::int32_t>(::getpid()), sessionID, force_,
                                               std::string(DeepTranscriptionLock::Holder::summaryKind)};
    const auto taken =
        DeepTranscriptionLock::take(holder, DeepTranscriptionLock::file(), lockWait, {.env = SystemEnv::host()});
    // Returns before interrupt handling is set up and before the body is started, so a Ctrl-C
    // during the wait for the lock gets no stopping notice from here.
    if (!taken) return summarizeRefusal(sessionID, Status::busy, DeepTranscriptionLock::busyMessage);

    // Declared before interrupts, whose handler refers to it: locals are destroyed in reverse
    // order, so the handler is gone before start is.
    CancellableStart<Outcome> start;
    InterruptCancellation interrupts([] { Console::err(stoppingNotice); }, [&start] { start.cancel(); });
    const Body& body = body_;
    // This only builds the function. Nothing is loaded until the body calls it with a language.
    const SessionSummarizeCommand::ModelFunction model = [](const std::string& language) {
        // Loading the model takes a while: the installed one is named first.
        const std::filesystem::path root = TidyModel::root();
        if (TidyModel::status(root, SystemEnv::host()) == DeepModelStatus::installed) {
            Console::err("Loading " + shownInput(TidyModel::installedName(root)) + "\u2026");
        }
        // Reached without an installed model as well, just without the notice, so it is this call
        // that settles what the body gets then.
        return OnDeviceSummary::model(language);
    };
    // Holds an unexpected exception until the cleanup below has run; letting it leave the try
    // block directly would skip restore() and release().
    std::exception_ptr failure;
    Outcome outcome;
    try {
        // The task refers to body, request and model in this frame, so they must outlive it; get()
        // waits here for the result.
        outcome = start
                      .start(WorkerPool::current(),
                             [&body, &request, &model](std::stop_token stop) {
                                 return body(request, callTimeout, model, std::move(stop));
                             })
                      .get();
    } catch (const CancellationError&) {
        // Stopped before the body began: nothing was read or written.
        outcome = summarizeRefusal(sessionID, Status::cancelled, SessionSummarizeCommand::cancelledMessage);
    } catch (...) {
        failure = std::current_exception();
    }
    // Interrupt handling ends before the lock is given up, and both happen on the success,
    // cancelled and failure paths alike.
    interrupts.restore();
    taken->release();
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

void SessionSummarize::run() {
    const std::filesystem::path session = SessionLocator::resolve(path_, AurenPaths::sessions());
    const std::string sessionID = SessionFiles::sessionID(session, SystemEnv::host());
    // Stays empty exactly when the people store could not be read, in which case outcome already
    // holds the refusal and summarize() is not called.
    std::optional<SessionSummarizeCommand::VoiceInputs> voice;
    Outcome outcome;
    try {
        // Read ahead of the lock, so an unreadable store is reported without first waiting up to 2
        // seconds for another job to finish.
        voice = SessionSummarizeCommand::VoiceInputs::read(
            SpeakerProfileStore(AurenPaths::speakerProfiles(), SystemEnv::host()));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A cancellation says nothing about the store, so it must not be turned into a store
        // refusal; the bare throw passes on the original exception.
        if (isCancellation(error)) throw;
        outcome = summarizeRefusal(sessionID, SessionSummarizeCommand::peopleStoreStatus(error),
                                   peopleStorePrefix + errorDescription(error));
    }
    if (voice) outcome = summarize(session, sessionID, *voice);
    const int code = print(outcome, json_);
    // Thrown only after print() has written everything, as it ends the command; success returns
    // normally.
    if (code != ExitStatus::success) throw ExitCode(code);
}

}  // namespace auren
