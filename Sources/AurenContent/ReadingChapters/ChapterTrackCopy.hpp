#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

// One stretch of an audio book copied into an .m4a file of its own: the AAC
// packets of the range taken as they are (no re-encoding) into FFmpeg's
// "ipod" muxer, with the song name, album and artist items.
namespace auren::ChapterTrackCopy {

struct Request {
    // The audio book.
    std::string book;
    // The new file; it must not exist.
    std::string destination;
    // The range in 1/44100 s: the packets that begin in it (from the very
    // first packet when `start` is 0) are copied.
    std::int64_t start = 0;
    std::int64_t end = 0;
    // The song name, album and artist items; no artist item when none.
    std::string title;
    std::string album;
    std::optional<std::string> artist{};
    // When the copy gives up.
    BootClock::time_point deadline = BootClock::time_point::max();
};

// Copies the range. Throws AurenError unavailable "The audio could not be
// copied." when the book cannot be opened or holds no AAC audio; io
// "Copying a chapter did not finish in time." once the deadline (on the
// environment's boot clock) has passed, checked before every packet and
// while FFmpeg waits for input; CancellationError once `stop` is asked; io
// "Could not copy a chapter to <destination>: <reason>." for a failed write.
// The new file is removed again on every failure.
void copy(const SystemEnv& env, const Request& request, const std::stop_token& stop);

}  // namespace auren::ChapterTrackCopy
