#pragma once

namespace CLI {
class App;
}

namespace auren {

// One command of the tool. The tree makes it, lets it declare its arguments
// and options on its parser node, and after a successful parse calls
// `validate()` (a ValidationError becomes the usage status 64) and `run()`
// (an ExitCode ends the tool with its code; any other exception prints
// "Error: <description>" and ends it with 1).
class Command {
public:
    virtual ~Command() = default;
    virtual void configure(CLI::App& app) = 0;
    virtual void validate() {}
    virtual void run() = 0;
};

}  // namespace auren
