/*
 * Both paths go with AT_FDCWD, so relative ones start at the working directory; the rename itself
 * finds a taken name.
 */
#include "AurenContent/ReadingFiles/ReadingPublisher.hpp"

#include <fcntl.h>
#include <linux/fs.h>

#include "AurenCore/Env/FileSteps.hpp"

namespace auren {

namespace ReadingPublisher {

std::int32_t systemExclusiveRename(const std::string& from, const std::string& to) {
    return FileSteps::systemRename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

}  // namespace ReadingPublisher

}  // namespace auren
