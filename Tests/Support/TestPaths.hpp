#pragma once

// The folders and files of its build that a test program needs (its helper
// programs, the fixtures of the source tree, the tool it runs), read at run
// time from the file auren-test-paths.txt that the build writes beside the
// test programs. Compiled in, these paths would make every compile command
// name its clone's folder, and the compiler cache would serve no other clone.
//
// The build passes each one as a macro that the compiler includes this file
// for: AUREN_TEST_FIXTURES_DIR is AUREN_TEST_PATH(AUREN_TEST_FIXTURES_DIR), a
// const char* that lives as long as the program.

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#define AUREN_TEST_PATH(name) ::auren::testsupport::testPath(#name)

namespace auren::testsupport {

// "<folder of this program>/auren-test-paths.txt", whose lines are NAME=value.
inline const std::map<std::string, std::string>& testPaths() {
    static const std::map<std::string, std::string> paths = [] {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            throw std::runtime_error("The test program cannot find its own folder (/proc/self/exe): " + error.message() +
                                     ".");
        }
        const std::filesystem::path file = program.parent_path() / "auren-test-paths.txt";
        std::ifstream in(file);
        if (!in) {
            throw std::runtime_error("The test paths file " + file.string() +
                                     " cannot be read; configure the build again to write it.");
        }
        std::map<std::string, std::string> read;
        std::string line;
        while (std::getline(in, line)) {
            if (const auto equals = line.find('='); equals != std::string::npos) {
                read[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        return read;
    }();
    return paths;
}

inline const char* testPath(const char* name) {
    const auto& paths = testPaths();
    const auto found = paths.find(name);
    if (found == paths.end()) {
        throw std::runtime_error(std::string("The test paths file beside the test program has no ") + name +
                                 "; configure the build again.");
    }
    return found->second.c_str();
}

}  // namespace auren::testsupport
