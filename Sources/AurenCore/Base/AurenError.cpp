/*
 * Builds each error through a named factory, since the constructor is private, and turns a kind
 * back into its fixed word. The message is taken by value and moved on, so a caller passing a
 * temporary pays for no copy.
 */
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

AurenError AurenError::invalidInput(std::string message) { return {Kind::invalidInput, std::move(message)}; }
AurenError AurenError::unavailable(std::string message) { return {Kind::unavailable, std::move(message)}; }
AurenError AurenError::permissionDenied(std::string message) { return {Kind::permissionDenied, std::move(message)}; }
AurenError AurenError::incomplete(std::string message) { return {Kind::incomplete, std::move(message)}; }
AurenError AurenError::io(std::string message) { return {Kind::io, std::move(message)}; }
AurenError AurenError::ofKind(Kind kind, std::string message) { return {kind, std::move(message)}; }

const char* AurenError::caseName(Kind kind) noexcept {
    switch (kind) {
        case Kind::invalidInput: return "invalidInput";
        case Kind::unavailable: return "unavailable";
        case Kind::permissionDenied: return "permissionDenied";
        case Kind::incomplete: return "incomplete";
        case Kind::io: return "io";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "io";
}

}  // namespace auren
