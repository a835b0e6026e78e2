#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenContent/ReadingLibrary/ReadingFileVersion.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::ReadingLibrary {

// What is at a finished reading's recorded output path now.
struct FileStatus {
    // The recorded file, by its identity; its size.
    struct Available {
        std::optional<std::int64_t> size;
        bool operator==(const Available&) const = default;
    };
    // A regular file that is not the recorded one (or none was recorded).
    struct Changed {
        FileVersion found;
        bool operator==(const Changed&) const = default;
    };
    // The file or its folder cannot be reached now: why, for the user.
    struct Unavailable {
        std::string text;
        bool operator==(const Unavailable&) const = default;
    };
    // No output recorded, or no regular file at the path in a reachable folder.
    struct Missing {
        bool operator==(const Missing&) const = default;
    };

    std::variant<Available, Changed, Unavailable, Missing> state;

    bool operator==(const FileStatus&) const = default;
};

// Whether a file found under another identity still has the recorded content.
struct Revalidation {
    // The content is the recorded one and did not change while read: the
    // found file's identity, to be recorded.
    struct Same {
        ExclusivePublisher::FileIdentity identity;
        bool operator==(const Same&) const = default;
    };
    // Other content, or nothing recorded to compare with.
    struct Different {
        bool operator==(const Different&) const = default;
    };
    // No answer now: unreadable, cancelled, or changed while read.
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    std::variant<Same, Different, Unknown> answer;

    bool operator==(const Revalidation&) const = default;
};

// The entry's output judged by identity alone (no content is read); never
// fails: a path that cannot be looked at is unavailable, "<folder> cannot
// be reached (<error>)", a folder whose drive is gone is unavailable with
// the reachability reason.
FileStatus fileStatus(const ReadingEntry& entry);

// Hashes the file at the entry's output (1 MiB at a time, `isCancelled`
// asked before each chunk) and compares it with the recorded digest
// exactly; `found` is the version fileStatus reported, which the file must
// still have afterwards. Never fails.
Revalidation revalidate(const ReadingEntry& entry, const FileVersion& found,
                        const std::function<bool()>& isCancelled = [] { return false; });

// The regular file at `path` opened for reading (no link followed) when the
// open descriptor's identity is `identity`; an invalid descriptor otherwise.
// Read through the descriptor, never through the path again.
UniqueFD openVerified(const std::string& path, const ExclusivePublisher::FileIdentity& identity);

}  // namespace auren::ReadingLibrary
