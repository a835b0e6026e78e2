#pragma once

#include <functional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// What the session commands that make one pass over a saved meeting
// (deep-transcribe, echo-analyze, fix-words) declare alike: the required
// <path> (a .auren folder or a session ID), --force and --json, each with the
// command's own help text, around the options of the command's own.
class SessionPassCommand : public Command {
protected:
    // The help texts of <path>, --force and --json.
    struct Help {
        const char* path;
        const char* force;
        const char* json;
    };

    // Sets the discussion and declares, in this order: <path>, --force, what
    // `more` declares, --json.
    void declare(CLI::App& app, const std::string& discussion, const Help& help,
                 const std::function<void(CLI::App&)>& more = {});

    std::string path_;
    bool force_ = false;
    bool json_ = false;
};

}  // namespace auren
