#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/locid.h>

#include "AurenCore/JSON/JSONForward.hpp"

// Whether new dictations keep their audio, the format of the kept audio, and
// what Settings says about the space it takes.
namespace auren::HistoryAudio {

// The user-defaults key of the Boolean setting.
inline constexpr std::string_view defaultsKey = "historyKeepAudio";

// Kept dictation audio is AAC at this rate (samples per second) and bit rate.
inline constexpr double sampleRate = 16000;
inline constexpr std::int64_t bitRate = 32000;

// The setting from what the user defaults hold under `defaultsKey`: a stored
// boolean is taken as it is; anything else, or nothing, keeps audio.
bool keeps(const std::optional<nlohmann::json>& value);

// A file size in decimal units (1 KB = 1000 bytes): "Zero KB", "1 byte",
// "532 bytes", "3 KB", "12.3 MB", "1.23 GB". Digits follow `locale`;
// negative sizes count as 0.
std::string sizeText(std::int64_t bytes, const icu::Locale& locale = icu::Locale::getDefault());

// The line under the audio setting. `bytes` is the size of the kept audio,
// absent while it is still being measured; `keeps` the current setting.
std::string usageText(std::optional<std::int64_t> bytes, bool keeps,
                      const icu::Locale& locale = icu::Locale::getDefault());

}  // namespace auren::HistoryAudio
