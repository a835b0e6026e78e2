#pragma once

#include <exception>
#include <optional>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

// The kind of a caught AurenError; nothing for any other error and for no
// error at all.
inline std::optional<AurenError::Kind> errorKind(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const AurenError& failure) {
        return failure.kind();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace auren
