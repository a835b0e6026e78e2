/*
 * Checks the JSON form of DoctorReport: a report must decode back to an equal value, leave out its
 * unset optionals, write its states as fixed strings and refuse incomplete or unknown input. Two
 * builders feed the tests; the full report starts from the minimal one, so a change to the minimal
 * one reaches both.
 */
#include "AurenMeeting/Live/Doctor/DoctorReport.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace DoctorReportTests {

using testsupport::thrownMessage;

// Leaves contextSize, naturalVoices and tidyModel unset. The two permissions, voiceCount and
// deepTranscriptionModel are not set here either, but they keep their defaults and are still
// written.
DoctorReport minimalReport() {
    DoctorReport report;
    report.os = "Debian GNU/Linux 12 (bookworm)";
    report.microphone = "unknown";
    report.foundationModel = "unavailable";
    report.speech = {SpeechBackend::speech, true, {"en-US", "fr-FR"}, {"en-US"}};
    report.dictation = {SpeechBackend::dictation, false, {}, {}};
    report.locale = "en-US";
    report.speechAssetStatus = "installed";
    report.dictationAssetStatus = "unknown";
    report.sessionsDirectory = "/home/someone/.local/share/Auren/Sessions";
    report.speakerModels = "notInstalled";
    return report;
}

// Sets the three optionals and moves other fields off their minimal values. A field lost in
// encoding or decoding can only be noticed if its value differs from the default, so give a new
// field a distinct value here.
DoctorReport fullReport() {
    DoctorReport report = minimalReport();
    report.systemAudioPermission = true;
    report.accessibilityPermission = true;
    report.foundationModel = "available";
    report.contextSize = 262144;
    report.voiceCount = 7;
    report.speakerModels = "damaged";
    report.deepTranscriptionModel = DeepModelStatus::downloading;
    report.naturalVoices = std::map<std::string, DeepModelStatus>{{"english", DeepModelStatus::installed},
                                                                  {"french", DeepModelStatus::notInstalled}};
    report.tidyModel = DeepModelStatus::installed;
    return report;
}

TEST(DoctorReport, EncodesAndDecodesBackEqualWithTheOptionalKeysOnlyWhenPresent) {
    const struct {
        const char* name;
        DoctorReport report;
        bool optionalsPresent;
    } cases[] = {{"nothing optional", minimalReport(), false}, {"everything", fullReport(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = AurenJSON::encode(c.report, true);
        const auto document = nlohmann::json::parse(text);
        for (const char* key : {"contextSize", "naturalVoices", "tidyModel"}) {
            EXPECT_EQ(document.contains(key), c.optionalsPresent) << key;
        }
        // Ten keys are set in minimalReport, and four more are written at their defaults, which
        // makes 14; the three optionals make 17. A new key changes one or both numbers.
        EXPECT_EQ(document.size(), c.optionalsPresent ? 17u : 14u);
        EXPECT_EQ(AurenJSON::decode<DoctorReport>(text), c.report);
    }
}

TEST(DoctorReport, TheKeysTheAppReadsHoldTheirRawValues) {
    const auto document = nlohmann::json(fullReport());
    EXPECT_EQ(document["speakerModels"], "damaged");
    EXPECT_EQ(document["deepTranscriptionModel"], "downloading");
    EXPECT_EQ(document["tidyModel"], "installed");
    EXPECT_EQ(document["naturalVoices"], (nlohmann::json{{"english", "installed"}, {"french", "notInstalled"}}));
    EXPECT_EQ(document["speech"]["backend"], "speech");
    EXPECT_EQ(document["dictation"]["backend"], "dictation");
}

TEST(DoctorReport, DecodingRefusesAMissingRequiredKeyAndAnUnknownState) {
    // voiceCount is required although minimalReport never sets it: a default in the struct does
    // not excuse a missing key.
    for (const char* key : {"os", "speakerModels", "deepTranscriptionModel", "speech", "voiceCount"}) {
        SCOPED_TRACE(key);
        auto document = nlohmann::json(minimalReport());
        document.erase(key);
        EXPECT_NE(thrownMessage([&] { AurenJSON::decode<DoctorReport>(document.dump()); }), "no error");
    }
    auto document = nlohmann::json(minimalReport());
    // Must fail to decode, not fall back to some default state.
    document["deepTranscriptionModel"] = "verified";
    EXPECT_NE(thrownMessage([&] { AurenJSON::decode<DoctorReport>(document.dump()); }), "no error");
    // An explicit null stands for an absent optional.
    document = nlohmann::json(minimalReport());
    document["tidyModel"] = nullptr;
    EXPECT_EQ(AurenJSON::decode<DoctorReport>(document.dump()), minimalReport());
}

}  // namespace DoctorReportTests
}  // namespace auren
