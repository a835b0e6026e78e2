#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "AurenCore/Base/ThreadLocalScope.hpp"

namespace auren {

// What a full reading of an audio chunk learns.
struct ChunkReading {
    double sampleRate = 0;   // frames per second
    std::int64_t channels = 0;
    std::int64_t frames = 0;
    std::string sha256;      // 64 lower-case hexadecimal digits

    bool operator==(const ChunkReading&) const = default;
};

// Reads of an audio chunk through one checked descriptor: an existing,
// non-empty regular file reached without following links, unchanged while it
// is read, and still the same file under the same name afterwards.
namespace ChunkFile {

enum class Stage { beforeOpen, afterOpen };

// The SHA-256 of the chunk's bytes. With `sync`, the chunk is flushed once
// every check has passed.
std::string hash(const std::filesystem::path& url, bool sync);

// The chunk's audio format and length (read with libsndfile), and its SHA-256.
ChunkReading read(const std::filesystem::path& url, bool sync);

// A test seam: called with the chunk's path at both stages of a checked read.
using ReadHook = std::function<void(const std::filesystem::path&, Stage)>;

// Binds a read hook on the constructing thread until destroyed.
struct ReadHookTag;
using ReadHookScope = ThreadLocalScope<ReadHookTag, ReadHook>;

}  // namespace ChunkFile

}  // namespace auren
