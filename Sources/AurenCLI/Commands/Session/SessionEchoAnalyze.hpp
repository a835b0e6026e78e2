#pragma once

#include <string>

#include "AurenCLI/Commands/Session/SessionPassCommand.hpp"
#include "AurenCLI/Commands/Session/SessionProgressPrinter.hpp"

namespace auren {

// murmel session echo-analyze <path> [--force] [--json]
//
// Finds the call's echo in a call's microphone audio and hides it from the
// speaker labels (SessionEchoAnalyzeCommand), holding the machine-wide job
// lock of the support folder. Prints the outcome's summary, or the outcome
// as JSON, and ends with its exit code; Ctrl-C stops it with the body's
// cancellation message and 128 + the signal.
class SessionEchoAnalyze final : public SessionPassCommand {
public:
    static constexpr const char* name = "echo-analyze";
    static constexpr const char* abstract =
        "Find the call's echo in a call's microphone audio and hide it from the speaker labels.";

    // Prints each progress text on standard error unless it repeats the one
    // printed last (its texts come without a fraction). Safe to call from
    // any thread.
    using ProgressPrinter = SessionProgressPrinter;

    static std::string discussion();

    void configure(CLI::App& app) override;
    void run() override;
};

}  // namespace auren
