#pragma once

#include <string>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren::ReadingTrash {

// Moves `file` to the user's freedesktop Trash, recording `original` as the
// place it is restored to: the home trash ($XDG_DATA_HOME/Trash) when it
// lies on that volume, else its volume's own trash (.Trash-<uid>), with the
// path relative to the volume's top. Throws AurenError when it cannot.
void move(const std::string& file, const std::string& original, const Environment& environment,
          const SystemEnv& env);

}  // namespace auren::ReadingTrash
