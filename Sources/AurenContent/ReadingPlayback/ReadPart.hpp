#pragma once

#include <filesystem>
#include <memory>

namespace auren {

class PCMBuffer;

// A whole part of a reading decoded into one buffer, carried from the
// worker that read it to the main executor.
struct ReadPart {
    std::shared_ptr<const PCMBuffer> buffer;
};

// The standard reader of a part file: the whole file through libsndfile in
// the standard format (32-bit float, one plane a channel) at the file's own
// rate and channel count. Throws AurenError::io "The part <file name> is too
// long to play." when the file holds more frames than one buffer takes
// (2^32 - 1) or the buffer cannot be made, and AurenError::io naming the file
// when it cannot be opened or read to its end.
ReadPart readPart(const std::filesystem::path& url);

}  // namespace auren
