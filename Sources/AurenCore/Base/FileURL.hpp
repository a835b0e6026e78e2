#pragma once

#include <filesystem>
#include <string>

namespace auren {

// The "file://" URL text of a path: every byte outside the unreserved
// characters, the sub-delimiters, ":", "@" and "/" percent-encoded with
// upper-case hex digits, so any byte sequence (also one that is not UTF-8)
// becomes plain ASCII. A relative path is made absolute against the current
// folder first (kept as it is when that folder cannot be told); a folder's
// URL ends with exactly one "/". Never throws but for memory.
std::string fileURLString(const std::filesystem::path& path, bool isDirectory);

}  // namespace auren
