#pragma once

#include <exception>
#include <functional>
#include <string>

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

}  // namespace auren::testsupport
