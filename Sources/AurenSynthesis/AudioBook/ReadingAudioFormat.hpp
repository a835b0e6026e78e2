#pragma once

#include <cstdint>
#include <string_view>

// The fixed format of every audio book and the pauses between its parts.
namespace auren::ReadingAudioFormat {

// The extension of every audio-book file.
inline constexpr std::string_view fileExtension = "m4a";
// Hz of the encoded audio book.
inline constexpr double sampleRate = 22050;
// The encoder's long-term average bit rate, bit/s.
inline constexpr std::int64_t bitRate = 32000;
// Mono.
inline constexpr std::int64_t channels = 1;
// Seconds of silence before a part that continues its section.
inline constexpr double partGap = 0.5;
// Seconds of silence before a part that starts a new section.
inline constexpr double chapterGap = 1.0;

// Seconds of silence before part `part`: none before the first part, else
// `chapterGap` for a part that starts a section and `partGap` for one that
// continues it.
double silenceBefore(std::int64_t part, bool startsSection, double partGap, double chapterGap);

// `seconds` at `rate` as sample frames, to the nearest whole frame with
// halves away from zero. Defined for finite products inside 64 bits.
std::int64_t silenceFrames(double seconds, double rate);

}  // namespace auren::ReadingAudioFormat
