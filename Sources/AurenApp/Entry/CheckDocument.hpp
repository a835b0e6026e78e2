#pragma once

#include <optional>
#include <string>

namespace auren {

// What `Murmel --check` reports: the app's identity, its permissions and the
// default hold-to-talk key.
struct CheckFacts {
    // Absent prints "missing".
    std::optional<std::string> bundleIdentifier;
    // AudioCapture::microphonePermission's word.
    std::string microphone;
    bool accessibility = false;
    bool inputMonitoring = false;
};

namespace CheckDocument {

// The document: a JSON object of exactly the five text members
// "accessibility", "bundleIdentifier", "defaultShortcut" (always
// "rightOption"), "inputMonitoring" and "microphone", pretty-printed with
// its keys sorted, one member per line, without a final newline.
std::string render(const CheckFacts& facts);

}  // namespace CheckDocument

}  // namespace auren
