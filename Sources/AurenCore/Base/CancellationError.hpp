#pragma once

#include <exception>

namespace auren {

// Thrown where cancelled work unwinds. Caught as its own type, never by
// matching a message.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

}  // namespace auren
