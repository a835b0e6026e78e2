#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Values/AudioFormat.hpp"
#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenCore/Session/PCMFrame.hpp"
#include "AurenCore/Base/AurenError.hpp"

// libsndfile's types, declared as <sndfile.h> declares them so that the
// header does not bring the library's header to every file that includes it.
typedef struct sf_private_tag SNDFILE;
typedef struct SF_INFO SF_INFO;

namespace auren {

class AurenError;

// The format of every audio chunk file in libsndfile's terms: CAF, signed
// 16-bit little-endian interleaved PCM at the frames' rate and channel count.
namespace ChunkFormat {

// The file description for frames of `format`; nothing when the format is
// not 32-bit float or its rate is not a whole number of hertz that the file
// library can hold.
std::optional<SF_INFO> fileInfo(const AudioFormat& format);

// Appends the buffer to an open chunk file, converting its float samples by
// the 16-bit rule. Returns 0, or the status of the failure: the library's
// error number, `mismatch` for a buffer not in `format`, `unspecified` for a
// failure the library did not number.
int write(SNDFILE* file, const PCMBuffer& buffer, const AudioFormat& format, std::vector<std::int16_t>& scratch);
// The same for the interleaved samples of `frame`, without a buffer between:
// the bytes written are those of its buffer.
int write(SNDFILE* file, const PCMFrame& frame, const AudioFormat& format, std::vector<std::int16_t>& scratch);

inline constexpr int unspecified = -1;
inline constexpr int mismatch = -50;

// The I/O error of a step on a chunk file that failed with `status`:
// "Cannot <verb> an audio chunk (<status>)." A failure the library did not
// number (`unspecified`) is told by the system's reason for the write that
// fell short, `shortWrite`, instead: "Cannot write an audio chunk (No space
// left on device)."; without one, as a write that made no progress.
AurenError error(const std::string& verb, int status, std::optional<int> shortWrite = std::nullopt);

}  // namespace ChunkFormat

}  // namespace auren
