#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "Support/ChildProcess.hpp"

namespace auren::testsupport {

// Runs a fixture-writing script with Debian's python (the one with torch and
// NumPy) and `arguments` after it; throws `failure` when the script fails.
inline void runPythonScript(const char* script, const std::vector<std::string>& arguments, const char* failure) {
    std::vector<std::string> command{"-c", script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess python("/usr/bin/python3", command);
    python.closeInput();
    python.readAll();
    if (python.wait() != 0) throw std::runtime_error(failure);
}

}  // namespace auren::testsupport
