// The export file a user names with -o: created new, never replacing anything.

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren::SessionExports {

namespace {

namespace fs = std::filesystem;

// `url` with the links of its parent folder resolved; the last component
// stays as given. A parent that cannot be resolved is kept as it is, so the
// write reports it.
fs::path exportFileTarget(const fs::path& url) {
    const fs::path parent = url.parent_path();
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(parent.c_str(), nullptr), &::free);
    if (!resolved) return url;
    return fs::path(resolved.get()) / url.filename();
}

bool exportFileEntryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string exportFileTakenMessage(const fs::path& url) {
    return url.string() + " already exists; Murmel never replaces a file here. Choose another name.";
}

}  // namespace

void requireNewFile(const fs::path& url) {
    if (exportFileEntryExists(exportFileTarget(url))) throw AurenError::invalidInput(exportFileTakenMessage(url));
}

fs::path writeNewFile(std::string_view bytes, const fs::path& url, const SystemEnv& env) {
    const fs::path target = exportFileTarget(url);
    const std::string taken = exportFileTakenMessage(url);
    if (exportFileEntryExists(target)) throw AurenError::invalidInput(taken);
    try {
        AtomicFile::create(bytes, target, 0600, env);
    } catch (const AurenError& error) {
        // Another writer took the name after the look above.
        if (error.kind() == AurenError::Kind::invalidInput && exportFileEntryExists(target)) {
            throw AurenError::invalidInput(taken);
        }
        throw;
    }
    return target;
}

}  // namespace auren::SessionExports
