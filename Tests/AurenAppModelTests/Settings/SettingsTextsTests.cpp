#include "AurenAppModel/Settings/SettingsTexts.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auren {
namespace SettingsTextsTests {

// The model fix row's sentence for each reason the local model gives (the
// reasons as OnDeviceFix words them), naming what is missing; none while the
// model can fix the dictation language, and the toggle then works.
TEST(SettingsTexts, TheModelFixSentenceNamesWhatIsMissing) {
    struct Case {
        std::optional<std::string> reason;
        std::optional<std::string> sentence;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"install it with murmel setup --tidy-model",
         "Fixing misheard words needs the local model: install it with murmel setup --tidy-model, or in Tidy Up."},
        {"the model is still downloading", "Fixing misheard words needs the local model: the model is still downloading."},
        {"the local model is not available",
         "Fixing misheard words needs the local model: the local model is not available."},
        {"not yet tried with German (Germany) dictation",
         "Fixing misheard words is not yet tried with German (Germany) dictation."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.value_or("(none)"));
        EXPECT_EQ(SettingsTexts::aiFixUnavailable(c.reason), c.sentence);
    }
}

// The summaries row says what summaries need when the local model cannot
// run, as the model fix's row does; another problem's sentence is shown as
// it is.
TEST(SettingsTexts, TheSummariesRowNamesTheLocalModelAndWhereToInstallIt) {
    struct Case {
        std::optional<std::string> reason;
        std::string detail;
    };
    const std::vector<Case> cases{
        {std::nullopt, "Summarizes each meeting when it ends, on this computer."},
        {"install it with murmel setup --tidy-model",
         "Summarizing meetings needs the local model: install it with murmel setup --tidy-model, or in Tidy Up."},
        {"the model is still downloading", "Summarizing meetings needs the local model: the model is still downloading."},
        {"The people file cannot be read.", "The people file cannot be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.value_or("(none)"));
        SetupState state;
        state.meetingSummariesUnavailable = c.reason;
        EXPECT_EQ(SettingsTexts::meetingSummaries(state), c.detail);
    }
}

// The final-transcript model's row: installed, checked, downloading (the
// app's own install, with its detail, or another process's as the doctor
// words it) without a button, else the button that installs it.
TEST(SettingsTexts, TheFinalTranscriptModelRowFollowsTheModelsState) {
    using Mark = SettingsLine::Mark;
    struct Case {
        std::optional<std::string> model;
        std::optional<std::string> detail;
        SettingsLine line;
    };
    const std::vector<Case> cases{
        {"installed", std::nullopt,
         {Mark::done, "Installed: meetings can be transcribed again when they end.", std::nullopt, true}},
        {std::nullopt, std::nullopt, {Mark::pending, "Checking\u2026", std::nullopt, false}},
        {"downloading", "Starting the download\u2026", {Mark::pending, "Starting the download\u2026", std::nullopt, false}},
        {"downloading", std::nullopt, {Mark::pending, "Downloading\u2026", std::nullopt, false}},
        {"notInstalled", std::nullopt,
         {Mark::none, "The final-transcript model is not installed.", "Install Model", true}},
        {"notInstalled", "The download of the deep transcription model ended with code 1.",
         {Mark::none, "The download of the deep transcription model ended with code 1.", "Install Model", true}},
        {"unknown", std::nullopt, {Mark::none, "The final-transcript model is not installed.", "Install Model", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.value_or("(none)") + " / " + c.detail.value_or("(none)"));
        SetupState state;
        state.deepTranscriptionModel = c.model;
        state.deepTranscriptionDetail = c.detail;
        EXPECT_EQ(SettingsTexts::deepTranscription(state), c.line);
    }
}

}  // namespace SettingsTextsTests
}  // namespace auren
