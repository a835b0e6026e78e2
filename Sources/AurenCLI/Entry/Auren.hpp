#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AurenCLI/Entry/CommandTree.hpp"

// The command-line tool `murmel`: its root command with the table of its
// subcommands, and the process entry.
namespace auren::Auren {

inline constexpr const char* name = "murmel";
inline constexpr const char* abstract = "Murmel: local speech tools for Linux.";
inline constexpr const char* version = "1.0.11";

// The root command with its subcommands, in help order, over the live
// services.
std::unique_ptr<CommandTree> makeTree();

// The process entry: installs the system spell checker, then parses the
// arguments (without the program name), runs the chosen command and returns
// the exit status (CommandTree::run).
int main(const std::vector<std::string>& arguments);

}  // namespace auren::Auren
