#pragma once

namespace CLI {
class App;
}

namespace auren {

class CommandTree;

// The `session` group: the commands that work on one recorded meeting, in
// help order.
namespace Session {

inline constexpr const char* name = "session";
inline constexpr const char* abstract = "Inspect and reprocess a portable .auren audio archive.";

void attach(CommandTree& tree, CLI::App& parent);

}  // namespace Session

}  // namespace auren
