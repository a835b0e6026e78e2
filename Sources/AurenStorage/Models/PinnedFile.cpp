/*
 * Judges pins and builds hub addresses by string work alone, without touching disk or network. A
 * pin is checked path first and digest second, and the first problem found is the one reported.
 * The address builder encodes its parts but validates none of them.
 */
#include "AurenStorage/Models/PinnedFile.hpp"

#include <algorithm>

namespace auren {

namespace {

// The ranges are spelled out so that the locale has no say in what counts as a digit.
bool pinnedFileIsHex(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool pinnedFileIsPlainURLCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Works byte by byte and leaves '/' alone so that paths keep their components: "a b/é" in UTF-8
// becomes "a%20b/%C3%A9".
void pinnedFileAppendEncoded(std::string& url, std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char raw : path) {
        // Where char is signed, a byte above 0x7F would be negative and index outside the digit
        // table.
        const auto c = static_cast<unsigned char>(raw);
        if (c == '/' || pinnedFileIsPlainURLCharacter(c)) {
            url.push_back(raw);
        } else {
            url.push_back('%');
            url.push_back(digits[c >> 4]);
            url.push_back(digits[c & 0x0F]);
        }
    }
}

}  // namespace

std::optional<std::int64_t> PinnedFile::pinnedSize() const {
    // Zero is a real length; only negative values mean that none is pinned.
    if (size < 0) return std::nullopt;
    return size;
}

std::string PinnedFile::fileName() const {
    const auto slash = relativePath.rfind('/');
    return slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
}

namespace PinnedFiles {

std::optional<std::vector<std::string>> components(std::string_view relativePath) {
    if (relativePath.empty() || relativePath.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto slash = relativePath.find('/', start);
        const std::string_view part =
            relativePath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // An empty part comes from a doubled or trailing slash, so "a//b" and "a/" are both
        // refused. A NUL would end the path early once it is passed on as a C string.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

std::optional<std::string> problem(const PinnedFile& pin) {
    if (!components(pin.relativePath)) return "its path is not a plain path below the model's folder";
    // A SHA-256 that is present decides alone: when it is malformed, a good SHA-1 does not rescue
    // the pin.
    if (!pin.sha256.empty()) {
        if (!pinnedFileIsHex(pin.sha256, 64)) return "its SHA-256 is not 64 hexadecimal digits";
        if (pin.size < 0) return "it has no pinned size";
        return std::nullopt;
    }
    if (!pin.sha1.empty()) {
        if (!pinnedFileIsHex(pin.sha1, 40)) return "its SHA-1 is not 40 hexadecimal digits";
        return std::nullopt;
    }
    return "it has no pinned digest";
}

std::string hubURL(std::string_view base, std::string_view repository, std::string_view revision,
                   std::string_view relativePath) {
    std::string url(base);
    while (!url.empty() && url.back() == '/') url.pop_back();
    url.push_back('/');
    pinnedFileAppendEncoded(url, repository);
    url += "/resolve/";
    pinnedFileAppendEncoded(url, revision);
    url.push_back('/');
    pinnedFileAppendEncoded(url, relativePath);
    return url;
}

}  // namespace PinnedFiles

}  // namespace auren
