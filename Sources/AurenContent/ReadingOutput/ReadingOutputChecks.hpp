#pragma once

#include <cstddef>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The checks of a reading's folders and output before any audio is made.
// Each fails with AurenError (invalidInput unless said otherwise) whose
// sentence begins with the role it is given ("Output folder", "Readings
// folder", ...).
namespace ReadingOutput {

// The folder exists, is a folder, allows names of `names` bytes, and lets
// a probe file be created, renamed and removed (through `env`'s file steps).
void checkFolder(const SystemEnv& env, const std::string& folder, const std::string& role, std::size_t names);

// The folder's volume allows names of `names` bytes.
void checkNameLimit(const std::string& folder, const std::string& role, std::size_t names);

// Every path a reading makes beside the output stays below 1024 bytes.
void checkPathLength(const std::string& output);

// The output's folder, its name on that folder's volume, its path length
// and, unless `allowExisting`, that nothing is there yet.
void checkDestination(const SystemEnv& env, const std::string& output, bool allowExisting);

// Whether anything is at the path, a final symbolic link not followed;
// AurenError io "Could not check <path>: <error>" when that cannot be told.
bool exists(const std::string& path);

}  // namespace ReadingOutput

}  // namespace auren
