#include "AurenStorage/Files/StagedWrite.hpp"

#include <fcntl.h>

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SideBySide.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"

namespace auren::AtomicFile {

StagedWrite StagedWrite::prepare(std::string_view data, const std::filesystem::path& url,
                                 std::uint16_t permissions, bool exclusive) {
    requireFileURL(url, "File path must be a file URL.");
    OpenParent parent = openParent(url);
    std::string temporary = writeTemporaryFile(parent.fd.get(), parent.name, permissions, false,
                                               [&](int fd) { writeAll(data, fd, std::nullopt); });
    return StagedWrite(std::move(parent), std::move(temporary), exclusive);
}

StagedWrite::StagedWrite(OpenParent parent, std::string temporary, bool exclusive)
    : parent_(std::move(parent)), temporary_(std::move(temporary)), exclusive_(exclusive) {}

StagedWrite::StagedWrite(StagedWrite&& other) noexcept
    : parent_(std::move(other.parent_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      exclusive_(other.exclusive_) {}

StagedWrite::~StagedWrite() {
    if (!temporary_.empty()) unlinkEntry(parent_.fd.get(), temporary_, 0, nullptr);
}

UniqueFD StagedWrite::publish() {
    if (temporary_.empty()) throw AurenError::invalidInput(parent_.name + " was already published.");
    if (exclusive_) throw AurenError::invalidInput(parent_.name + " is created only with its folder flushed.");
    const int dirfd = parent_.fd.get();
    // O_PATH opens nothing for reading or writing: whatever the entry is, it
    // is only held.
    UniqueFD replaced(::openat(dirfd, parent_.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    replaceWithTemporary(dirfd, std::exchange(temporary_, std::string()), parent_.name, parent_.folder);
    return replaced;
}

void StagedWrite::flushFolder() const { syncFolder(parent_.fd.get(), parent_.folder); }

void StagedWrite::publishDurably() {
    if (temporary_.empty()) throw AurenError::invalidInput(parent_.name + " was already published.");
    publishTemporary(parent_.fd.get(), std::exchange(temporary_, std::string()), parent_.name, parent_.folder,
                     exclusive_);
}

namespace {

void stagedWritePrepareInto(const PlannedWrite& file, PreparedWrite& into) {
    try {
        into.write.emplace(StagedWrite::prepare(file.data, file.url, file.permissions, file.exclusive));
    } catch (...) {
        into.error = std::current_exception();
    }
}

}  // namespace

std::vector<PreparedWrite> prepareSideBySide(const std::vector<PlannedWrite>& planned) {
    std::vector<PreparedWrite> prepared(planned.size());
    const CallerHooks caller;
    runSideBySide(planned.size(), caller.bind([&](std::size_t index) {
        stagedWritePrepareInto(planned[index], prepared[index]);
    }));
    return prepared;
}

}  // namespace auren::AtomicFile
