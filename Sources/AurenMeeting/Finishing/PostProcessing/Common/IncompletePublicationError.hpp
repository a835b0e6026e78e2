#pragma once

#include <exception>
#include <string>
#include <utility>

namespace auren {

// What every "saved, but a later step failed" error of a transcript
// publication shares: the new transcript is current, and `message` is the
// whole sentence shown to the user. Each publisher derives its own type.
class IncompletePublicationError : public std::exception {
public:
    explicit IncompletePublicationError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace auren
