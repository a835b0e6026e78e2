/*
 * Reads a held exception by rethrowing it and catching it by type, since an exception_ptr gives no
 * direct access to its object.
 */
#include "AurenCore/Base/ErrorDescription.hpp"

#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

std::string errorDescription(const std::exception_ptr& error) {
    if (!error) return "";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

bool isCancellation(const std::exception_ptr& error) { return errorIs<CancellationError>(error); }

}  // namespace auren
