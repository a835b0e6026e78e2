#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel session languages <path> --languages <list> [--force] [--json]
//
// Makes a finished meeting multilingual after the fact
// (SessionLanguagesCommand): its saved audio transcribed again in each
// language named, merged passage by passage, its speakers labelled again and
// its transcript files rewritten. Prints each new progress line, the summary
// or the post-processing record as JSON, and the speaker notes of the result;
// ends with the body's exit code. A faulty list is a usage error before the
// session is touched. Installs no interrupt handling: Ctrl-C ends the process
// and its locks go with it.
class SessionLanguages final : public Command {
public:
    static constexpr const char* name = "languages";
    static constexpr const char* abstract =
        "Detect the languages of a finished session, passage by passage, and label its speakers again.";

    static std::string discussion();

    // The notes of the session's speaker snapshot (no profile names, saved
    // voice matches applied), one sentence each; none when the snapshot
    // cannot be loaded. Throws only CancellationError.
    static std::vector<std::string> speakerNotes(const std::filesystem::path& session, const SystemEnv& env);

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    std::string path_;
    std::string languages_;
    bool force_ = false;
    bool json_ = false;
};

}  // namespace auren
