#include "AurenStorage/Files/StagedWrite.hpp"

#include <fcntl.h>

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"

namespace auren::AtomicFile {

StagedWrite StagedWrite::prepare(std::string_view data, const std::filesystem::path& url,
                                 std::uint16_t permissions) {
    requireFileURL(url, "File path must be a file URL.");
    OpenParent parent = openParent(url);
    std::string temporary = writeTemporaryFile(parent.fd.get(), parent.name, permissions, false,
                                               [&](int fd) { writeAll(data, fd, std::nullopt); });
    return StagedWrite(std::move(parent), std::move(temporary));
}

StagedWrite::StagedWrite(OpenParent parent, std::string temporary)
    : parent_(std::move(parent)), temporary_(std::move(temporary)) {}

StagedWrite::StagedWrite(StagedWrite&& other) noexcept
    : parent_(std::move(other.parent_)), temporary_(std::exchange(other.temporary_, std::string())) {}

StagedWrite::~StagedWrite() {
    if (!temporary_.empty()) unlinkEntry(parent_.fd.get(), temporary_, 0, nullptr);
}

UniqueFD StagedWrite::publish() {
    if (temporary_.empty()) throw AurenError::invalidInput(parent_.name + " was already published.");
    const int dirfd = parent_.fd.get();
    // O_PATH opens nothing for reading or writing: whatever the entry is, it
    // is only held.
    UniqueFD replaced(::openat(dirfd, parent_.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    replaceWithTemporary(dirfd, std::exchange(temporary_, std::string()), parent_.name, parent_.folder);
    return replaced;
}

void StagedWrite::flushFolder() const { syncFolder(parent_.fd.get(), parent_.folder); }

}  // namespace auren::AtomicFile
