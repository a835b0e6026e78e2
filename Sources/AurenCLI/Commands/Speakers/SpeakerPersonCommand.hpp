#pragma once

#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// What the `speakers` commands about one speaker and one person (link,
// reject) share: <session>, <speaker> and <person>, each required.
class SpeakerPersonCommand : public Command {
protected:
    // The help texts of <speaker> and <person>.
    struct Help {
        const char* speaker;
        const char* person;
    };

    // Sets the discussion and declares <session>, <speaker> and <person>
    // with `help`.
    void declare(CLI::App& app, const std::string& discussion, const Help& help);

    std::string session_;
    std::string speaker_;
    std::string person_;
};

}  // namespace auren
