#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/FileSteps.hpp"

namespace auren {

// Paths the user names, kept byte for byte as spelled (no Unicode
// normalisation, no change of case), made absolute and standard, and passed
// through one mapping point (`system`) before they reach a system call.
namespace RawFilePath {

// A typed path as an absolute, standard path: "~" and "~user" expanded, a
// relative path put under the current directory, then `standardized`.
std::string url(std::string_view typed);

// Absolute and standard: no empty or "." components, no trailing "/"; the
// part up to the last ".." resolved through its real path when it exists
// (kept as written otherwise). Bytes that are not UTF-8 are repaired.
std::string standardized(std::string_view path);

// The path as the file system is to see it: through the bound volume
// override (ReadingOverrides::volume), else unchanged.
std::string system(std::string_view path);

// Whether the path (system form, links followed) is a folder.
bool isDirectory(std::string_view path);

// The names of the folder's entries ("." and ".." and names that are not
// UTF-8 left out); none when the folder cannot be read to its end.
std::optional<std::vector<std::string>> names(std::string_view folder);

// Creates each missing folder of the path (0700), ignoring failures: the
// caller checks the result.
void makeFolders(const FileSteps& files, std::string_view folder);

// The same file name in the real location of its folder; only standardised
// when the folder cannot be resolved. The name itself is never resolved.
std::string resolvingFolder(std::string_view file);

// The real path (realpath), none when it cannot be resolved.
std::optional<std::string> shownRealPath(std::string_view path);

}  // namespace RawFilePath

}  // namespace auren
