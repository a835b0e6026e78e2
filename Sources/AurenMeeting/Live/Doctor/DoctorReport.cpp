/*
 * Defines the JSON form of DoctorReport through one field list that its conversion functions are
 * made from; a new field must be added there to be carried.
 */
#include "AurenMeeting/Live/Doctor/DoctorReport.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto doctorReportFields =
    AUREN_JSON_FIELDS(DoctorReport, os, microphone, systemAudioPermission, accessibilityPermission, foundationModel,
        contextSize, voiceCount, speech, dictation, locale, speechAssetStatus, dictationAssetStatus, sessionsDirectory,
        speakerModels, deepTranscriptionModel, naturalVoices, tidyModel);

AUREN_JSON_TREE_FUNCTIONS(DoctorReport, doctorReportFields)

}  // namespace auren
