#pragma once

#include "AurenCLI/Commands/Voices/VoicesList.hpp"

namespace CLI {
class App;
}

namespace auren {

class CommandTree;

// The `voices` group: `list`, which is also what `voices` alone runs, with
// the same options.
namespace Voices {

inline constexpr const char* name = "voices";
inline constexpr const char* abstract = "Inspect speech voices.";

void attach(CommandTree& tree, CLI::App& parent, const VoicesList::Services& services);

}  // namespace Voices

}  // namespace auren
