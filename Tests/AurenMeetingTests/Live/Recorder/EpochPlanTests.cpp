/*
 * Checks how the audio source, the chosen microphone, the connected devices and the lid position
 * turn into the tracks an epoch captures, and what the user is told when there is nothing to
 * capture. The table test compares whole plans from EpochPlan::make: a missing microphone leaves a
 * microphone-only source without a plan but reduces a call to system audio. The second test pins
 * the exact sentences of unavailableMessage for similar device sets. Both functions get their
 * inputs as arguments, so the cases share nothing but constant devices and do not depend on their
 * order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Live/Recorder/EpochPlan.hpp"

namespace auren {
namespace EpochPlanTests {

using Microphone = EpochPlan::Microphone;
using Devices = EpochPlan::Devices;

const EpochPlan::Device builtIn{7, "BuiltInMicrophoneDevice", "MacBook Microphone"};
const EpochPlan::Device headset{42, "usb-headset-1", "USB Headset"};

TEST(EpochPlan, DecidesTracksAndMicrophoneFromSourceDevicesAndLid) {
    // The first member is the built-in microphone, the second the default input; either can be
    // absent.
    const Devices both{builtIn, headset};
    const Devices defaultIsBuiltIn{builtIn, builtIn};
    // A match in either the uid or the id makes the default input count as the built-in
    // microphone. Here the ids are 7 and 99 but the uid is the same; in the next set the id 7 is
    // the same and the uid differs. Both must lose the microphone when the lid closes, so
    // comparing just one field, or the name, would fail a row.
    const Devices defaultSharesTheUid{builtIn, EpochPlan::Device{99, builtIn.uid, "Renamed"}};
    const Devices defaultSharesTheId{builtIn, EpochPlan::Device{builtIn.id, "other-uid", "Renamed"}};
    const Devices none{};
    const Devices onlyHeadset{std::nullopt, headset};
    const auto mic = [](const std::string& name) {
        return EpochPlan{AudioSource::microphone, {"mic"}, name, false};
    };
    const auto call = [](const std::string& name) {
        return EpochPlan{AudioSource::microphoneAndSystem, {"mic", "system"}, name, false};
    };
    // The flag is true when the closed lid is what costs a call its microphone. With the lid
    // closed but no default input it stays false, because the lid did not take anything away.
    const auto systemOnly = [](bool lidClosed) {
        return EpochPlan{AudioSource::system, {"system"}, std::nullopt, lidClosed};
    };
    struct Case {
        const char* name;
        AudioSource source;
        Microphone microphone;
        Devices devices;
        bool lidOpen;
        std::optional<EpochPlan> plan;
    };
    // A call on the built-in microphone with the lid closed blames the lid even when no devices
    // are listed, so that row expects true.
    const std::vector<Case> cases = {
        {"mic, built-in, lid open", AudioSource::microphone, Microphone::builtIn, both, true, mic(builtIn.name)},
        {"mic, built-in, lid closed", AudioSource::microphone, Microphone::builtIn, both, false, std::nullopt},
        {"mic, built-in, lid closed, no devices", AudioSource::microphone, Microphone::builtIn, none, false,
         std::nullopt},
        {"mic, default headset, lid closed", AudioSource::microphone, Microphone::systemDefault, both, false,
         mic(headset.name)},
        {"mic, default is built-in by uid, lid closed", AudioSource::microphone, Microphone::systemDefault,
         defaultSharesTheUid, false, std::nullopt},
        {"mic, default is built-in by id, lid closed", AudioSource::microphone, Microphone::systemDefault,
         defaultSharesTheId, false, std::nullopt},
        {"mic, default without a built-in microphone, lid closed", AudioSource::microphone,
         Microphone::systemDefault, onlyHeadset, false, mic(headset.name)},
        {"mic, no default input", AudioSource::microphone, Microphone::systemDefault, Devices{builtIn, std::nullopt},
         true, std::nullopt},
        {"mic, built-in missing", AudioSource::microphone, Microphone::builtIn, onlyHeadset, true, std::nullopt},
        {"call, lid closed, built-in, no devices", AudioSource::microphoneAndSystem, Microphone::builtIn, none, false,
         systemOnly(true)},
        {"call, lid open, no default input", AudioSource::microphoneAndSystem, Microphone::systemDefault, none, true,
         systemOnly(false)},
        {"call, lid open, headset", AudioSource::microphoneAndSystem, Microphone::systemDefault, both, true,
         call(headset.name)},
        {"call, lid closed, default is built-in", AudioSource::microphoneAndSystem, Microphone::systemDefault,
         defaultIsBuiltIn, false, systemOnly(true)},
        {"call, lid closed, no default input", AudioSource::microphoneAndSystem, Microphone::systemDefault,
         Devices{builtIn, std::nullopt}, false, systemOnly(false)},
        {"call, lid closed, headset", AudioSource::microphoneAndSystem, Microphone::systemDefault, both, false,
         call(headset.name)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EpochPlan::make(c.source, c.microphone, c.devices, c.lidOpen), c.plan) << c.name;
    }
    // System audio alone plans the same whatever the devices and lid.
    for (const Devices& devices : {both, none, onlyHeadset}) {
        // The flag stays false even with the lid closed, since no microphone was asked for.
        for (const bool lidOpen : {true, false}) {
            for (const Microphone microphone : {Microphone::builtIn, Microphone::systemDefault}) {
                EXPECT_EQ(EpochPlan::make(AudioSource::system, microphone, devices, lidOpen), systemOnly(false));
            }
        }
    }
}

// The lid position is not an argument, so the message follows from the microphone choice and the
// devices alone. With systemDefault and no default input the advice is to connect one, even though
// a built-in microphone is present.
TEST(EpochPlan, NamesWhyAStartHasNoPlan) {
    EXPECT_EQ(EpochPlan::unavailableMessage(Microphone::systemDefault, Devices{builtIn, std::nullopt}),
              "No microphone is connected. Connect one and try again.");
    // A computer without a built-in microphone is told how to record anyway;
    // one whose built-in microphone the lid turns off, to open the lid.
    EXPECT_EQ(EpochPlan::unavailableMessage(Microphone::builtIn, Devices{}),
              "This computer has no built-in microphone; record with --microphone default.");
    // The first slot decides: the same device listed only as the default input does not count as a
    // built-in microphone.
    EXPECT_EQ(EpochPlan::unavailableMessage(Microphone::builtIn, Devices{std::nullopt, builtIn}),
              "This computer has no built-in microphone; record with --microphone default.");
    EXPECT_EQ(EpochPlan::unavailableMessage(Microphone::builtIn, Devices{builtIn, std::nullopt}),
              "The built-in microphone is unavailable. Open the lid and try again.");
    EXPECT_EQ(EpochPlan::unavailableMessage(Microphone::systemDefault, Devices{builtIn, builtIn}),
              "The built-in microphone is unavailable. Open the lid and try again.");
}

}  // namespace EpochPlanTests
}  // namespace auren
