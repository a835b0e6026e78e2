#pragma once

#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel speakers undo <session>
//
// Takes back the newest speaker change of the session (every edit of its
// batch, saved as one batch of reverts); run again, the one before.
class SpeakersUndo final : public Command {
public:
    static constexpr const char* name = "undo";
    static constexpr const char* abstract = "Undo the newest speaker change; run it again to undo the one before.";

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string session_;
};

}  // namespace auren
