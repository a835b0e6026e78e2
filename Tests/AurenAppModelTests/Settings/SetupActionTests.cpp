/*
 * Pins the numbering of the setup actions. One table pairs the numbers 0 to 29 with their cases
 * and is walked in both directions, number to case and case to number, while the names are
 * gathered to show that no two cases share one. Numbers outside the table must give no case at
 * all.
 */
#include <optional>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "AurenAppModel/Settings/SetupAction.hpp"

namespace auren {
namespace SetupActionTests {

TEST(SetupAction, RawValuesZeroToTwentyNineNameTheCasesInOrderAndOthersNone) {
    // The numbers are written out rather than counted, so a case slipped into the middle shows up:
    // if people moved from 11 to 12, its row would fail in both directions.
    const struct {
        int raw;
        SetupAction action;
    } cases[] = {
        {0, SetupAction::microphone},
        {1, SetupAction::accessibility},
        {2, SetupAction::inputMonitoring},
        {3, SetupAction::assets},
        {4, SetupAction::dictation},
        {5, SetupAction::toggleFillers},
        {6, SetupAction::togglePreview},
        {7, SetupAction::speakerModels},
        {8, SetupAction::systemAudio},
        {9, SetupAction::toggleAIFix},
        {10, SetupAction::toggleRecordSystemAudio},
        {11, SetupAction::people},
        {12, SetupAction::clearHistory},
        {13, SetupAction::setupAssistant},
        {14, SetupAction::toggleHistoryAudio},
        {15, SetupAction::toggleSpokenCode},
        {16, SetupAction::toggleSpokenCodeBackticks},
        {17, SetupAction::toggleOpenWindowAtLaunch},
        {18, SetupAction::toggleMeetingScreenCapture},
        {19, SetupAction::deepTranscriptionModel},
        {20, SetupAction::toggleDeepTranscription},
        {21, SetupAction::naturalVoicesEnglish},
        {22, SetupAction::naturalVoicesFrench},
        {23, SetupAction::pronunciations},
        {24, SetupAction::toggleMeetingSummaries},
        {25, SetupAction::accessibilitySettings},
        {26, SetupAction::inputMonitoringSettings},
        {27, SetupAction::systemAudioSettings},
        {28, SetupAction::toggleUpdateChecks},
        {29, SetupAction::readSelection},
    };
    // A set keeps equal names once, so two cases sharing a name would leave fewer than 30 entries.
    // It holds views, so the text behind a name has to outlive the loop.
    std::set<std::string_view> names;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.raw);
        // An empty optional equals no action, so a number without a case fails here instead of
        // throwing.
        EXPECT_EQ(SetupActions::fromRawValue(entry.raw), entry.action);
        EXPECT_EQ(SetupActions::rawValue(entry.action), entry.raw);
        names.insert(SetupActions::name(entry.action));
    }
    // Every control is found by a name of its own.
    EXPECT_EQ(names.size(), 30u);
    EXPECT_EQ(SetupActions::name(SetupAction::toggleAIFix), "toggleAIFix");
    // 30 and -1 are the nearest numbers on either side of the table.
    for (const int outside : {30, -1, 1000}) {
        EXPECT_EQ(SetupActions::fromRawValue(outside), std::nullopt) << outside;
    }
}

}  // namespace SetupActionTests
}  // namespace auren
