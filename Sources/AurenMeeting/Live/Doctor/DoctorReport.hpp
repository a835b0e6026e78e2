#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenCore/Transcript/SpeechCapabilities.hpp"

namespace auren {

// What `murmel doctor` found on this computer, as the tool prints it with
// --json and the app reads it back. The app relies on two keys:
// `speakerModels` ("verified", "notInstalled" or "damaged") and
// `deepTranscriptionModel` (a DeepModelStatus raw value).
//
// JSON: the field names as keys; `contextSize`, `naturalVoices` and
// `tidyModel` are written only when present and may be missing when read;
// every other key is required. No schema version.
struct DoctorReport {
    std::string os;
    // "authorized", "denied", "restricted", "notDetermined" or "unknown".
    std::string microphone;
    bool systemAudioPermission = false;
    bool accessibilityPermission = false;
    // The local language model's availability, in its own words.
    std::string foundationModel;
    // Its context size in tokens, only while it is available.
    std::optional<std::int64_t> contextSize;
    std::int64_t voiceCount = 0;
    SpeechCapabilities speech;
    SpeechCapabilities dictation;
    std::string locale;
    // "installed", "supported", "downloading", "unsupported" or "unknown".
    std::string speechAssetStatus;
    std::string dictationAssetStatus;
    std::string sessionsDirectory;
    std::string speakerModels;
    DeepModelStatus deepTranscriptionModel = DeepModelStatus::notInstalled;
    // Keyed by pack ("english", "french").
    std::optional<std::map<std::string, DeepModelStatus>> naturalVoices;
    std::optional<DeepModelStatus> tidyModel;

    bool operator==(const DoctorReport&) const = default;
};

void to_json(nlohmann::json& j, const DoctorReport& value);
void fromJSON(const JSONReader& reader, DoctorReport& value);

}  // namespace auren
