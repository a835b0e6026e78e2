/*
 * Turns a DoctorReport into JSON and back, with to_json and fromJSON sharing one set of key names.
 * The keys are spelled out in both functions, so a renamed or added field must be changed in both.
 * Values that may be unset are left out when writing and read as optional, so a report survives
 * the round trip without them.
 */
#include "AurenMeeting/Doctor/DoctorReport.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

void to_json(nlohmann::json& j, const DoctorReport& value) {
    j = nlohmann::json::object();
    j["os"] = value.os;
    j["microphone"] = value.microphone;
    j["systemAudioPermission"] = value.systemAudioPermission;
    j["accessibilityPermission"] = value.accessibilityPermission;
    j["foundationModel"] = value.foundationModel;
    if (value.contextSize) j["contextSize"] = *value.contextSize;
    j["voiceCount"] = value.voiceCount;
    j["speech"] = value.speech;
    j["dictation"] = value.dictation;
    j["locale"] = value.locale;
    j["speechAssetStatus"] = value.speechAssetStatus;
    j["dictationAssetStatus"] = value.dictationAssetStatus;
    j["sessionsDirectory"] = value.sessionsDirectory;
    j["speakerModels"] = value.speakerModels;
    j["deepTranscriptionModel"] = value.deepTranscriptionModel;
    // An unset map leaves the key out, while a set but empty map is written as an empty object, so
    // a reader can tell the two apart.
    if (value.naturalVoices) {
        nlohmann::json voices = nlohmann::json::object();
        for (const auto& [pack, status] : *value.naturalVoices) voices[pack] = status;
        j["naturalVoices"] = std::move(voices);
    }
    if (value.tidyModel) j["tidyModel"] = *value.tidyModel;
}

// Fills `value` field by field, so an error midway leaves the earlier fields already overwritten.
// The fields read as optional are the ones to_json may omit; a key read as required has to be
// written in every report.
void fromJSON(const JSONReader& reader, DoctorReport& value) {
    value.os = reader.required<std::string>("os");
    value.microphone = reader.required<std::string>("microphone");
    value.systemAudioPermission = reader.required<bool>("systemAudioPermission");
    value.accessibilityPermission = reader.required<bool>("accessibilityPermission");
    value.foundationModel = reader.required<std::string>("foundationModel");
    value.contextSize = reader.optional<std::int64_t>("contextSize");
    value.voiceCount = reader.required<std::int64_t>("voiceCount");
    value.speech = reader.required<SpeechCapabilities>("speech");
    value.dictation = reader.required<SpeechCapabilities>("dictation");
    value.locale = reader.required<std::string>("locale");
    value.speechAssetStatus = reader.required<std::string>("speechAssetStatus");
    value.dictationAssetStatus = reader.required<std::string>("dictationAssetStatus");
    value.sessionsDirectory = reader.required<std::string>("sessionsDirectory");
    value.speakerModels = reader.required<std::string>("speakerModels");
    value.deepTranscriptionModel = reader.required<DeepModelStatus>("deepTranscriptionModel");
    value.naturalVoices = reader.optional<std::map<std::string, DeepModelStatus>>("naturalVoices");
    value.tidyModel = reader.optional<DeepModelStatus>("tidyModel");
}

}  // namespace auren
