#pragma once

#include <filesystem>
#include <vector>

#include "AurenCore/Session/PCMFrame.hpp"

namespace auren {

// Reads a stored dictation recording (or any audio file FFmpeg can decode)
// back at its own rate and channel count.
namespace DictationAudioFile {

// The whole audio as consecutive frames of `pieceSeconds` each (rounded to
// whole frames, at least one frame), the last one shorter, each starting at
// the frames before it / the rate. Empty for a file without audio. Throws
// AurenError: io naming the file when it cannot be opened or decoded,
// invalidInput for a piece length that is not finite or beyond 2^32 - 1
// frames.
std::vector<PCMFrame> frames(const std::filesystem::path& url, double pieceSeconds);

// The length of the audio in seconds: its decoded frames / its rate.
double seconds(const std::filesystem::path& url);

}  // namespace DictationAudioFile

}  // namespace auren
