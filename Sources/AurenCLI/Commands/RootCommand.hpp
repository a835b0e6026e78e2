#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AurenCLI/Entry/CommandTree.hpp"

// The tool's root command (Auren::name) with the table of its subcommands,
// and the process entry.
namespace auren::RootCommand {

// The root command with its subcommands, in help order, over the live
// services.
std::unique_ptr<CommandTree> makeTree();

// The process entry: installs the system spell checker, then parses the
// arguments (without the program name), runs the chosen command and returns
// the exit status (CommandTree::run).
int main(const std::vector<std::string>& arguments);

}  // namespace auren::RootCommand
