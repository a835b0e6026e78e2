/*
 * Reads the addresses of reading sources in two ways: libcurl decides whether a text is a URL and
 * decodes file paths, while scheme and host are cut from the text by hand to keep their spelling.
 * Those two do not validate, so isURL has to be asked separately.
 */
#include "AurenContent/ReadingLibrary/ReadingAddress.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>


namespace auren {

namespace ReadingAddress {

namespace {

struct ReadingAddressHandleFree {
    void operator()(CURLU* handle) const noexcept { curl_url_cleanup(handle); }
};
using ReadingAddressHandle = std::unique_ptr<CURLU, ReadingAddressHandleFree>;

// The parsed URL, none when libcurl refuses the text (embedded NULs too).
ReadingAddressHandle parsedAddress(std::string_view text) {
    // The C string passed below would end at an embedded NUL, and libcurl would judge only the
    // part before it.
    if (text.find('\0') != std::string_view::npos) return nullptr;
    ReadingAddressHandle handle(curl_url());
    if (!handle) return nullptr;
    const std::string copy(text);
    // The flag admits schemes that this libcurl cannot transfer; the call would otherwise refuse
    // them.
    if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return nullptr;
    return handle;
}

}  // namespace

bool isURL(std::string_view text) { return parsedAddress(text) != nullptr; }

std::optional<std::string> scheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    return std::string(url.substr(0, colon));
}

std::optional<std::string> host(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return std::nullopt;
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last "@" ends the user part: "u@Host:80" becomes "Host:80" here and "Host" at the end.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    // An IPv6 address contains colons, so it is cut after its bracket instead: "[::1]:80" gives
    // "[::1]".
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return std::string(authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

std::optional<std::string> filePath(std::string_view url) {
    const auto handle = parsedAddress(url);
    if (!handle) return std::nullopt;
    char* part = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return std::nullopt;
    // Compared before curl_free, since the view points into libcurl's string.
    const bool isFile = std::string_view(part) == "file";
    curl_free(part);
    if (!isFile) return std::nullopt;
    part = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_PATH, &part, CURLU_URLDECODE) != CURLUE_OK) return std::nullopt;
    std::string path(part);
    curl_free(part);
    if (path.empty() || path.front() != '/') return std::nullopt;
    return path;
}

std::string homeShortened(const std::string& path) {
    const char* home = std::getenv("HOME");
    std::string folder = home != nullptr ? home : "";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder == "/") return path;
    if (path == folder) return "~";
    // The slash test keeps sibling folders apart: with the home "/home/a", "/home/a/x" becomes
    // "~/x" but "/home/ab" stays whole.
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
        return "~" + path.substr(folder.size());
    return path;
}

}  // namespace ReadingAddress

}  // namespace auren
