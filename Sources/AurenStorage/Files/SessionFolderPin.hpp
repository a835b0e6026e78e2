#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// Keeps a session folder open for a job, so that every path into it keeps
// reaching that very folder (AtomicFile::pinSessionFolder). Releasing, or
// destroying the pin, ends it; releasing twice, or after a newer pin of the
// same path, does nothing.
class SessionFolderPin {
public:
    SessionFolderPin(std::filesystem::path directory, std::string key, UUID token)
        : directory_(std::move(directory)), key_(std::move(key)), token_(token) {}
    SessionFolderPin(SessionFolderPin&& other) noexcept;
    SessionFolderPin& operator=(SessionFolderPin&& other) noexcept;
    SessionFolderPin(const SessionFolderPin&) = delete;
    SessionFolderPin& operator=(const SessionFolderPin&) = delete;
    ~SessionFolderPin() { release(); }

    const std::filesystem::path& directory() const noexcept { return directory_; }
    const std::string& key() const noexcept { return key_; }

    void release() noexcept;

    // The pinned folder on the path `components` (canonical), if any: a
    // duplicate of its descriptor, the folder's path and the components below
    // it. The folder the calling thread reads (SessionFolderReading) counts
    // as pinned for that thread, and before any other.
    struct Lookup {
        UniqueFD fd;
        std::filesystem::path folder;
        std::vector<std::string> below;
    };
    static std::optional<Lookup> lookup(const std::vector<std::string>& components);

    // Stores a duplicate of `fd` under `key`; false when the key is taken.
    static bool insert(const std::string& key, UniqueFD duplicate, const UUID& token);

private:
    std::filesystem::path directory_;
    std::string key_;
    UUID token_;
    bool released_ = false;
};

}  // namespace auren
