#include "AurenApp/Settings/SettingsTexts.hpp"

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

}  // namespace SettingsTextsTests
}  // namespace auren
