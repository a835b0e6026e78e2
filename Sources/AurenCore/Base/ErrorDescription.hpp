#pragma once

#include <exception>
#include <string>

namespace auren {

// The description of a caught error, as shown to people and written to logs:
// what() of a standard exception (an AurenError's sentence, the cancellation
// error's "The operation was cancelled."), "An unknown error occurred." for
// anything else, and "" for no error.
std::string errorDescription(const std::exception_ptr& error);

// Whether the error is the cancellation error.
bool isCancellation(const std::exception_ptr& error);

}  // namespace auren
