/*
 * Checks how a MeetingState is reduced to the few values that the menu shows. Each test builds a
 * state, constructs the layout from it and compares fields or whole layouts. Equality matters
 * most, since an equal layout means that the menu need not be rebuilt.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Controller/MeetingMenuLayout.hpp"

namespace auren {
namespace MeetingMenuLayoutTests {

const std::string id = "0D6F2A52-6C1B-4E8B-9C59-4A3F1E2D7B10";

TEST(MeetingMenuLayout, AnActiveMeetingShowsItsStatus) {
    RecorderStatus status;
    status.sessionID = id;
    status.name = "Weekly sync";
    status.phase = RecorderPhase::paused;
    status.source = AudioSource::microphoneAndSystem;
    status.microphoneName = "USB Microphone";
    status.microphoneIsSystemDefault = false;
    // The layout keeps just the transcription state of each track, in track order, and drops the
    // track names.
    status.tracks = {TrackStatus{"mic", TranscriptionState::behind}, TrackStatus{"system", TranscriptionState::live}};
    // Of each warning only the message text reaches the layout, again in order; the codes do not.
    status.warnings = {RecorderWarning{RecorderWarningCode{"diskLow"}, "Free disk space is low.", {}},
                       RecorderWarning{RecorderWarningCode{"micSilent"}, "The microphone is silent.", {}}};
    status.elapsedSeconds = 12;  // not shown

    const MeetingMenuLayout layout{MeetingState{MeetingState::Active{id, status}}};
    EXPECT_EQ(layout.step, MeetingMenuLayout::Step::active);
    EXPECT_EQ(layout.sessionID, id);
    EXPECT_EQ(layout.phase, RecorderPhase::paused);
    EXPECT_EQ(layout.name, "Weekly sync");
    EXPECT_EQ(layout.source, AudioSource::microphoneAndSystem);
    EXPECT_EQ(layout.microphoneName, "USB Microphone");
    EXPECT_EQ(layout.microphoneIsSystemDefault, false);
    EXPECT_EQ(layout.transcription, (std::vector<TranscriptionState>{TranscriptionState::behind,
                                                                     TranscriptionState::live}));
    EXPECT_EQ(layout.warnings,
              (std::vector<std::string>{"Free disk space is low.", "The microphone is silent."}));
    // The message is filled for a failed meeting and stays unset for an active one.
    EXPECT_EQ(layout.message, std::nullopt);

    // What the menu does not show leaves the layout as it was, so the menu is not rebuilt.
    RecorderStatus later = status;
    later.elapsedSeconds = 13;
    later.updatedAt += std::chrono::seconds(1);
    EXPECT_EQ(MeetingMenuLayout(MeetingState{MeetingState::Active{id, later}}), layout);
    // One warning less is a visible change. This also shows that the comparison can fail, so the
    // equality above means something.
    later.warnings.pop_back();
    EXPECT_NE(MeetingMenuLayout(MeetingState{MeetingState::Active{id, later}}), layout);
}

TEST(MeetingMenuLayout, OtherStatesShowTheirStepSessionAndMessage) {
    // The name and phase are set so the test can show that they do not reach the layout: the
    // expected finishing layout has only its step and session.
    RecorderStatus finishingStatus;
    finishingStatus.name = "Weekly sync";
    finishingStatus.phase = RecorderPhase::transcribing;

    // A default-constructed layout is the idle one, so the layouts below name only the fields that
    // differ from it.
    MeetingMenuLayout idle;
    MeetingMenuLayout starting;
    starting.step = MeetingMenuLayout::Step::starting;
    starting.sessionID = id;
    MeetingMenuLayout finishing;
    finishing.step = MeetingMenuLayout::Step::finishing;
    finishing.sessionID = id;
    MeetingMenuLayout failed;
    failed.step = MeetingMenuLayout::Step::failed;
    failed.sessionID = id;
    failed.message = "boom";
    // Copied from the failed layout, so the session id is the only difference: a failure without a
    // session still shows its message.
    MeetingMenuLayout failedWithout = failed;
    failedWithout.sessionID = std::nullopt;

    // The starting state also carries the value 42, which must not show in the layout.
    const std::vector<std::pair<MeetingState, MeetingMenuLayout>> cases = {
        {MeetingState::Idle{}, idle},
        {MeetingState::Starting{id, {}, 42}, starting},
        {MeetingState::Finishing{id, finishingStatus}, finishing},
        {MeetingState::Failed{id, "boom"}, failed},
        {MeetingState::Failed{std::nullopt, "boom"}, failedWithout},
    };
    // Whole layouts are compared, so a field that is filled without being expected fails as well.
    for (const auto& [state, layout] : cases) EXPECT_EQ(MeetingMenuLayout(state), layout);
}

}  // namespace MeetingMenuLayoutTests
}  // namespace auren
