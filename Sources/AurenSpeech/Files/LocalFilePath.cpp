/*
 * Decides whether a location is a plain path or a URL and gives the local path of a file URL. The
 * scheme is looked for first; without one the text is taken as a path unchanged, so percent signs
 * in plain paths stay as they are. For a file URL the host is checked, the query and fragment are
 * cut off and the rest is decoded.
 */
#include "AurenSpeech/Files/LocalFilePath.hpp"

#include <string>

namespace auren {

namespace {

bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The URL scheme of a location ("https" of "https://..."), lower-cased; none
// when the location is not written as scheme "://".
std::optional<std::string> schemeOf(std::string_view location) {
    const auto separator = location.find("://");
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    std::string scheme;
    for (std::size_t index = 0; index < separator; ++index) {
        const char c = location[index];
        if (!isSchemeCharacter(c, index == 0)) return std::nullopt;
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return scheme;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            decoded += text[index];
            continue;
        }
        // An escape needs two digits after the percent sign: "%41" becomes "A", while "%4" at the
        // end of the text is malformed.
        if (index + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[index + 1]);
        const int low = hexValue(text[index + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const char byte = static_cast<char>(high * 16 + low);
        // A zero byte would end the path early once it is passed to the system as a C string.
        if (byte == '\0') return std::nullopt;
        decoded += byte;
        index += 2;
    }
    return decoded;
}

}  // namespace

std::optional<std::filesystem::path> localFilePath(std::string_view location) {
    if (location.empty()) return std::nullopt;
    const auto scheme = schemeOf(location);
    if (!scheme) return std::filesystem::path(location);
    if (*scheme != "file") return std::nullopt;
    std::string_view rest = location.substr(location.find("://") + 3);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    // Cut before decoding, so that an escaped "%3F" or "%23" remains part of the file name.
    // "/tmp/a%20b.wav#t" becomes "/tmp/a b.wav".
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto path = percentDecoded(rest);
    if (!path) return std::nullopt;
    return std::filesystem::path(*path);
}

}  // namespace auren
