#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::AtomicFile {

// A replacing write (AtomicFile::write) in two halves, for files of one
// folder that are written and flushed side by side and then published with
// one flush of their folder. `prepare` writes the bytes to a hidden temporary
// file beside `url` with exactly `permissions` and flushes it; nothing at
// `url` changes yet. `publish` renames it over `url` without flushing the
// folder: the caller flushes it (flushFolder) before anything relies on the
// new file. A staged write that was never published removes its temporary
// file when it ends. Messages are those of AtomicFile::write.
//
// A staged creation (`exclusive`) is the same for AtomicFile::create: it is
// published only through publishDurably, which never replaces an entry.
class StagedWrite {
public:
    // Every step, now and later, through `env`, which must outlive the write.
    static StagedWrite prepare(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions,
                               bool exclusive, const SystemEnv& env);


    StagedWrite(StagedWrite&& other) noexcept;
    StagedWrite& operator=(StagedWrite&&) = delete;
    StagedWrite(const StagedWrite&) = delete;
    StagedWrite& operator=(const StagedWrite&) = delete;
    ~StagedWrite();

    // Renames the temporary file over the target; at most once. Returns the
    // entry it replaced, held by a path-only descriptor (none when nothing
    // was there): a replaced file's space is given back only when that
    // descriptor closes, so that the caller can let it happen elsewhere.
    UniqueFD publish();
    // Flushes the folder the file is published into.
    void flushFolder() const;
    // Publishes the file and flushes its folder, through the very steps with
    // which AtomicFile::write (or AtomicFile::create, for a staged creation)
    // ends: a created file whose folder flush fails is taken away again, and
    // a failed publication leaves no temporary file. At most once.
    void publishDurably();

private:
    StagedWrite(OpenParent parent, std::string temporary, bool exclusive, const SystemEnv& env);

    OpenParent parent_;
    std::string temporary_;  // empty once published or handed on
    bool exclusive_ = false;
    std::reference_wrapper<const SystemEnv> env_;
};

// One file of prepareSideBySide.
struct PlannedWrite {
    std::string_view data;
    std::filesystem::path url;
    std::uint16_t permissions = 0600;
    bool exclusive = false;
};

// What prepareSideBySide made of one file: its staged write, or the error
// its preparation failed with.
struct PreparedWrite {
    std::optional<StagedWrite> write;
    std::exception_ptr error;
};

// Prepares every file of `planned` (StagedWrite::prepare) side by side, each
// but the first on a thread of its own that ends before this returns, so
// that their flushes wait on the disk together, all through the file steps
// of `env`. When no thread can be started a file is
// prepared on the caller's thread. One result per file, in the order of
// `planned`; a file's failure is kept there for the caller to pass on when
// it is due.
std::vector<PreparedWrite> prepareSideBySide(const std::vector<PlannedWrite>& planned,
                                              const SystemEnv& env);

}  // namespace auren::AtomicFile
