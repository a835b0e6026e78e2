#pragma once

#include <string>

#include "AurenCLI/Commands/Session/SessionPassCommand.hpp"

namespace auren {

// murmel session fix-words <path> [--force] [--json]
//
// Fixes a finished meeting's misheard words again with today's corrections
// and word list (SessionWordFixesCommand), as every meeting is fixed after
// its recording. Prints each new progress line, the summary or the
// post-processing record as JSON, the speaker notes after a run that was
// done or partly done, and ends with the outcome's exit code. Installs no
// interrupt handling: Ctrl-C ends the process and its locks go with it.
class SessionFixWords final : public SessionPassCommand {
public:
    static constexpr const char* name = "fix-words";
    static constexpr const char* abstract =
        "Fix a finished session's misheard words with today's corrections and word list.";

    static std::string discussion();

    void configure(CLI::App& app) override;
    void run() override;
};

}  // namespace auren
