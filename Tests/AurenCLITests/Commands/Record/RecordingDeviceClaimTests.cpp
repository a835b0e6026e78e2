/*
 * Checks how a recording names the devices it captures and how it learns which of them another
 * recording holds. The options give the names; claim takes them with a folder and a sound server,
 * and busy returns those already held. A claim holds its names for as long as the object lives, so
 * the tests end a recording by destroying its claim.
 */
#include "AurenCLI/Commands/Record/RecordingDeviceClaim.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace RecordingDeviceClaimTests {

using Strings = std::vector<std::string>;
using testsupport::TemporaryFolder;

// The microphone is named before the system audio, and a chosen application replaces "system
// audio" with "audio of" and its identifier.
TEST(RecordingDeviceClaim, NamesTheDevicesOfEachSource) {
    const struct {
        AudioSource source;
        MicrophoneSelection microphone;
        std::optional<std::string> application;
        Strings expected;
    } cases[] = {
        {AudioSource::microphoneAndSystem, MicrophoneSelection::systemDefault, {}, {"default input", "system audio"}},
        {AudioSource::microphone, MicrophoneSelection::builtIn, {}, {"built-in microphone"}},
        {AudioSource::system, MicrophoneSelection::systemDefault, {}, {"system audio"}},
        {AudioSource::microphoneAndSystem, MicrophoneSelection::builtIn, "zoom", {"built-in microphone", "audio of zoom"}},
    };
    for (const auto& c : cases) {
        RecordingOptions options;
        options.source = c.source;
        options.microphone = c.microphone;
        options.applicationBundleID = c.application;
        EXPECT_EQ(RecordingDeviceClaim::devices(options), c.expected);
    }
    // No busy device means no warning at all, not an empty sentence.
    EXPECT_EQ(RecordingDeviceClaim::warning({}), std::nullopt);
    EXPECT_EQ(RecordingDeviceClaim::warning({"default input", "system audio"}),
              "Another recording is already recording the default input and the system audio; this one records the "
              "same audio. Stop one of them with Ctrl-C or murmel record stop.");
}

// Every claim opens its own lock file descriptions, so two claims of one
// process meet as those of two processes do.
TEST(RecordingDeviceClaim, FindsTheDevicesAnotherRecordingHoldsUntilItEnds) {
    TemporaryFolder scratch;
    const auto folder = scratch / "state" / "Recording devices";
    // Held by pointer so that the test can end this claim at a chosen point with reset.
    auto first = std::make_unique<RecordingDeviceClaim>(
        RecordingDeviceClaim::claim(folder, "unix:/a", {"default input", "system audio"}, SystemEnv::host()));
    EXPECT_EQ(first->busy(), Strings{});
    struct stat information {};
    ASSERT_EQ(::stat(folder.c_str(), &information), 0);
    // The claim made the folder, missing parent included, and only its owner may enter it. The
    // mask removes the file type bits from the mode.
    EXPECT_EQ(information.st_mode & 0777, 0700u);

    auto second = std::make_unique<RecordingDeviceClaim>(
        RecordingDeviceClaim::claim(folder, "unix:/a", {"built-in microphone", "system audio"}, SystemEnv::host()));
    // Only the overlap is reported: the built-in microphone is free, while the first claim holds
    // the system audio.
    EXPECT_EQ(second->busy(), Strings{"system audio"});
    // Another sound server's devices are others.
    EXPECT_EQ(RecordingDeviceClaim::claim(folder, "unix:/b", {"system audio"}, SystemEnv::host()).busy(), Strings{});

    // The second claim found the system audio busy when it was made, yet it counts as a holder
    // too, so that name stays busy after the first ends. The unnamed claims below end with their
    // own statement and do not affect the next line.
    first.reset();
    EXPECT_EQ(RecordingDeviceClaim::claim(folder, "unix:/a", {"default input"}, SystemEnv::host()).busy(), Strings{});
    EXPECT_EQ(RecordingDeviceClaim::claim(folder, "unix:/a", {"system audio"}, SystemEnv::host()).busy(), Strings{"system audio"});
    second.reset();
    EXPECT_EQ(RecordingDeviceClaim::claim(folder, "unix:/a", {"system audio"}, SystemEnv::host()).busy(), Strings{});
}

TEST(RecordingDeviceClaim, OneThatCannotBeMadeDecidesNothing) {
    TemporaryFolder scratch;
    // A regular file stands where a parent folder is needed, so the claim folder cannot be
    // created. The claim then reports nothing busy instead of throwing.
    testsupport::writeFile(scratch / "file", "not a folder");
    EXPECT_EQ(RecordingDeviceClaim::claim(scratch / "file" / "claims", "", {"system audio"}, SystemEnv::host()).busy(), Strings{});
}

}  // namespace RecordingDeviceClaimTests
}  // namespace auren
