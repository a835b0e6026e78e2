#pragma once

#include <cstdint>
#include <string>

namespace auren::DiarizationWeightsFormat {

// The converted weights: one GGUF file whose header names its kind, the
// version of the converter that wrote it and each source's SHA-256, so that a
// file written by another converter or from other sources is refused on load
// and converted again.

// Raised whenever the converter's output changes for the same sources.
inline constexpr std::uint32_t converterVersion = 2;

inline constexpr const char* architectureKey = "general.architecture";
inline constexpr const char* architecture = "speaker-diarization";
inline constexpr const char* converterVersionKey = "diarization.converter_version";
// The roles of the sources, in the order given to the converter.
inline constexpr const char* sourcesKey = "diarization.sources";

// The key of one source's SHA-256 (lower-case hexadecimal).
inline std::string sourceDigestKey(const std::string& role) { return "diarization.source." + role + ".sha256"; }

// The longest tensor name the file can hold (ggml's limit less its final zero).
inline constexpr std::size_t maximumNameLength = 63;

}  // namespace auren::DiarizationWeightsFormat
