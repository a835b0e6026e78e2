#pragma once

#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel speakers list <session> [--turns] [--json]
//
// Prints a session's speakers as a table (SpeakerCommand::listing) or as the
// speaker listing document, and with --turns every turn; then the
// snapshot's notes on standard error. Changes nothing.
class SpeakersList final : public Command {
public:
    static constexpr const char* name = "list";
    static constexpr const char* abstract = "List a session's speakers, and with --turns every turn.";

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string session_;
    bool turns_ = false;
    bool json_ = false;
};

}  // namespace auren
