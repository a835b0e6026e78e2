#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren::testsupport {

// What a call throws: the error's sentence, "cancelled" for a cancellation,
// "no error" when it returns.
inline std::string thrownMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

// "<kind>: <message>" of an AurenError, "other: <what>" of any other error,
// "none" for no error.
inline std::string describedError(const std::exception_ptr& error) {
    if (!error) return "none";
    try {
        std::rethrow_exception(error);
    } catch (const AurenError& failure) {
        return std::string(AurenError::caseName(failure.kind())) + ": " + failure.message();
    } catch (const std::exception& failure) {
        return std::string("other: ") + failure.what();
    }
}

// The same of each error, in order.
inline std::vector<std::string> describedErrors(const std::vector<std::exception_ptr>& errors) {
    std::vector<std::string> described;
    for (const auto& error : errors) described.push_back(describedError(error));
    return described;
}

}  // namespace auren::testsupport
