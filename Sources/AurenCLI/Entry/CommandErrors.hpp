#pragma once

#include <exception>
#include <string>

namespace auren {

// A refused argument, option value or combination, thrown by a command's
// validation (or by its run, for a problem of its arguments met later): the
// tool prints "Error: <message>" with the command's usage on standard error
// and exits with the usage status 64.
class ValidationError : public std::exception {
public:
    explicit ValidationError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Ends the tool with `code` and prints nothing more: a command that has
// already said what happened (3 for a partly done job, 1 after its own
// message, 128 + signal after an interrupt).
class ExitCode : public std::exception {
public:
    explicit ExitCode(int code) : code_(code) {}
    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return "exit"; }

private:
    int code_;
};

// The tool's exit statuses.
namespace ExitStatus {
inline constexpr int success = 0;
inline constexpr int failure = 1;
inline constexpr int partial = 3;
inline constexpr int usage = 64;
// 128 + SIGHUP: a command its closed terminal ended.
inline constexpr int hangup = 129;
}  // namespace ExitStatus

}  // namespace auren
