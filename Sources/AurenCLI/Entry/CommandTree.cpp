#include "AurenCLI/Entry/CommandTree.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"

namespace auren {

namespace {

void atMostOneSubcommand(CLI::App& app) { app.require_subcommand(0, 1); }

// The deepest command the parser reached.
const CLI::App* chosen(const CLI::App& root) {
    const CLI::App* current = &root;
    for (;;) {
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

int usageError(const CLI::App& app, const std::string& message) {
    std::string text = "Error: " + message + "\n";
    text += CLI::Formatter().make_usage(&app, commandPath(&app));
    text += "See '" + commandPath(&app) + " --help'.\n";
    Console::write(text, Console::Stream::error);
    return ExitStatus::usage;
}

}  // namespace

CommandTree::CommandTree(const std::string& name, const std::string& abstract, const std::string& version)
    : root_(std::make_unique<CLI::App>(abstract, name)) {
    root_->set_version_flag("--version", version);
    atMostOneSubcommand(*root_);
}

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
    command->configure(*app);
    commands_.emplace(app, std::move(command));
}

int CommandTree::run(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{root_->get_name().c_str()};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    try {
        root_->parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        Console::write(root_->help(), Console::Stream::output);
        return ExitStatus::success;
    } catch (const CLI::CallForAllHelp&) {
        Console::write(root_->help("", CLI::AppFormatMode::All), Console::Stream::output);
        return ExitStatus::success;
    } catch (const CLI::CallForVersion& version) {
        Console::out(version.what());
        return ExitStatus::success;
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return ExitStatus::success;
        return usageError(*chosen(*root_), error.what());
    }

    const CLI::App* app = chosen(*root_);
    const auto found = commands_.find(app);
    if (found == commands_.end()) {
        // A group, or the root, named alone shows its help.
        Console::write(root_->help(), Console::Stream::output);
        return ExitStatus::success;
    }
    Command& command = *found->second;
    try {
        command.validate();
        command.run();
        return ExitStatus::success;
    } catch (const ValidationError& error) {
        return usageError(*app, error.what());
    } catch (const ExitCode& exit) {
        return exit.code();
    } catch (const std::exception& error) {
        Console::err(std::string("Error: ") + error.what());
        return ExitStatus::failure;
    } catch (...) {
        Console::err("Error: The command failed.");
        return ExitStatus::failure;
    }
}

}  // namespace auren
