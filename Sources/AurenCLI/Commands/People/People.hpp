#pragma once

#include <string>

namespace CLI {
class App;
}

namespace auren {

class CommandTree;

// The `people` group: the commands that list, rename, merge and forget the
// people Murmel knows by name and their remembered voices, in help order.
// Its help explains where the voices are kept and what a person argument is.
namespace People {

inline constexpr const char* name = "people";
inline constexpr const char* abstract = "Manage the people Murmel knows by name, and their remembered voices.";

std::string discussion();

void attach(CommandTree& tree, CLI::App& parent);

}  // namespace People

}  // namespace auren
