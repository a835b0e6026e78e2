#pragma once

#include <cstdint>
#include <optional>

namespace auren {

// When a process started, read from /proc/<pid>/stat: the one reader of
// process start times, for the launchers and for the locks that tell a live
// holder from a dead one whose pid was given to another process.
namespace ProcessStart {

// What /proc/<pid>/stat says of a process: its state letter (field 3: 'R',
// 'S', 'Z' for a zombie, ...) and when it started, in clock ticks after
// boot (field 22).
struct Sighting {
    char state = '?';
    std::uint64_t ticks = 0;

    bool operator==(const Sighting&) const = default;
};

// The sighting of `pid`; nothing for a pid of 0 or below or one with no
// process. The name in field 2 may hold spaces and parentheses, so the
// fields are counted from its last closing parenthesis.
std::optional<Sighting> sighting(std::int32_t pid);

// Clock ticks a second (sysconf(_SC_CLK_TCK)); 100 when it cannot be told.
std::uint64_t ticksPerSecond();

// Microseconds in one clock tick: how far apart two readings of one start
// time may be.
std::uint64_t tickMicroseconds();

// The boot time in microseconds since 1970 (the "btime" line of /proc/stat),
// read once for the process: the kernel moves it when the wall clock is
// stepped, and start times computed within one process then stay equal.
std::optional<std::uint64_t> bootMicroseconds();

// A sighting's start in microseconds since 1970 (the boot time above plus
// its ticks); nothing when the boot time cannot be read.
std::optional<std::uint64_t> microseconds(const Sighting& seen);

// When `pid` started, in microseconds since 1970; nothing for a pid of 0
// or below or one with no process. A zombie has a start time too: callers
// that count it as ended look at its sighting's state.
std::optional<std::uint64_t> microseconds(std::int32_t pid);

}  // namespace ProcessStart

}  // namespace auren
