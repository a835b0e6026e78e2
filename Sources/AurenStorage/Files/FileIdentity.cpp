/*
 * Identifies an open descriptor by fstat, so the answer concerns the file actually opened, even if
 * its name has since moved.
 */
#include "AurenStorage/Files/FileIdentity.hpp"

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

FileIdentity FileIdentity::of(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        throw AurenError::io("Cannot inspect an open file: " + systemReason(errno) + ".");
    }
    return FileIdentity(status);
}

}  // namespace auren
