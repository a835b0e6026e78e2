#pragma once

// The command-line tool `murmel`: the root command's name, summary and
// version. Its table of subcommands and the process entry are RootCommand's
// (AurenCLI/Commands/RootCommand.hpp), which sees every command.
namespace auren::Auren {

inline constexpr const char* name = "murmel";
inline constexpr const char* abstract = "Murmel: local speech tools for Linux.";
inline constexpr const char* version = "1.0.11";

}  // namespace auren::Auren
