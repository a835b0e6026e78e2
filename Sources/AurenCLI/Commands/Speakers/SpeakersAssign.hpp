#pragma once

#include <string>

#include "AurenCLI/Commands/Speakers/SpeakerTurnsCommand.hpp"

namespace auren {

// murmel speakers assign <session> <turns>... --to <target> [--track mic|system]
//
// Gives turns to a listed speaker, to the unknown speaker (--to unknown), or
// to a new speaker "user:<UUID>" (--to new, or new:NAME when no speaker has
// that name yet; with a speaker of that name, the turns go to that speaker).
// Every turn argument is resolved before the target is looked at.
class SpeakersAssign final : public SpeakerTurnsCommand {
public:
    static constexpr const char* name = "assign";
    static constexpr const char* abstract =
        "Give turns to another speaker, to the unknown speaker, or to a new speaker.";

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string to_;
};

}  // namespace auren
