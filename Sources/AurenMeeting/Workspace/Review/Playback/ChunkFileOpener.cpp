/*
 * Opens files by name relative to a cached folder descriptor, which is replaced when the parent
 * path changes.
 */
#include "AurenMeeting/Workspace/Review/Playback/ChunkFileOpener.hpp"

#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FolderChain.hpp"

namespace auren {

std::optional<UniqueFD> ChunkFileOpener::open(const std::filesystem::path& url) {
    const std::filesystem::path folder = url.parent_path();
    if (!folderFD_ || folder != folder_) {
        // Emptied before the lookup, so that a missing folder leaves nothing cached and the next
        // call looks again.
        folderFD_.reset();
        std::optional<AtomicFile::OpenParent> parent = AtomicFile::openParentIfPresent(url, *env_);
        if (!parent) return std::nullopt;
        folderFD_ = std::move(parent->fd);
        folder_ = folder;
    }
    return AtomicFile::openForReading(folderFD_.get(), url.filename().string());
}

}  // namespace auren
