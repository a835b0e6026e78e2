#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingPaths/FolderProbe.hpp"

namespace auren {

namespace ReadingOutput {

// The folders drives and shares are mounted under: the bound override
// (ReadingOverrides::volumesFolder) alone, else /media/<user> and
// /run/media/<user>; without a trailing "/".
std::vector<std::string> volumesFolders();

// The path with the home folder ($HOME) written "~".
std::string homeAbbreviated(const std::string& path);

// Why the folder of `file` cannot be reached, as a phrase to put inside a
// sentence (no full stop): a drive or share that is not connected, an
// automounted share that is not mounted, or the system's error on the way
// to it; none when the folder is there or simply does not exist. At most 8
// symbolic links are followed.
std::optional<std::string> unreachableReason(const std::string& file, const FolderProbe& probe = {});

}  // namespace ReadingOutput

}  // namespace auren
