#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"

namespace CLI {
class App;
}

namespace auren {

// The tool's command tree over the argument parser: groups hold
// subcommands (listed in help in the order they are added) and run nothing
// themselves; each leaf is a Command. `run` parses the arguments, runs the
// chosen command and turns every way it ends into the exit status:
//
//   0   the command returned; help (also a group or the root named alone,
//       which prints its help) and --version, printed on standard output
//   1   an error thrown by a command: "Error: <description>" on standard error
//   64  arguments the parser refuses, or a ValidationError: "Error: <message>",
//       the usage and a pointer to --help on standard error
//   n   an ExitCode(n), with nothing printed
//
// A write to standard output that failed overrides all of these with 1:
// "Cannot write to standard output: <reason>." on standard error, or nothing
// when the reader has gone (a broken pipe). Commands that print as they go
// stop early when Console::outputFailure() is set.
class CommandTree {
public:
    // The root command: its name, abstract and version (--version).
    CommandTree(const std::string& name, const std::string& abstract, const std::string& version);
    ~CommandTree();
    CommandTree(const CommandTree&) = delete;
    CommandTree& operator=(const CommandTree&) = delete;

    CLI::App& root();

    // A group under `parent` with no body of its own.
    CLI::App& group(CLI::App& parent, const std::string& name, const std::string& abstract);

    // A leaf command under `parent`.
    void add(CLI::App& parent, const std::string& name, const std::string& abstract,
             std::unique_ptr<Command> command);

    // Parses `arguments` (without the program name), runs and maps the end.
    int run(const std::vector<std::string>& arguments);

private:
    int parseAndRun(const std::vector<std::string>& arguments);

    std::unique_ptr<CLI::App> root_;
    std::map<const CLI::App*, std::unique_ptr<Command>> commands_;
};

}  // namespace auren
