#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "AurenContent/ReadingLocks/ReadingReservationRecord.hpp"
#include "AurenCore/Env/FileSteps.hpp"

namespace auren {

// What a reservation (or takeover) file says about its holder, judged from
// this computer.
namespace ReadingReservationHolder {

// The file as it was when read: its owner, device and inode.
struct FileIdentity {
    std::uint32_t owner = 0;
    std::int32_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// A reason that completes a sentence: "cannot be read (<error>)", "is not a
// regular file", "does not say which process holds it".
struct Unreadable {
    std::string reason;
    bool operator==(const Unreadable&) const = default;
};
// The holder runs on this computer, with the start time it recorded.
struct Running {
    ReadingReservationRecord record;
    bool operator==(const Running&) const = default;
};
// The holder's computer is another one, or unknown: it cannot be checked.
struct OtherHost {
    ReadingReservationRecord record;
    bool operator==(const OtherHost&) const = default;
};
// The holder was on this computer and no longer runs: its pid runs no
// process, a zombie or a process with another start time.
struct Ended {
    ReadingReservationRecord record;
    FileIdentity file;
    bool operator==(const Ended&) const = default;
};
// There is no file.
struct Gone {
    bool operator==(const Gone&) const = default;
};

using Holder = std::variant<Unreadable, Running, OtherHost, Ended, Gone>;

// At most this many bytes of a reservation file are read.
inline constexpr std::size_t maximumBytes = 4096;

// The start of a live, non-zombie process in microseconds since 1970; none
// for a pid of 0 or below, one that runs no process or a zombie.
std::optional<std::int64_t> processStart(std::int32_t pid);

// Whether a start time read now matches a recorded one: equal within one
// clock tick.
bool sameStart(std::int64_t seen, std::int64_t recorded);

// Reads the file at `path` (never following a final link, never blocking).
Holder read(const std::string& path);

// The whole content of an open file, or none when it is longer than
// maximumBytes or a read fails.
std::optional<std::string> readAll(int fd);

// Unlinks `path` only when it still holds exactly `record`; errors ignored.
void removeIfHolding(const FileSteps& files, const std::string& path, const ReadingReservationRecord& record);

}  // namespace ReadingReservationHolder

}  // namespace auren
