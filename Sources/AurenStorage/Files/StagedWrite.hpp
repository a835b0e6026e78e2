#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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
class StagedWrite {
public:
    static StagedWrite prepare(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions);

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

private:
    StagedWrite(OpenParent parent, std::string temporary);

    OpenParent parent_;
    std::string temporary_;  // empty once published or handed on
};

}  // namespace auren::AtomicFile
