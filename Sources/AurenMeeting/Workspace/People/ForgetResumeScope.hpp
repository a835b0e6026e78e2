#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace auren::ForgetResumeScope {

// The first arguments whose commands finish unfinished forgets first.
inline const std::array<std::string, 3> commands{"people", "speakers", "session"};

// The first two arguments of the commands that only read and never resume.
inline const std::array<std::pair<std::string, std::string>, 1> readOnly{
    std::pair<std::string, std::string>{"session", "echo-label-stats"}};

// Whether the command the arguments (without the program's own name) name is
// preceded by finishing unfinished forgets. The arguments are compared as
// typed: an option before the command word means no resume.
bool applies(const std::vector<std::string>& arguments);

}  // namespace auren::ForgetResumeScope
