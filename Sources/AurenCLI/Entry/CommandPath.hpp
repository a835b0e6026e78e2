#pragma once

#include <filesystem>
#include <string>

namespace auren {

// A path given on the command line as the tool takes it: a leading "~" or
// "~user" expanded, a relative path taken from the current folder, "." and
// ".." components resolved (without looking at the disk) and a trailing
// slash dropped.
std::filesystem::path commandPath(const std::string& text);

}  // namespace auren
