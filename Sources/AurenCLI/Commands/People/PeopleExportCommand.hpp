#pragma once

#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel people export [-o <file>] [--include-voiceprints]
//
// The people export document (names, meetings, sample details and, when
// asked, each sample's voiceprint) and a line feed, on standard output or in
// a new file (mode 0600, never over an existing entry) whose absolute path is
// printed. Voiceprints are never printed to a terminal, and writing them is
// always announced on standard error first. The store is only read.
class PeopleExportCommand final : public Command {
public:
    static constexpr const char* name = "export";
    static constexpr const char* abstract = "Write people and their voice sample details as JSON.";
    static constexpr const char* voiceprintsWarning =
        "This file contains voiceprints, which are biometric data about the people in it.";

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    std::optional<std::string> output_;
    bool includeVoiceprints_ = false;
};

}  // namespace auren
