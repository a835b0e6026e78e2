#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"

namespace auren {

// A file written by the Reading list's store is in place, but its folder
// could not be flushed: `identity` is the new file's.
class ReadingPlacedButNotFlushed : public std::exception {
public:
    ReadingPlacedButNotFlushed(ExclusivePublisher::FileIdentity identity, std::string message)
        : identity(std::move(identity)), message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

    ExclusivePublisher::FileIdentity identity;
    std::string message;
};

// The file steps of the Reading list's store: complete-or-absent writes
// (a private temporary file, flushed, renamed, the folder flushed), the
// leftovers of writes that never finished, reads to the end of a file, and
// the stamp of a set-aside list.
namespace ReadingLibraryFiles {

// read(2) of a descriptor; a test hands in one that returns a few bytes.
using ReadStep = std::function<ssize_t(int fd, void* bytes, std::size_t count)>;

// Writes `data` to ".<name>.<UUID>.tmp" beside `path` (0600, created
// exclusively, never through a link), flushes it, and puts it in place:
// replacing whatever is at `path`, or when `exclusive` never replacing
// (AurenError io "Could not save <name>: Already saved: <path>"). Returns the
// placed file's identity; throws ReadingPlacedButNotFlushed when only the
// folder's flush failed. After any other failure the temporary file is gone.
ExclusivePublisher::FileIdentity write(const SystemEnv& env, std::string_view data, const std::string& path,
                                       bool exclusive);

// Flushes the folder of `path` (through ReadingOverrides::folderSync when one
// is bound); a failure other than "not supported" throws
// ReadingPlacedButNotFlushed with `placed`.
void syncFolder(const SystemEnv& env, const std::string& path, const ExclusivePublisher::FileIdentity& placed);

// The target of a temporary file's name ".<target>.<UUID>.tmp"; none for
// any other name or an empty target.
std::optional<std::string> temporaryTarget(std::string_view name);

// Removes the temporary files in `folder` whose target `accepts` takes:
// regular files (never links) owned by the process's user. A missing
// folder is nothing to do; a folder that cannot be listed, or a removal
// that fails, throws AurenError io.
void removeTemporaries(const SystemEnv& env, const std::string& folder,
                       const std::function<bool(const std::string& target)>& accepts);

// The file's bytes up to `limit`, read until the end of the file or until
// `limit` bytes are in, however few bytes each read returns; an interrupted
// read is retried. Throws AurenError io "Could not read <path>: <reason>".
std::string readUpTo(int fd, std::int64_t limit, const ReadStep& read, const std::string& path);

// The date as "yyyyMMdd-HHmmss" in the system's time zone.
std::string stamp(Date date);

}  // namespace ReadingLibraryFiles

}  // namespace auren
