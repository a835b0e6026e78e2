#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::PrivateTemporaryFolder {

std::filesystem::path ensure(const Environment& environment, const SystemEnv& env) {
    const std::filesystem::path folder = AurenPaths::temporary(environment);
    AtomicFile::ensurePrivateDirectory(folder, env);
    // The last component is opened without following a link, so the checks
    // below look at the folder that will be used.
    auto opened = AtomicFile::openFolder(folder, false, env);
    if (!opened) throw AurenError::io("Cannot open folder " + AtomicFile::displayName(folder) + ": " + systemReason(ENOENT) + ".");
    struct stat status {};
    if (::fstat(opened->get(), &status) != 0) {
        throw AurenError::io("Cannot open folder " + AtomicFile::displayName(folder) + ": " + systemReason(errno) + ".");
    }
    if (status.st_uid != ::geteuid()) {
        throw AurenError::permissionDenied("The temporary folder " + folder.string() + " belongs to another user.");
    }
    if ((status.st_mode & 077) != 0 && ::fchmod(opened->get(), 0700) != 0) {
        throw AurenError::io("Cannot make folder " + AtomicFile::displayName(folder) + " private: " +
                             systemReason(errno) + ".");
    }
    return folder;
}


}  // namespace auren::PrivateTemporaryFolder
