/*
 * Checks that one run of the doctor settles both the speaker models' state and the
 * final-transcript model's state. Each case either puts a report into the fixture's tool or points
 * the fixture at a path where no tool can start, then asks for a refresh and waits for the
 * checking flag to fall before it compares the two values.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AurenApp/Delegate/AppSpeakerModels.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenMeeting/Live/Doctor/DoctorReport.hpp"
#include "Delegate/SpeakerModelsFixture.hpp"

namespace auren {
namespace AppSpeakerModelsFinalModelTests {

using apptests::SpeakerModelsFixture;

// The doctor's report: the speaker models verified, the final-transcript
// model as given.
std::string reportWith(DeepModelStatus finalModel) {
    DoctorReport report;
    report.speakerModels = "verified";
    report.deepTranscriptionModel = finalModel;
    nlohmann::json document;
    to_json(document, report);
    return document.dump();
}

TEST(AppSpeakerModels, TheCheckKeepsTheFinalTranscriptModelsStateBesideTheSpeakerModels) {
    struct Case {
        const char* name;
        std::optional<std::string> report;  // none: the tool cannot start
        std::string speakers;
        std::string finalModel;
    };
    // Text that is not JSON still ends the check and gives "unknown" for both models, while a tool
    // that cannot start gives "unavailable" for both.
    const std::vector<Case> cases{
        {"not installed", reportWith(DeepModelStatus::notInstalled), "verified", "notInstalled"},
        {"downloading", reportWith(DeepModelStatus::downloading), "verified", "downloading"},
        {"installed", reportWith(DeepModelStatus::installed), "verified", "installed"},
        {"no report", "not a report", "unknown", "unknown"},
        {"no tool", std::nullopt, "unavailable", "unavailable"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // The path is replaced only for the case without a report; otherwise nullopt leaves the
        // fixture's own tool in use.
        const std::optional<std::filesystem::path> tool =
            item.report ? std::nullopt : std::optional<std::filesystem::path>("/nonexistent/murmel");
        SpeakerModelsFixture fixture({}, tool);
        if (item.report) fixture.tool.put("doctor.json", *item.report);
        // Empty before the first check, so the value compared below can only come from this
        // refresh.
        EXPECT_FALSE(fixture.state().deepTranscriptionModel);
        fixture.side().refreshSpeakerModels();
        ASSERT_TRUE(fixture.runUntil([&] { return !fixture.state().checkingSpeakerModels; }));
        EXPECT_EQ(fixture.state().speakerModels, item.speakers);
        EXPECT_EQ(fixture.state().deepTranscriptionModel, item.finalModel);
    }
}

}  // namespace AppSpeakerModelsFinalModelTests
}  // namespace auren
