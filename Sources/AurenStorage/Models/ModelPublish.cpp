#include "AurenStorage/Models/ModelPublish.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren::ModelPublish {

namespace {

// The exchange of two entries of one folder, through the same injectable
// step as every rename of the storage layer. 0, or an error number.
int modelPublishExchange(int folder, const std::string& staging, const std::string& final,
                         const std::filesystem::path& folderURL) {
    if (AtomicFile::injectFault("rename " + final)) return EIO;
    if (const int refused = AtomicFile::failedCall("rename " + final); refused != 0) return refused;
    if (::renameat2(folder, staging.c_str(), folder, final.c_str(), RENAME_EXCHANGE) != 0) return errno;
    if (auto* plan = AtomicFile::hooks().faultPlan) {
        plan->changed(folderURL, final);
        plan->changed(folderURL, staging);
    }
    return 0;
}

}  // namespace

void publish(const std::filesystem::path& staging, const std::filesystem::path& final, const std::string& subject) {
    const auto parentURL = final.parent_path();
    const std::string finalName = final.filename().string();
    const std::string stagingName = staging.filename().string();
    const auto fail = [&](int error) {
        return AurenError::io("Cannot move " + subject + " into " + final.string() + ": " + systemReason(error) + ".");
    };
    if (staging.parent_path() != parentURL || finalName.empty() || stagingName.empty()) throw fail(EINVAL);
    auto folder = AtomicFile::openFolder(parentURL, false);
    if (!folder) throw fail(ENOENT);

    int error = AtomicFile::renameEntry(folder->get(), stagingName, parentURL, folder->get(), finalName, parentURL,
                                        true, finalName);
    if (error == EEXIST) {
        error = modelPublishExchange(folder->get(), stagingName, finalName, parentURL);
        if (error != 0) throw fail(error);
        // What is now at the staging name is the previous installation.
        try {
            AtomicFile::removeTree({stagingName}, parentURL);
        } catch (const std::exception& removal) {
            AtomicFile::log().error("Could not delete a replaced model copy: %{public}s", {removal.what()});
        }
    } else if (error != 0) {
        throw fail(error);
    }
    if (!AtomicFile::fsyncFolder(folder->get(), parentURL)) {
        AtomicFile::log().error("Cannot save the models folder after publishing: %{public}s", {systemReason(errno)});
    }
}

}  // namespace auren::ModelPublish
