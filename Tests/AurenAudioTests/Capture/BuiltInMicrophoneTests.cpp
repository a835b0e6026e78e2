#include "AurenAudio/Capture/BuiltInMicrophone.hpp"

#include <gtest/gtest.h>

#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace BuiltInMicrophoneTests {

using testsupport::PrivatePulseServer;

PulseSourceInfo source(std::uint32_t index, std::string name, std::string description, bool monitor = false,
                       std::string formFactor = {}, std::optional<std::string> port = std::nullopt) {
    PulseSourceInfo info;
    info.index = index;
    info.name = std::move(name);
    info.description = std::move(description);
    info.isMonitor = monitor;
    info.sampleRate = 48000;
    info.channels = 2;
    if (!formFactor.empty()) info.properties["device.form_factor"] = formFactor;
    info.activePortName = std::move(port);
    return info;
}

TEST(BuiltInMicrophone, judgesASourceByFormFactorPortAndDirection) {
    struct Case {
        std::string formFactor;
        std::string port;
        bool monitor;
        bool builtIn;
    };
    const Case cases[] = {
        {"internal", "", false, true},
        {"", "analog-input-internal-mic", false, true},
        {"", "Analog-Input-Internal-Mic", false, true},
        {"internal", "", true, false},  // the monitor of the laptop's speakers records no microphone
        {"", "analog-input-internal-mic", true, false},
        {"webcam", "analog-input-mic", false, false},
        {"headset", "", false, false},
        {"", "", false, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(BuiltInMicrophone::isBuiltInInput(test.formFactor, test.port, test.monitor), test.builtIn)
            << test.formFactor << " / " << test.port << " / " << test.monitor;
    }
}

TEST(BuiltInMicrophone, takesTheFirstUsableBuiltInSourceAndTheDefaultInput) {
    const std::vector<PulseSourceInfo> sources{
        source(0, "alsa_output.speakers.monitor", "Monitor of Speakers", true, "internal"),
        source(1, "", "Nameless", false, "internal"),
        source(2, "alsa_input.usb-mic", "USB Mic", false, "webcam"),
        source(3, "alsa_input.pci.analog", "", false, {}, "analog-input-internal-mic"),
        source(4, "alsa_input.pci.second", "Second internal", false, "internal"),
    };
    const auto devices = BuiltInMicrophone::devices(sources, "alsa_input.usb-mic");
    // The nameless one is skipped; the one without a description is named by its name.
    EXPECT_EQ(devices.builtIn, (InputDevice{3, "alsa_input.pci.analog", "alsa_input.pci.analog"}));
    EXPECT_EQ(devices.systemDefault, (InputDevice{2, "alsa_input.usb-mic", "USB Mic"}));

    EXPECT_EQ(BuiltInMicrophone::devices(sources, "alsa_output.speakers.monitor").systemDefault, std::nullopt);
    EXPECT_EQ(BuiltInMicrophone::devices(sources, "").systemDefault, std::nullopt);
    EXPECT_EQ(BuiltInMicrophone::devices(sources, "gone").systemDefault, std::nullopt);
    EXPECT_EQ(BuiltInMicrophone::devices({sources[0], sources[2]}, "").builtIn, std::nullopt);
}

TEST(BuiltInMicrophone, readsTheSoundServersSources) {
    PrivatePulseServer server;
    auto devices = BuiltInMicrophone::devices();
    EXPECT_EQ(devices.builtIn, std::nullopt);
    ASSERT_TRUE(devices.systemDefault.has_value());
    EXPECT_EQ(devices.systemDefault->uid, "sinemic");
    EXPECT_EQ(devices.systemDefault->name, "sinemic");

    server.loadSineSource("laptopmic", 1000, "device.form_factor=internal");
    devices = BuiltInMicrophone::devices();
    ASSERT_TRUE(devices.builtIn.has_value());
    EXPECT_EQ(devices.builtIn->uid, "laptopmic");
    EXPECT_EQ(devices.systemDefault->uid, "sinemic");

    server.setDefaultSource("speakers.monitor");
    EXPECT_EQ(BuiltInMicrophone::devices().systemDefault, std::nullopt);
}

TEST(BuiltInMicrophone, answersNothingWithoutASoundServer) {
    testsupport::TemporaryFolder folder;
    const std::string previous = ::getenv("PULSE_SERVER") ? ::getenv("PULSE_SERVER") : "";
    ::setenv("PULSE_SERVER", ("unix:" + (folder / "none").string()).c_str(), 1);
    const auto devices = BuiltInMicrophone::devices();
    if (previous.empty()) ::unsetenv("PULSE_SERVER"); else ::setenv("PULSE_SERVER", previous.c_str(), 1);
    EXPECT_EQ(devices, InputDevices{});
}

}  // namespace BuiltInMicrophoneTests
}  // namespace auren
