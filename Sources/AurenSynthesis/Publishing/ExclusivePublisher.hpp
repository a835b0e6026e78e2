#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"
#include "AurenSynthesis/Publishing/VerifiedRemoval.hpp"

// Publication of a finished file at its final path without ever replacing
// another file: one exclusive rename, or, where the file system refuses
// exclusive renames as unsupported, a copy into a destination created
// exclusively, which is removed again after a failure only while it is
// provably the file this publication made. Stateless and blocking; every
// write, rename, link, flush and removal goes through the file steps of the
// `env` given.
namespace auren::ExclusivePublisher {

// The pace of the exclusive copy.
struct CopyPacing {
    // Bytes per read; below 1 counts as 1.
    std::int64_t chunkSize = 1'048'576;
    // Called after each chunk has been written in full, with the number of
    // chunks written so far (1, 2, 3 ...); none by default.
    std::function<void(std::int64_t chunks)> afterChunk{};
};

// A failed publication whose partly copied destination could not be removed.
class CleanupFailed : public std::exception {
public:
    CleanupFailed(std::exception_ptr underlying, FileIdentity identity, std::string reason);

    // The error that made the publication fail.
    const std::exception_ptr& underlying() const noexcept { return underlying_; }
    // The destination file the failed publication had created.
    const FileIdentity& identity() const noexcept { return identity_; }
    // Why that file could not be removed.
    const std::string& reason() const noexcept { return reason_; }

    // The underlying error's description, then " The partly written file
    // could not be removed: " and the reason.
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::exception_ptr underlying_;
    FileIdentity identity_;
    std::string reason_;
    std::string description_;
};

// A rename of `source` to `destination` that never replaces: 0, or -1 with errno set.
using ExclusiveRename = std::function<int(const std::string& source, const std::string& destination)>;

// The removal of a failed copy's destination (default: removeIfIdentical with removeFile).
using CleanupRemoval = std::function<Removal(const std::filesystem::path& destination, const FileIdentity& identity,
                                             const std::optional<std::string>& token)>;

// The host's exclusive rename through `env`'s rename step:
// renameat2(RENAME_NOREPLACE). Answers EINVAL, EOPNOTSUPP or ENOSYS where the
// file system cannot rename exclusively.
int systemExclusiveRename(const std::string& source, const std::string& destination,
                          const SystemEnv& env);

struct PublishRequest {
    // The finished file under its temporary name.
    std::filesystem::path source;
    // The final path.
    std::filesystem::path destination;
    // The sentence that opens the error when the destination exists
    // ("Speech output already exists"); the destination's path follows.
    std::string existing;
    // The removal folder's name for the clean-up of a failed copy; absent: a fresh one.
    std::optional<std::string> cleanupToken{};
    // Empty: systemExclusiveRename through the publication's environment.
    ExclusiveRename exclusiveRename{};
    // Asked once before the rename and before every read of a copy; a caller
    // that can be stopped answers from its stop token. Empty: never cancelled.
    std::function<bool()> isCancelled{};
    CopyPacing pacing{};
    // Empty: removeIfIdentical with removeFile as its dispose step.
    CleanupRemoval remove{};
    // Told the identity of the copy's new, still empty destination before any
    // data are copied (not called on the rename road); may throw, which ends
    // the publication with its error after the destination is removed.
    std::function<void(const FileIdentity&)> claimed{};
};

// Moves `source` to `destination`, never replacing a file there. The source
// is flushed before the rename and the destination's folder after it. Throws
// AurenError (invalidInput "<existing>: <destination>" when the destination
// exists; io "Could not save <path>: <reason>" for a failed system call),
// CancellationError, the error of `claimed`, or CleanupFailed. After a
// failure the source is still there, and no file this publication did not
// create is ever removed.
void publish(const PublishRequest& request, const SystemEnv& env);

}  // namespace auren::ExclusivePublisher
