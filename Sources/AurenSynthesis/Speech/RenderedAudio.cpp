/*
 * Converts a RenderedAudio to and from JSON through one field table, which the macro at the end
 * turns into the declared functions. The path is written as a file URL and read back by a strict
 * parser, while the three numbers are mapped directly.
 */
#include "AurenSynthesis/Speech/RenderedAudio.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/FileURL.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

// The path of a local "file://" URL (empty host or "localhost"), its
// percent escapes undone; none for anything else.
static std::optional<std::filesystem::path> renderedAudioPath(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (!url.starts_with(scheme)) return std::nullopt;
    url.remove_prefix(scheme.size());
    const std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = url.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    const std::string_view encoded = url.substr(slash);
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // A query or fragment is refused; a file name with these characters must carry them as %3F
        // or %23.
        if (encoded[i] == '?' || encoded[i] == '#') return std::nullopt;
        if (encoded[i] != '%') {
            path.push_back(encoded[i]);
            continue;
        }
        // Both hex digits must lie inside the text, so a trailing "%4" is refused before anything
        // past the end is read.
        if (i + 2 >= encoded.size() || hexValue(encoded[i + 1]) < 0 || hexValue(encoded[i + 2]) < 0) {
            return std::nullopt;
        }
        const int byte = hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]);
        // A zero byte would end the path early in every C call that takes it.
        if (byte == 0) return std::nullopt;
        path.push_back(static_cast<char>(byte));
        // With the loop's own step this passes the whole three-character escape.
        i += 2;
    }
    return std::filesystem::path(path);
}

// The path as its file URL, which reading requires to be a local one.
constexpr auto renderedAudioFields = std::tuple_cat(
    std::tuple{JSONFields::coded(
        "url", &RenderedAudio::url,
        [](const std::filesystem::path& url) { return nlohmann::json(fileURLString(url, false)); },
        [](const JSONReader& url) {
            const auto path = renderedAudioPath(url.decode<std::string>());
            // The dereference that follows relies on fail not returning.
            if (!path) url.fail("not a file URL");
            return *path;
        })},
    AUREN_JSON_FIELDS(RenderedAudio, duration, frameCount, sampleRate));

AUREN_JSON_TREE_FUNCTIONS(RenderedAudio, renderedAudioFields)

}  // namespace auren
