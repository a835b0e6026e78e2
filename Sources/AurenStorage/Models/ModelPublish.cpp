#include "AurenStorage/Models/ModelPublish.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <tuple>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren::ModelPublish {

namespace {

// The exchange of two entries of one folder, through the same injectable
// step as every rename of the storage layer. 0, or an error number.
int modelPublishExchange(int folder, const std::string& staging, const std::string& final,
                         const std::filesystem::path& folderURL, const SystemEnv& env) {
    if (AtomicFile::injectFault("rename " + final, env)) return EIO;
    if (const int refused = AtomicFile::failedCall("rename " + final, env); refused != 0) return refused;
    // A file system without the exclusive rename has no exchange either.
    if (AtomicFile::hooksOf(env).exclusiveRenameUnsupported) return EINVAL;
    if (env.files.rename(folder, staging.c_str(), folder, final.c_str(), RENAME_EXCHANGE) != 0) return errno;
    if (auto* plan = AtomicFile::hooksOf(env).faultPlan) {
        plan->changed(folderURL, final);
        plan->changed(folderURL, staging);
    }
    return 0;
}

// The exchange where the file system has none (nor an exclusive rename: NFS,
// many FUSE file systems). A single file is renamed over the installed one,
// which replaces it in one step. A folder cannot be: the installed copy is
// moved aside, the staging copy into its place (the installed one back on
// failure), and the installed copy on to the staging name. 0 and the name
// the installed copy now has, or an error number.
std::pair<int, std::string> modelPublishInSteps(int folder, const std::string& staging, const std::string& final,
                                                const std::filesystem::path& folderURL, const SystemEnv& env) {
    struct stat source {};
    if (::fstatat(folder, staging.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return {errno, ""};
    if (!S_ISDIR(source.st_mode))
        return {AtomicFile::renameEntry(folder, staging, folderURL, folder, final, folderURL, false, final, env), ""};
    const std::string aside = staging + ".replaced";
    if (const int error = AtomicFile::renameEntry(folder, final, folderURL, folder, aside, folderURL, true, aside, env);
        error != 0) {
        return {error, ""};
    }
    if (const int error = AtomicFile::renameEntry(folder, staging, folderURL, folder, final, folderURL, true, final, env);
        error != 0) {
        if (AtomicFile::renameEntry(folder, aside, folderURL, folder, final, folderURL, true, final, env) != 0)
            AtomicFile::log().error("Could not put an installed model copy back in its place");
        return {error, ""};
    }
    if (AtomicFile::renameEntry(folder, aside, folderURL, folder, staging, folderURL, true, staging, env) != 0)
        return {0, aside};
    return {0, staging};
}

}  // namespace

void publish(const std::filesystem::path& staging, const std::filesystem::path& final, const std::string& subject,
             const SystemEnv& env) {
    const auto parentURL = final.parent_path();
    const std::string finalName = final.filename().string();
    const std::string stagingName = staging.filename().string();
    const auto fail = [&](int error) {
        return AurenError::io("Cannot move " + subject + " into " + final.string() + ": " + systemReason(error) + ".");
    };
    if (staging.parent_path() != parentURL || finalName.empty() || stagingName.empty()) throw fail(EINVAL);
    auto folder = AtomicFile::openFolder(parentURL, false, env);
    if (!folder) throw fail(ENOENT);

    int error = AtomicFile::renameEntry(folder->get(), stagingName, parentURL, folder->get(), finalName, parentURL,
                                        true, finalName, env);
    if (error == EEXIST) {
        // What is then at the staging name is the previous installation.
        std::string previous = stagingName;
        error = modelPublishExchange(folder->get(), stagingName, finalName, parentURL, env);
        if (AtomicFile::renameFlagsUnsupported(error))
            std::tie(error, previous) = modelPublishInSteps(folder->get(), stagingName, finalName, parentURL, env);
        if (error != 0) throw fail(error);
        if (!previous.empty()) {
            try {
                AtomicFile::removeTree({previous}, parentURL, env);
            } catch (const std::exception& removal) {
                AtomicFile::log().error("Could not delete a replaced model copy: %{public}s", {removal.what()});
            }
        }
    } else if (error != 0) {
        throw fail(error);
    }
    if (!AtomicFile::fsyncFolder(folder->get(), parentURL, env)) {
        AtomicFile::log().error("Cannot save the models folder after publishing: %{public}s", {systemReason(errno)});
    }
}

}  // namespace auren::ModelPublish
