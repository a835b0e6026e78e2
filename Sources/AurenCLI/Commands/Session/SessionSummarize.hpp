#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"

namespace auren {

// murmel session summarize <path> [--force] [--json]
//
// Writes a finished meeting's title, summary, key points and action items
// with the local model (SessionSummarizeCommand) and prints them, or the
// outcome as JSON. Reads who the people are first (an unreadable people
// store is an outcome of its own, made without the lock), then holds the
// machine-wide job lock of the support folder for the run (kind "summary",
// waiting at most 2 seconds; "busy" when another job keeps it). Ctrl-C
// stops the body with the "Stopping…" notice and ends with the body's
// "cancelled" outcome (exit 1); a second Ctrl-C ends the process at once.
// The hidden --answers-request carries the app's summary request id into
// the written summary.
class SessionSummarize final : public Command {
public:
    static constexpr const char* name = "summarize";
    static constexpr const char* abstract =
        "Write a finished session's title, summary, key points and action items with the local model.";

    // The longest each call of the model may take.
    static constexpr std::chrono::seconds callTimeout{90};
    // How long the job lock is waited for.
    static constexpr std::chrono::seconds lockWait{2};
    static constexpr const char* stoppingNotice = "Stopping\u2026 (press Ctrl-C again to quit at once)";
    static constexpr const char* peopleStorePrefix = "Cannot read the people store: ";

    // What the command runs for a meeting: SessionSummarizeCommand::run, or
    // a test's stand-in. Called on a worker thread with the request, the
    // per-call limit, the model chooser and the stop token Ctrl-C stops.
    using Body = std::function<SessionSummarizeCommand::Outcome(
        const SessionSummarizeCommand::Request& request, std::chrono::nanoseconds callTimeout,
        const SessionSummarizeCommand::ModelFunction& model, std::stop_token stop)>;

    static std::string discussion();

    // Prints `outcome` as the command does and answers its exit code: with
    // `json` the document on standard output (and the message on standard
    // error unless the code is 0); otherwise a summary that is not a failure
    // as its title, summary, key points and action items on standard output,
    // else the message (standard output for 0, standard error otherwise).
    static int print(const SessionSummarizeCommand::Outcome& outcome, bool json);

    // `body` empty: SessionSummarizeCommand::run.
    explicit SessionSummarize(Body body = {});

    void configure(CLI::App& app) override;
    void run() override;

private:
    SessionSummarizeCommand::Outcome summarize(const std::filesystem::path& session, const std::string& sessionID,
                                               const SessionSummarizeCommand::VoiceInputs& voice) const;

    Body body_;
    std::string path_;
    bool force_ = false;
    bool json_ = false;
    std::optional<std::string> answersRequest_;
};

}  // namespace auren
