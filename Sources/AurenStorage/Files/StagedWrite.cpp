/*
 * Splits a file write into preparing a flushed temporary file and renaming it into place later.
 * The name in temporary_ tells the state: while it is set, the destructor unlinks that file; both
 * publishing calls empty it and refuse to run again. prepareSideBySide runs the first half for
 * several files and keeps each outcome in its own slot.
 */
#include "AurenStorage/Files/StagedWrite.hpp"

#include <fcntl.h>

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SideBySide.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"

namespace auren::AtomicFile {

StagedWrite StagedWrite::prepare(std::string_view data, const std::filesystem::path& url,
                                 std::uint16_t permissions, bool exclusive, const SystemEnv& env) {
    requireFileURL(url, "File path must be a file URL.");
    OpenParent parent = openParent(url, env);
    std::string temporary = writeTemporaryFile(
        parent.fd.get(), parent.name, permissions, false,
        [&](int fd) { writeAll(data, fd, std::nullopt, env, displayName(url)); }, env);
    return StagedWrite(std::move(parent), std::move(temporary), exclusive, env);
}

StagedWrite::StagedWrite(OpenParent parent, std::string temporary, bool exclusive, const SystemEnv& env)
    : parent_(std::move(parent)), temporary_(std::move(temporary)), exclusive_(exclusive), env_(env) {}

// Emptying the source's name keeps its destructor from unlinking the file that this object now
// owns.
StagedWrite::StagedWrite(StagedWrite&& other) noexcept
    : parent_(std::move(other.parent_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      exclusive_(other.exclusive_),
      env_(other.env_) {}

StagedWrite::~StagedWrite() {
    if (!temporary_.empty()) unlinkEntry(parent_.fd.get(), temporary_, 0, nullptr, env_);
}

UniqueFD StagedWrite::publish() {
    if (temporary_.empty()) throw AurenError::invalidInput(parent_.name + " was already published.");
    // This path replaces whatever stands at the name, which an exclusive creation must never do.
    if (exclusive_) throw AurenError::invalidInput(parent_.name + " is created only with its folder flushed.");
    const int dirfd = parent_.fd.get();
    // O_PATH opens nothing for reading or writing: whatever the entry is, it
    // is only held.
    UniqueFD replaced(::openat(dirfd, parent_.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // The old entry has to be opened before this rename, because afterwards the name leads to the
    // new file. The temporary name is given up before the call, so the destructor does not unlink
    // it even when the call throws.
    replaceWithTemporary(dirfd, std::exchange(temporary_, std::string()), parent_.name, parent_.folder, env_);
    return replaced;
}

void StagedWrite::flushFolder() const { syncFolder(parent_.fd.get(), parent_.folder, env_); }

void StagedWrite::publishDurably() {
    if (temporary_.empty()) throw AurenError::invalidInput(parent_.name + " was already published.");
    publishTemporary(parent_.fd.get(), std::exchange(temporary_, std::string()), parent_.name, parent_.folder,
                     exclusive_, env_);
}

namespace {

void stagedWritePrepareInto(const PlannedWrite& file, PreparedWrite& into, const SystemEnv& env) {
    try {
        into.write.emplace(StagedWrite::prepare(file.data, file.url, file.permissions, file.exclusive, env));
    } catch (...) {
        // Kept in this file's slot, so one failure does not lose the results of the others.
        into.error = std::current_exception();
    }
}

}  // namespace

std::vector<PreparedWrite> prepareSideBySide(const std::vector<PlannedWrite>& planned, const SystemEnv& env) {
    // Sized in full beforehand, so each task writes only its own element and nothing is
    // reallocated meanwhile.
    std::vector<PreparedWrite> prepared(planned.size());
    runSideBySide(planned.size(),
                  [&](std::size_t index) { stagedWritePrepareInto(planned[index], prepared[index], env); });
    return prepared;
}

}  // namespace auren::AtomicFile
