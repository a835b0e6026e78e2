#pragma once

#include <optional>
#include <string>

namespace auren {

// Editing a meeting's speaker labels.
class SpeakerEditor {
public:
    // The one form of every name typed for a speaker or a person: each run of
    // white space or control characters (general category Cc) becomes one
    // space, none is kept at either end, and nothing else changes. Absent,
    // or nothing left, gives absent.
    static std::optional<std::string> cleanName(const std::optional<std::string>& name);
};

}  // namespace auren
