#include "AurenMeeting/Live/Doctor/DoctorReport.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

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
    if (value.naturalVoices) {
        nlohmann::json voices = nlohmann::json::object();
        for (const auto& [pack, status] : *value.naturalVoices) voices[pack] = status;
        j["naturalVoices"] = std::move(voices);
    }
    if (value.tidyModel) j["tidyModel"] = *value.tidyModel;
}

constexpr auto doctorReportReadFields =
    AUREN_JSON_FIELDS(DoctorReport, os, microphone, systemAudioPermission, accessibilityPermission, foundationModel,
        contextSize, voiceCount, speech, dictation, locale, speechAssetStatus, dictationAssetStatus, sessionsDirectory,
        speakerModels, deepTranscriptionModel, naturalVoices, tidyModel);

void fromJSON(const JSONReader& reader, DoctorReport& out) { JSONFields::decode(reader, out, doctorReportReadFields); }

}  // namespace auren
