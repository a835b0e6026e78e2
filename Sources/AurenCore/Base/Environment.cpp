/*
 * Copies the process environment into a map, splitting at the first "=", so values may contain
 * more of them.
 */
#include "AurenCore/Base/Environment.hpp"

#include <unistd.h>

namespace auren {

Environment processEnvironment() {
    Environment result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        // emplace keeps the first of duplicate names.
        result.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return result;
}

}  // namespace auren
