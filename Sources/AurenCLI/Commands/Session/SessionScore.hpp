#pragma once

#include <cstdint>
#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel session score <path> --otter <otter> [--collar <seconds>] [--json]
//
// A measuring command, hidden from the group's help: how well a session's
// speaker labels agree with the speakers of Otter's plain-text export of the
// same audio (SessionScorer). Prints counts, seconds and ratios only, as the
// report's five summary lines or as JSON; never a name or a word of the
// export. The folder is a path, or a session ID looked up in the default
// sessions folder. Only reads.
class SessionScore final : public Command {
public:
    static constexpr const char* name = "score";
    static constexpr const char* abstract =
        "Compare a session's speaker labels with Otter's for the same audio (numbers only).";
    static constexpr const char* discussion =
        "Reports \"agreement with Otter\": over the time where both have a speaker, the share whose speaker "
        "differs after the best one-to-one mapping. Prints counts, seconds, and ratios only; with --json the "
        "mapping is keyed by the first 12 hex digits of the SHA-256 of each Otter label. Never prints names or "
        "transcript text.";

    // The largest export read.
    static constexpr std::int64_t maximumOtterBytes = 67'108'864;

    static constexpr const char* collarRefusal = "--collar must be 0 or more seconds.";
    static constexpr const char* notTextRefusal = "The Otter transcript is not UTF-8 text.";

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    std::string path_;
    std::string otter_;
    double collar_ = 0.25;
    bool json_ = false;
};

}  // namespace auren
