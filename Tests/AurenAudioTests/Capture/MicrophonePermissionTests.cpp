#include "AurenAudio/Capture/MicrophonePermission.hpp"

#include <gtest/gtest.h>

#include "AurenAudio/Capture/AudioCapture.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace MicrophonePermissionTests {

TEST(MicrophonePermission, isAuthorisedWhenASourceOpensAndUnknownWithoutAServer) {
    {
        testsupport::PrivatePulseServer server;
        EXPECT_EQ(AudioCapture::microphonePermission(), "authorized");
        EXPECT_TRUE(MicrophonePermission::request());
        // The check records nothing: no stream of ours is left on the server.
        for (const auto& row : server.listShort("source-outputs")) EXPECT_EQ(row.at(2), "-");
    }
    testsupport::TemporaryFolder folder;
    ::setenv("PULSE_SERVER", ("unix:" + (folder / "none").string()).c_str(), 1);
    EXPECT_EQ(AudioCapture::microphonePermission(), "unknown");
    EXPECT_TRUE(MicrophonePermission::request());  // not refused: starting then fails on the device
    ::unsetenv("PULSE_SERVER");
}

}  // namespace MicrophonePermissionTests
}  // namespace auren
