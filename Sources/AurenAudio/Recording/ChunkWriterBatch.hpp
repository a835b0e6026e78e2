#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace auren {

// When frames alone are worth waking the chunk writer pump's runner for. The
// frames queued since the runner last found the queue empty make a batch
// once there are `frames` of them (of any tracks), or once the tracks among
// them hold `seconds` of audio each on average. Two tracks whose buffers
// interleave thus wake the runner once a second between them, rather than
// each time one of them completes its second; a track alone wakes it after
// its own second, and none holds much more than two.
class ChunkWriterBatch {
public:
    // A second of two tracks' capture buffers (of 100 to 500 ms each) is both.
    static constexpr std::size_t frames = 10;
    static constexpr double seconds = 1.0;

    // Counts a frame of `duration` seconds of the track.
    void add(const std::string& track, double duration);
    bool full() const noexcept;
    void clear() noexcept;

private:
    std::size_t count_ = 0;
    double total_ = 0;  // seconds of every track
    std::set<std::string> tracks_;
};

}  // namespace auren
