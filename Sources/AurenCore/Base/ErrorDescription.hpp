#pragma once

#include <exception>
#include <string>

namespace auren {

// The description of a caught error, as shown to people and written to logs:
// what() of a standard exception (an AurenError's sentence, the cancellation
// error's "The operation was cancelled."), "An unknown error occurred." for
// anything else, and "" for no error.
std::string errorDescription(const std::exception_ptr& error);

// Whether the caught error is of type E (or derives from it).
template <class E>
bool errorIs(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Whether the error is the cancellation error.
bool isCancellation(const std::exception_ptr& error);

}  // namespace auren
