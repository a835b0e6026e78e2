#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// What a full reading of an audio chunk learns.
struct ChunkReading {
    double sampleRate = 0;   // frames per second
    std::int64_t channels = 0;
    std::int64_t frames = 0;
    std::string sha256;      // 64 lower-case hexadecimal digits

    bool operator==(const ChunkReading&) const = default;
};

// What repairing a chunk that its writer never finished changed.
struct ChunkRepair {
    double sampleRate = 0;
    std::int64_t channels = 0;
    std::int64_t claimedFrames = 0;  // what the header claimed before
    std::int64_t frames = 0;         // what it claims now: every whole frame
    std::int64_t droppedBytes = 0;   // a torn last frame's bytes, cut off

    bool operator==(const ChunkRepair&) const = default;
};

// Reads of an audio chunk through one checked descriptor: an existing,
// non-empty regular file reached without following links, unchanged while it
// is read, and still the same file under the same name afterwards.
namespace ChunkFile {

enum class Stage { beforeOpen, afterOpen };

// What a test sees of a checked read: called with the chunk's path at both
// stages. Production reads pass none.
using ReadHook = std::function<void(const std::filesystem::path&, Stage)>;

// The SHA-256 of the chunk's bytes. With `sync`, the chunk is flushed once
// every check has passed.
std::string hash(const std::filesystem::path& url, bool sync, const ReadHook& hook, const SystemEnv& env);

// The chunk's audio format and length (read with libsndfile), and its SHA-256.
ChunkReading read(const std::filesystem::path& url, bool sync, const ReadHook& hook, const SystemEnv& env);

// Repairs a chunk whose writer stopped before finishing it: when its data
// chunk claims fewer whole frames than the bytes after the data chunk's start
// hold (0 while it was open, or a size left unknown), the file is cut to its
// whole frames, the data chunk's size is rewritten to hold them all and the
// file is flushed. Nothing when the chunk needs no repair, is not a CAF file
// of linear PCM, or names another rate or channel count than `sampleRate`
// and `channels`: it is left as it is. A data chunk that claims more than
// the file holds is damage no repair mends: "Audio chunk claims more audio
// than it holds." (the file library would read some such files with a
// length of its own guess). Reached like every chunk read (an existing
// regular file, no link followed); "Cannot repair <name>: <reason>." when
// the change fails.
std::optional<ChunkRepair> repair(const std::filesystem::path& url, double sampleRate, std::int64_t channels,
                                  const SystemEnv& env);

}  // namespace ChunkFile

}  // namespace auren
