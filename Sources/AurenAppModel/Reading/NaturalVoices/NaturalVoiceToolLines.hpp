#pragma once

#include <string>

// What the app reads of the tool's standard error.
namespace auren::NaturalVoiceToolLines {

// The line with every "Error: " taken out: the tool's sentence alone.
inline std::string withoutErrorPrefix(std::string line) {
    static const std::string prefix = "Error: ";
    for (std::size_t at = line.find(prefix); at != std::string::npos; at = line.find(prefix, at)) {
        line.erase(at, prefix.size());
    }
    return line;
}

}  // namespace auren::NaturalVoiceToolLines
