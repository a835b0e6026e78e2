#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenMeeting/Workspace/Speakers/LoadedSpeakers.hpp"

namespace auren {

// What the `speakers` commands that change a list of turns (assign,
// exclude) share: <session>, <turns>... (IDs or times) and --track for turns
// given as times, at least one turn required, and the turn IDs they name.
class SpeakerTurnsCommand : public Command {
public:
    void validate() override;

protected:
    // Declares, in this order: <session>, <turns>... with `turnsHelp`, what
    // `more` declares, --track.
    void declare(CLI::App& app, const std::string& turnsHelp, const std::function<void(CLI::App&)>& more = {});

    // The turn each argument names on `loaded`'s labels, in argument order,
    // each once (SpeakerCommand::turnIDs).
    std::vector<std::string> turnIDs(const LoadedSpeakers& loaded) const;

    std::string session_;

private:
    std::vector<std::string> turns_;
    std::optional<std::string> track_;
};

}  // namespace auren
