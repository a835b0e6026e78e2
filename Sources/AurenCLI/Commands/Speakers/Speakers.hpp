#pragma once

#include <string>

namespace CLI {
class App;
}

namespace auren {

class CommandTree;

// The `speakers` group: the commands that list and correct the speaker
// labels of one session, in help order. Its help documents the arguments
// every one of them shares.
namespace Speakers {

inline constexpr const char* name = "speakers";
inline constexpr const char* abstract =
    "List and correct the speaker labels of a session, and link speakers to people.";

std::string discussion();

void attach(CommandTree& tree, CLI::App& parent);

}  // namespace Speakers

}  // namespace auren
