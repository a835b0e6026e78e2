#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace auren {

// The local file a location names: a plain path as it is, or a "file://" URL
// (host empty or "localhost", percent escapes decoded) as its absolute path.
// None for an empty location, any other URL ("https://...") and a malformed
// file URL.
std::optional<std::filesystem::path> localFilePath(std::string_view location);

}  // namespace auren
