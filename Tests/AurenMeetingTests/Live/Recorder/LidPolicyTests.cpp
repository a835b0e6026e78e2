/*
 * Checks the rules that link the laptop lid to the microphone while a recording runs: when the lid
 * is read, when a change of it causes a retry, and when a missing microphone is looked for again.
 * The functions are stateless, so each result follows from the arguments, and a change found by
 * LidPolicy::change is handed on to retryReason. The reasons are compared with RecorderMachine's
 * own constants, which keeps the policy and the machine in step.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Live/Recorder/LidPolicy.hpp"
#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"

namespace auren {
namespace LidPolicyTests {

using Change = LidPolicy::Change;

// The tests expect a lid or microphone change to matter in these two phases and to be ignored in
// the others. A new phase has to be added to one of the lists, or these tests do not cover it.
const std::vector<RecorderPhase> capturingPhases = {RecorderPhase::starting, RecorderPhase::recording};
const std::vector<RecorderPhase> otherPhases = {RecorderPhase::paused,   RecorderPhase::waiting,
                                                RecorderPhase::sleeping, RecorderPhase::stopping,
                                                RecorderPhase::transcribing};

// Only the tracks are set; lacksMicrophone is judged here by them and not by a microphone name.
EpochPlan planOf(std::vector<std::string> tracks) {
    EpochPlan plan;
    plan.tracks = std::move(tracks);
    return plan;
}

TEST(LidPolicy, TheLidIsReadAtTheStartOnlyWithoutAMicrophone) {
    EXPECT_FALSE(LidPolicy::readsLidAtStart({"mic"}));
    EXPECT_FALSE(LidPolicy::readsLidAtStart({"mic", "system"}));
    EXPECT_TRUE(LidPolicy::readsLidAtStart({"system"}));
    EXPECT_TRUE(LidPolicy::readsLidAtStart({}));
}

// The direction of the change alone is not enough: opening counts if the microphone is there
// afterwards, closing if it is gone. A retry in the other cases would interrupt capture and gain
// nothing.
TEST(LidPolicy, ALidChangeRetriesOnlyWhenItMovesTheMicrophone) {
    struct Case {
        bool wasOpen;
        bool isOpen;
        bool microphoneAbsentAfter;
        Change change;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {false, true, false, Change::opened, RecorderMachine::lidOpened},
        {false, true, true, Change::opened, std::nullopt},  // opened, but the microphone is still missing
        {true, false, true, Change::closed, RecorderMachine::lidClosed},
        {true, false, false, Change::closed, std::nullopt},  // closed, an external microphone stays
        {true, true, false, Change::none, std::nullopt},
        {true, true, true, Change::none, std::nullopt},
        {false, false, true, Change::none, std::nullopt},
        {false, false, false, Change::none, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wasOpen) + " -> " + std::to_string(c.isOpen) + ", absent " +
                     std::to_string(c.microphoneAbsentAfter));
        // Both steps run as a chain, so open to closed with the microphone absent gives
        // Change::closed and then the lidClosed reason, while an unchanged lid gives no reason
        // even if the microphone is absent.
        const Change change = LidPolicy::change(c.wasOpen, c.isOpen);
        EXPECT_EQ(change, c.change);
        EXPECT_EQ(LidPolicy::retryReason(change, c.microphoneAbsentAfter), c.reason);
    }
}

// Both conditions are needed: a capturing phase and a microphone that is missing now.
TEST(LidPolicy, AMissingMicrophoneIsLookedForOnlyWhileCapturing) {
    for (const auto phase : capturingPhases) {
        SCOPED_TRACE(std::string(rawValue(phase)));
        EXPECT_TRUE(LidPolicy::microphoneMayReturn(phase, true));
        EXPECT_FALSE(LidPolicy::microphoneMayReturn(phase, false));
    }
    for (const auto phase : otherPhases) {
        SCOPED_TRACE(std::string(rawValue(phase)));
        EXPECT_FALSE(LidPolicy::microphoneMayReturn(phase, true));
    }
}

TEST(LidPolicy, ClosingTheLidMayDropOnlyARecordedMicrophone) {
    struct Case {
        const char* name;
        bool microphoneMissing;
        AudioSource source;
        std::vector<std::string> planTracks;
        bool mayDrop;
    };
    // A source that includes the microphone is not sufficient. In the last row the call wanted
    // one, but its plan holds just the system track, so closing the lid has nothing left to drop.
    const std::vector<Case> cases = {
        {"the microphone recorded", false, AudioSource::microphone, {"mic"}, true},
        {"mic+system recorded", false, AudioSource::microphoneAndSystem, {"mic", "system"}, true},
        {"system audio only", false, AudioSource::system, {"system"}, false},
        {"the microphone already missing", true, AudioSource::microphoneAndSystem, {"system"}, false},
        {"a plan without the microphone", false, AudioSource::microphoneAndSystem, {"system"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto phase : capturingPhases) {
            EXPECT_EQ(LidPolicy::closingMayDropMicrophone(phase, c.microphoneMissing, c.source, c.planTracks),
                      c.mayDrop);
        }
        // The same rows run again outside capture, where even those with mayDrop true must give
        // false.
        for (const auto phase : otherPhases) {
            EXPECT_FALSE(LidPolicy::closingMayDropMicrophone(phase, c.microphoneMissing, c.source, c.planTracks));
        }
    }
}

// No plan at all counts as lacking the microphone, so a caller need not test the optional first.
TEST(LidPolicy, AFreshPlanLacksTheMicrophoneWithoutAPlanOrWithoutMic) {
    EXPECT_TRUE(LidPolicy::lacksMicrophone(std::nullopt));
    EXPECT_TRUE(LidPolicy::lacksMicrophone(planOf({"system"})));
    EXPECT_FALSE(LidPolicy::lacksMicrophone(planOf({"mic"})));
    EXPECT_FALSE(LidPolicy::lacksMicrophone(planOf({"mic", "system"})));
}

}  // namespace LidPolicyTests
}  // namespace auren
