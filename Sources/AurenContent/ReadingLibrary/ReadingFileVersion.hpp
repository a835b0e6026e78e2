#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"

namespace auren::ReadingLibrary {

// What a path holds at one moment: the regular file's identity, its size
// and its modification time.
struct FileVersion {
    ExclusivePublisher::FileIdentity identity;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    // The version of the regular file at `path` (no link followed, the path
    // through the bound volume override); none when nothing or no regular
    // file is there. Throws AurenError::io "Could not check <path>:
    // <reason>" when the path cannot be looked at.
    static std::optional<FileVersion> of(const std::string& path);

    // Identities by their own equality, the rest exactly.
    friend bool operator==(const FileVersion& a, const FileVersion& b) noexcept {
        return a.identity == b.identity && a.size == b.size && a.modifiedSeconds == b.modifiedSeconds &&
               a.modifiedNanoseconds == b.modifiedNanoseconds;
    }
};

}  // namespace auren::ReadingLibrary
