#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace auren::testsupport {

// Sets an environment variable for the scope (or unsets it with nothing)
// and puts the previous value back afterwards.
class EnvironmentScope {
public:
    EnvironmentScope(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* previous = ::getenv(name_.c_str())) previous_ = previous;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~EnvironmentScope() {
        if (previous_) {
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace auren::testsupport
