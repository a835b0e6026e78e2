#pragma once

#include <filesystem>
#include <string>

namespace auren {

// A path given on the command line as the tool takes it: a leading "~" or
// "~user" expanded, a relative path taken from the current folder, "." and
// ".." components resolved (without looking at the disk) and a trailing
// slash dropped.
std::filesystem::path commandPath(const std::string& text);

// Refuses a path given as `name` (an option, "--directory", or an argument,
// "<input>") whose text is not UTF-8, before any work: the tool's records
// and messages hold paths as UTF-8 text. ValidationError "<name> must be a
// UTF-8 path.".
void requireUTF8Path(const std::string& text, const std::string& name);

// The same for text that the tool keeps in its records (a name, an
// application): ValidationError "<name> must be UTF-8 text.".
void requireUTF8Text(const std::string& text, const std::string& name);

}  // namespace auren
