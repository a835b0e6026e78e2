#pragma once

#include <map>
#include <string>

namespace auren {

// A snapshot of environment variables, so that code reading them can be
// driven by a map of its own in tests.
using Environment = std::map<std::string, std::string>;

// The current process environment.
Environment processEnvironment();

}  // namespace auren
