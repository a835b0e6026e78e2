#pragma once

namespace CLI {
class App;
}

namespace auren {

class CommandTree;

// The `record` group: its subcommands in help order.
namespace Record {

inline constexpr const char* name = "record";
inline constexpr const char* abstract = "Record microphone and system audio with a growing local transcript.";

void attach(CommandTree& tree, CLI::App& parent);

}  // namespace Record

}  // namespace auren
