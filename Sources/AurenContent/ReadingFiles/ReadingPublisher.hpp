#pragma once

#include <cstdint>
#include <string>

namespace auren {

// How a finished file is put in place without ever replacing another.
namespace ReadingPublisher {

// renameat2 with RENAME_NOREPLACE: 0 on success, -1 with errno set on
// failure (EEXIST when the destination is taken; EINVAL where the file
// system has no exclusive rename, for the caller to copy instead).
std::int32_t systemExclusiveRename(const std::string& from, const std::string& to);

}  // namespace ReadingPublisher

}  // namespace auren
