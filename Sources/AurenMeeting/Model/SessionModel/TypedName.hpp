#pragma once

#include <optional>
#include <string>

namespace auren {

// The one form of every name typed for a speaker or a person: each run of
// white space or control characters (general category Cc) becomes one
// space, none is kept at either end, and nothing else changes. Absent,
// or nothing left, gives absent.
std::optional<std::string> cleanName(const std::optional<std::string>& name);

// The sentence that refuses a typed name that is not UTF-8 text.
inline constexpr const char* invalidNameMessage = "The name is not valid UTF-8.";

// Where a typed name comes in: throws invalidInput (invalidNameMessage)
// unless the name is absent or UTF-8, so that nothing is stored of it.
void requireValidName(const std::optional<std::string>& name);

}  // namespace auren
