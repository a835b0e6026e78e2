#include "AurenStorage/Files/StagedWrite.hpp"

#include <fcntl.h>

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::AtomicFile {

StagedWrite StagedWrite::prepare(std::string_view data, const std::filesystem::path& url,
                                 std::uint16_t permissions) {
    if (url.empty()) throw AurenError::invalidInput("File path must be a file URL.");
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
    const int error = renameEntry(dirfd, temporary_, parent_.folder, dirfd, parent_.name, parent_.folder, false,
                                  parent_.name);
    if (error != 0) {
        unlinkEntry(dirfd, std::exchange(temporary_, std::string()), 0, nullptr);
        throw AurenError::io("Cannot publish " + parent_.name + ": " + systemReason(error) + ".");
    }
    temporary_.clear();
    return replaced;
}

void StagedWrite::flushFolder() const { syncFolder(parent_.fd.get(), parent_.folder); }

}  // namespace auren::AtomicFile
