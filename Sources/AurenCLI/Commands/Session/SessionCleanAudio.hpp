#pragma once

#include <cstdint>
#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel session clean-audio <path> --older-than <days> [--dry-run] [--json]
//
// What the app's automatic audio clean-up runs for one meeting: the session
// argument resolved, then SessionAudioCleanupCommand under the support
// folder's job lock, with the rule's own row reader and audio check. Prints
// the outcome's sentence or the outcome as JSON and ends with 3 when the
// audio stays. --older-than below 1 is a usage error before anything is
// read. Installs no interrupt handling: Ctrl-C ends the process and its
// locks go with it.
class SessionCleanAudio final : public Command {
public:
    static constexpr const char* name = "clean-audio";
    static constexpr const char* abstract = "Delete a finished meeting's audio if the automatic audio cleanup allows it.";

    static std::string discussion();

    // The check of --older-than's text: a decimal whole number in 64 bits,
    // with an optional sign, rewritten as that number's plain digits; else
    // the refusal ("Could not convert: --older-than = <text>").
    static std::string decimalDays(std::string& text);

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string path_;
    std::int64_t olderThan_ = 0;
    bool dryRun_ = false;
    bool json_ = false;
};

}  // namespace auren
