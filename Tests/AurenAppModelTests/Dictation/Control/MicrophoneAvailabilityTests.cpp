/*
 * Checks how the record check's answer and the list of sources become one status. "authorized"
 * holds only while some source is not a monitor and otherwise turns into "unknown"; "denied"
 * stays, even beside a real source.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Dictation/Control/MicrophoneAvailability.hpp"

namespace auren {
namespace MicrophoneAvailabilityTests {

PulseSourceInfo source(const char* name, bool isMonitor) {
    PulseSourceInfo info;
    info.name = name;
    info.isMonitor = isMonitor;
    return info;
}

TEST(MicrophoneAvailability, OnlyARealSourceCountsAsAMicrophone) {
    struct Case {
        const char* name;
        std::string recordCheck;
        std::vector<PulseSourceInfo> sources;
        std::string status;
    };
    // In the mixed case the monitor stands first, so a look at the first source alone would
    // wrongly give "unknown". With no server there are no sources either, and "unknown" passes
    // through.
    const Case cases[] = {
        {"a microphone", "authorized", {source("alsa_input.usb", false)}, "authorized"},
        {"a microphone beside a monitor", "authorized",
         {source("alsa_output.pci.monitor", true), source("alsa_input.pci", false)}, "authorized"},
        {"only the speakers' monitor", "authorized", {source("alsa_output.pci.monitor", true)}, "unknown"},
        {"no source", "authorized", {}, "unknown"},
        {"refused by the server", "denied", {source("alsa_input.usb", false)}, "denied"},
        {"no server", "unknown", {}, "unknown"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(MicrophoneAvailability::status(item.recordCheck, item.sources), item.status) << item.name;
    }
}

}  // namespace MicrophoneAvailabilityTests
}  // namespace auren
