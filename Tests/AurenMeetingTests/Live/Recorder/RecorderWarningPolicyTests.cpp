/*
 * Checks the rules that decide whether a recorder warning is shown, reworded or held back. The
 * calls pass in what the decision depends on, such as the codes already on screen or the previous
 * drop count, so the rows of a table do not depend on each other. The set of shown codes is what
 * keeps a lasting condition from being announced again and again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"
#include "AurenMeeting/Live/Recorder/RecorderWarningPolicy.hpp"

namespace auren {
namespace RecorderWarningPolicyTests {

const RecorderWarningCode stalled = RecorderWarningCode::trackStalled;
const RecorderWarningCode waiting = RecorderWarningPolicy::systemAudioUnavailable;
const RecorderWarningCode behind = RecorderWarningCode::transcriptionBehind;

// All warnings share one placeholder date, so comparing two of them comes down to code and text.
RecorderWarning stall(std::string message) {
    return RecorderWarning{stalled, std::move(message), RecorderMachine::placeholderDate};
}

// While system audio is unavailable, it is taken out of the stalled tracks and the sentence is
// written again for what remains. With "mic" and "system" stalled, only the microphone is named;
// with nothing left, no warning is shown.
TEST(RecorderWarningPolicy, AStallWarningLeavesSystemAudioOutWhileItIsUnavailable) {
    const std::string both = "No audio from the microphone or system audio for more than 8 s.";
    const std::string micOnly = "No audio from the microphone for more than 8 s.";
    const std::string systemOnly = "No system audio for more than 8 s; nothing may be playing.";
    struct Case {
        const char* name;
        RecorderWarning warning;
        bool systemUnavailable;
        std::vector<std::string> stalledTracks;
        std::optional<RecorderWarning> shown;
    };
    const RecorderWarning disk{RecorderWarningCode::diskLow, "Free disk space is low.", RecorderMachine::placeholderDate};
    const std::vector<Case> cases = {
        {"both stalled, system unavailable", stall(both), true, {"mic", "system"}, stall(micOnly)},
        {"system alone stalled and unavailable", stall(systemOnly), true, {"system"}, std::nullopt},
        {"nothing stalled any more, system unavailable", stall(systemOnly), true, {}, std::nullopt},
        {"mic alone stalled, system unavailable", stall(micOnly), true, {"mic"}, stall(micOnly)},
        {"system available: the warning as it came", stall(both), false, {"mic", "system"}, stall(both)},
        {"another code is never rewritten", disk, true, {"mic", "system"}, disk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 8 is the limit in seconds that a rewritten sentence has to name.
        EXPECT_EQ(RecorderWarningPolicy::shownForm(c.warning, c.systemUnavailable, c.stalledTracks, 8), c.shown);
    }
}

// By position in Step, the first flag is set when a stall shows while system audio is unavailable,
// the second when the loss is not shown yet, and the third when audio is back but the loss still
// shows.
TEST(RecorderWarningPolicy, SystemAudioIsAnnouncedOnceWhenLostAndOnceWhenBack) {
    using Step = RecorderWarningPolicy::SystemAudioStep;
    struct Case {
        const char* name;
        bool unavailable;
        std::set<RecorderWarningCode> shown;
        Step step;
    };
    const std::vector<Case> cases = {
        {"lost", true, {}, Step{false, true, false}},
        {"lost while a stall shows", true, {stalled}, Step{true, true, false}},
        {"still lost", true, {waiting}, Step{false, false, false}},
        {"still lost while a stall shows", true, {waiting, stalled}, Step{true, false, false}},
        {"back", false, {waiting, stalled}, Step{false, false, true}},
        {"never lost", false, {stalled, behind}, Step{false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecorderWarningPolicy::systemAudio(c.unavailable, c.shown), c.step);
    }
}

// The count must grow to warn: 4 after 3 does, 3 after 3 does not. A mere difference is not
// enough, or the fall from 5 to 0 at a new epoch would warn. The flag warns whatever the counts
// are.
TEST(RecorderWarningPolicy, DroppedAudioWarnsOnTheMonitorsFlagOrAGrowingCount) {
    struct Case {
        bool flag;
        std::int64_t drops;
        std::int64_t previous;
        bool warns;
    };
    const std::vector<Case> cases = {
        {false, 0, 0, false}, {false, 3, 3, false}, {false, 4, 3, true},
        {true, 3, 3, true},   {true, 0, 0, true},
        {false, 0, 5, false},  // a new epoch counts from 0 again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.drops) + " " + std::to_string(c.previous));
        EXPECT_EQ(RecorderWarningPolicy::audioDropped(c.flag, c.drops, c.previous), c.warns);
    }
}

// Other codes on screen do not hold this warning back; only its own code does.
TEST(RecorderWarningPolicy, TranscriptionBehindWarnsOnlyWhileNotShown) {
    EXPECT_TRUE(RecorderWarningPolicy::transcriptionBehind(true, {}));
    EXPECT_TRUE(RecorderWarningPolicy::transcriptionBehind(true, {stalled, waiting}));
    EXPECT_FALSE(RecorderWarningPolicy::transcriptionBehind(true, {behind}));
    EXPECT_FALSE(RecorderWarningPolicy::transcriptionBehind(false, {}));
}

}  // namespace RecorderWarningPolicyTests
}  // namespace auren
