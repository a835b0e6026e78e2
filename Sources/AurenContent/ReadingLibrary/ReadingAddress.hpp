#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace auren {

// The web and file addresses of a reading's source: checked by libcurl's URL
// parser, read as written (scheme and host are never normalised).
namespace ReadingAddress {

// Whether libcurl takes the text as an absolute URL of any scheme.
bool isURL(std::string_view text);

// The scheme as written, up to the first ":"; none without one.
std::optional<std::string> scheme(std::string_view url);

// The host exactly as written (not percent-decoded, no user or port); none
// when the URL has no authority, empty when it is empty.
std::optional<std::string> host(std::string_view url);

// The decoded path of a "file:" URL that libcurl accepts; none otherwise.
std::optional<std::string> filePath(std::string_view url);

// The path with the home folder ($HOME) shown as "~".
std::string homeShortened(const std::string& path);

}  // namespace ReadingAddress

}  // namespace auren
