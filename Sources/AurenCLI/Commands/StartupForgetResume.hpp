#pragma once

#include <string>
#include <vector>

#include "AurenCore/Base/Environment.hpp"

// What the tool does before it parses a `people`, `speakers` or `session`
// command: it removes stale voice-sample renders from the private temporary
// folder and finishes the forget and merge requests an earlier process left
// unfinished. A failure is a note on standard error; the command runs anyway.
namespace auren::StartupForgetResume {

// `arguments` without the program's own name.
void run(const std::vector<std::string>& arguments, const Environment& environment);

}  // namespace auren::StartupForgetResume
