#pragma once

#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace auren::testsupport {

// The argument and environment vectors that posix_spawn takes for a child
// of the tests: the program and its arguments, and the tests' environment
// with `environment` set on top (an empty value removes a variable). The
// vectors point into this object, so it outlives the spawn call.
class SpawnVectors {
public:
    SpawnVectors(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment) {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [key, value] : environment) {
            if (value.empty()) {
                variables.erase(key);
            } else {
                variables[key] = value;
            }
        }
        for (const auto& [key, value] : variables) environmentText_.push_back(key + "=" + value);
        argumentText_.push_back(program);
        argumentText_.insert(argumentText_.end(), arguments.begin(), arguments.end());
        for (auto& text : argumentText_) argv_.push_back(text.data());
        argv_.push_back(nullptr);
        for (auto& text : environmentText_) envp_.push_back(text.data());
        envp_.push_back(nullptr);
    }
    SpawnVectors(const SpawnVectors&) = delete;
    SpawnVectors& operator=(const SpawnVectors&) = delete;

    char* const* argv() const noexcept { return argv_.data(); }
    char* const* envp() const noexcept { return envp_.data(); }

private:
    std::vector<std::string> argumentText_;
    std::vector<std::string> environmentText_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

}  // namespace auren::testsupport
