/*
 * Turns a relative path into an open regular file together with the open folder that holds it. The
 * path is split and its folders walked from a base descriptor, then the last component is opened
 * relative to the folder reached and checked through its own descriptor. The variant taking a
 * folder path opens that folder first and passes its descriptor on.
 */
#include "AurenStorage/Models/BeneathFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

std::optional<BeneathFolder> BeneathFolder::open(int base, const std::filesystem::path& baseURL,
                                                 std::string_view relativePath, bool create, const SystemEnv& env) {
    auto parts = PinnedFiles::components(relativePath);
    if (!parts) throw AurenError::invalidInput("The model file path " + std::string(relativePath) + " is not a plain path.");
    // For "a/b/c.bin" the name is "c.bin", and a and b remain as the folders to walk. A path of
    // one component leaves no folders, and the file lies directly in the base.
    const std::string name = parts->back();
    parts->pop_back();
    const AtomicFile::FolderWalk walk{.create = create, .creatableFrom = 0, .syncParents = true, .env = env};
    auto folder = AtomicFile::openFolder(*parts, base, baseURL, walk);
    if (!folder) return std::nullopt;
    std::filesystem::path folderURL = AtomicFile::canonicalPath(baseURL);
    for (const auto& part : *parts) folderURL /= part;

    // Without waiting: a FIFO in the file's place must not hang the open.
    const int access = create ? (O_RDWR | O_CREAT) : O_RDONLY;
    UniqueFD file(env.files.open(folder->get(), name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file) {
        // With `create` on, a missing file would have been made, so ENOENT then is a real failure
        // and goes on to the throw.
        if (errno == ENOENT && !create) return std::nullopt;
        if (errno == ELOOP) throw AurenError::invalidInput(name + " is a symbolic link, which Murmel never follows.");
        throw AurenError::io("Cannot open " + name + ": " + systemReason(errno) + ".");
    }
    struct stat status {};
    // The type is read from the open descriptor, so it describes the very file that was opened,
    // whatever happens to the name afterwards.
    if (::fstat(file.get(), &status) != 0) throw AurenError::io("Cannot open " + name + ": " + systemReason(errno) + ".");
    if (!S_ISREG(status.st_mode)) throw AurenError::invalidInput(name + " is not a regular file.");
    // Non-blocking mode was wanted for the open alone; clearing it gives later users of the
    // descriptor ordinary blocking behaviour.
    if (const int flags = ::fcntl(file.get(), F_GETFL); flags == -1 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw AurenError::io("Cannot open " + name + ": " + systemReason(errno) + ".");
    }
    return BeneathFolder{std::move(*folder), std::move(folderURL), name, std::move(file)};
}

// `create` covers what lies below `folderURL`, not that folder itself: when it is missing the call
// throws with `create` on and returns nothing with it off.
std::optional<BeneathFolder> BeneathFolder::open(const std::filesystem::path& folderURL,
                                                 std::string_view relativePath, bool create,
                                                 const SystemEnv& env) {
    auto folder = AtomicFile::openFolder(folderURL, false, env);
    if (!folder) {
        if (!create) return std::nullopt;
        throw AurenError::io("Cannot open folder " + AtomicFile::displayName(folderURL) + ": " + systemReason(ENOENT) +
                             ".");
    }
    return open(folder->get(), folderURL, relativePath, create, env);
}

}  // namespace auren
