#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren::AtomicFile {

// Removal of whole entries, folders with everything in them, through open
// folder descriptors whose identity is checked before anything inside them is
// touched; links are unlinked, never followed.

// Removes the entry at `base` + `components` and everything below it, never
// following a link; false when it or a folder leading to it does not exist.
// Every step goes through the file steps of `env`.
bool removeTree(const std::vector<std::string>& components, const std::filesystem::path& base, const SystemEnv& env);

// Empties the open `folder`, named `name` in the open `parent`, removing the
// entries named in `removingLast` last (in that order), then removes the
// folder if `name` still refers to it. True when the folder itself was removed.
// Every step goes through the file steps of `env`.
bool removeOpenFolder(int folder, const std::string& name, int parent, const std::filesystem::path& parentURL,
                      const std::vector<std::string>& removingLast, const SystemEnv& env);

}  // namespace auren::AtomicFile
