/*
 * Builds the parser's tree of groups and leaf commands, then parses the arguments, runs the chosen
 * leaf and turns the outcome into an exit status. Leaves are found through a map from parser node
 * to Command, so a node absent from it is a group or the root. When parsing ends in help or a
 * refusal, the arguments are walked again to see whether an unknown command name is the real
 * cause. A failed write to standard output is checked last and overrides the status.
 */
#include "AurenCLI/Entry/CommandTree.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandSuggestion.hpp"
#include "AurenCLI/Entry/HelpText.hpp"
#include "AurenCore/Text/ShownInput.hpp"

namespace auren {

namespace {

// The minimum of 0 lets a group named alone parse without error, so that parseAndRun can answer
// with its help; the maximum of 1 makes the path to a command unique.
void atMostOneSubcommand(CLI::App& app) { app.require_subcommand(0, 1); }

// The deepest command the parser reached.
const CLI::App* chosen(const CLI::App& root) {
    const CLI::App* current = &root;
    for (;;) {
        // Without a filter this gives only the subcommands met in the parse, at most one a level,
        // so front() is the whole choice.
        const auto selected = current->get_subcommands();
        if (selected.empty()) return current;
        current = selected.front();
    }
}

// "murmel record stop": the names from the root down to `app`.
std::string commandPath(const CLI::App* app) {
    std::string path = app->get_name();
    for (const CLI::App* parent = app->get_parent(); parent != nullptr; parent = parent->get_parent()) {
        path = parent->get_name() + " " + path;
    }
    return path;
}

// Prints the message, the usage of `app` and a pointer to its help as one write, so output of
// other threads cannot fall between them. The message may quote what the user typed, hence the
// removal of control characters.
int usageError(const CLI::App& app, const std::string& message) {
    std::string text = "Error: " + withoutControlCharacters(message) + "\n";
    text += CLI::Formatter().make_usage(&app, commandPath(&app));
    text += "See '" + commandPath(&app) + " --help'.\n";
    Console::write(text, Console::Stream::error);
    return ExitStatus::usage;
}

void printHelp(const std::string& text) {
    Console::write(HelpText::wrapped(text, HelpText::width()), Console::Stream::output);
}

struct UnknownCommand {
    const CLI::App* group;
    std::string name;
};

// The first word of the arguments that stands where the root or a group
// expects one of its commands and names none of them; none when every such
// word names a command (the parser's refusal is about something else).
std::optional<UnknownCommand> unknownCommand(const CLI::App& root, const std::vector<std::string>& arguments,
                                             const std::function<bool(const CLI::App*)>& isLeaf) {
    const CLI::App* current = &root;
    for (const auto& argument : arguments) {
        // After "--" the words are plain arguments, so none of them is judged as a command name.
        if (argument == "--") return std::nullopt;
        if (argument.starts_with("-")) continue;
        // Words after a leaf are its own arguments; in "murmel record stop" the walk passes the
        // group "record" and ends at a leaf "stop".
        if (isLeaf(current)) return std::nullopt;
        const CLI::App* next = nullptr;
        // The filter that accepts everything lists all registered subcommands, where a call
        // without one would list only the parsed ones.
        for (const CLI::App* sub : current->get_subcommands([](const CLI::App*) { return true; })) {
            if (sub->check_name(argument)) next = sub;
        }
        // The group is returned with the word, so the usage and the suggestion come from the level
        // where the walk stopped.
        if (next == nullptr) return UnknownCommand{current, argument};
        current = next;
    }
    return std::nullopt;
}

std::string unknownCommandMessage(const UnknownCommand& unknown) {
    std::vector<std::string> names;
    for (const CLI::App* sub : unknown.group->get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(sub->get_name());
    }
    std::string message = "Unknown command " + unknown.name + ".";
    if (const auto suggestion = closestCommand(unknown.name, names)) message += " Did you mean " + *suggestion + "?";
    return message;
}

// A command whose standard output failed ends with the failure status
// whatever else happened to it: quietly when the reader has gone (EPIPE),
// else with one line that gives the reason.
std::optional<int> outputFailureStatus() {
    // Called once the command has ended, because a write may fail as late as its last line.
    const auto error = Console::outputFailure();
    if (!error) return std::nullopt;
    if (*error != EPIPE) {
        Console::err("Cannot write to standard output: " + std::error_code(*error, std::generic_category()).message() +
                     ".");
    }
    return ExitStatus::failure;
}

}  // namespace

CommandTree::CommandTree(const std::string& name, const std::string& abstract, const std::string& version)
    : root_(std::make_unique<CLI::App>(abstract, name)) {
    root_->set_version_flag("--version", version);
    atMostOneSubcommand(*root_);
}

// Defined here, where CLI::App is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
CommandTree::~CommandTree() = default;

CLI::App& CommandTree::root() { return *root_; }

CLI::App& CommandTree::group(CLI::App& parent, const std::string& name, const std::string& abstract) {
    CLI::App* app = parent.add_subcommand(name, abstract);
    atMostOneSubcommand(*app);
    return *app;
}

void CommandTree::add(CLI::App& parent, const std::string& name, const std::string& abstract,
                      std::unique_ptr<Command> command) {
    CLI::App* app = parent.add_subcommand(name, abstract);
    // The command may bind its own fields to the parser node here; moving the unique_ptr into the
    // map afterwards does not move the object, so such bindings hold.
    command->configure(*app);
    commands_.emplace(app, std::move(command));
}

int CommandTree::run(const std::vector<std::string>& arguments) {
    const int status = parseAndRun(arguments);
    // The command runs first and the check follows, so even a success or an ExitCode gives way to
    // a failed output.
    return outputFailureStatus().value_or(status);
}

int CommandTree::parseAndRun(const std::vector<std::string>& arguments) {
    // The parser expects the program name in front, as in main. The pointers borrow from root_ and
    // `arguments`, which both outlive the parse.
    std::vector<const char*> argv{root_->get_name().c_str()};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    const auto isLeaf = [this](const CLI::App* app) { return commands_.contains(app); };
    try {
        // The help and version signals derive from CLI::ParseError, so their handlers must stand
        // before the general one or it would take them.
        root_->parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        // Help for a command the tool lacks is no help: the word is refused.
        if (const auto unknown = unknownCommand(*root_, arguments, isLeaf)) {
            return usageError(*unknown->group, unknownCommandMessage(*unknown));
        }
        // The parser hands the help request down to the subcommand it reached, so this prints that
        // command's help, not always the root's.
        printHelp(root_->help());
        return ExitStatus::success;
    } catch (const CLI::CallForAllHelp&) {
        if (const auto unknown = unknownCommand(*root_, arguments, isLeaf)) {
            return usageError(*unknown->group, unknownCommandMessage(*unknown));
        }
        printHelp(root_->help("", CLI::AppFormatMode::All));
        return ExitStatus::success;
    } catch (const CLI::CallForVersion& version) {
        Console::out(version.what());
        return ExitStatus::success;
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return ExitStatus::success;
        if (const auto unknown = unknownCommand(*root_, arguments, isLeaf)) {
            return usageError(*unknown->group, unknownCommandMessage(*unknown));
        }
        // No unknown name explains the refusal, so the parser's own message is shown with the
        // usage of the deepest command reached.
        return usageError(*chosen(*root_), error.what());
    }

    const CLI::App* app = chosen(*root_);
    const auto found = commands_.find(app);
    if (found == commands_.end()) {
        // A group, or the root, named alone shows its help.
        printHelp(root_->help());
        return ExitStatus::success;
    }
    Command& command = *found->second;
    try {
        // Validation comes before run, so a refused argument ends the command before its work
        // starts. ValidationError and ExitCode are both std::exception, so they are caught ahead
        // of it; otherwise a usage error would end with 1 instead of 64.
        command.validate();
        command.run();
        return ExitStatus::success;
    } catch (const ValidationError& error) {
        // A ValidationError thrown by run() lands here too and shows the usage of the leaf itself.
        return usageError(*app, error.what());
    } catch (const ExitCode& exit) {
        return exit.code();
    } catch (const std::exception& error) {
        // A command stopped because its output failed says nothing more.
        if (Console::outputFailure()) return ExitStatus::failure;
        Console::err("Error: " + withoutControlCharacters(error.what()));
        return ExitStatus::failure;
    } catch (...) {
        // Anything thrown that is not a std::exception carries no text to show, so a fixed message
        // stands in for it, again only while the output still works.
        if (Console::outputFailure()) return ExitStatus::failure;
        Console::err("Error: The command failed.");
        return ExitStatus::failure;
    }
}

}  // namespace auren
