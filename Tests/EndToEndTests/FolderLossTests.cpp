// A recorder whose session folder goes away under it: the audio it would
// write could never be reached, so it stops at once instead of recording on.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "AurenCLITests/RecordingRunSupport.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace FolderLossTests {

using namespace testsupport;

// Writes into files whose folder was deleted still succeed: the chunk
// writer's flush notices the folder is gone and the recording stops with its
// error and status 1, long before its duration.
TEST(FolderLoss, ASessionFolderRemovedUnderARecordingStopsItWithTheWritersError) {
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    const auto sessions = scratch / "meetings";
    ToolProcess process(murmelPath(),
                        {"record", "start", "--source", "mic", "--microphone", "default", "--locale", "en-US",
                         "--record-only", "--duration", "600", "--directory", sessions.string()},
                        scratchEnvironment(scratch.path()));
    process.closeInput();
    ASSERT_NE(process.errorUntil("Press Ctrl-C").find("Press Ctrl-C"), std::string::npos) << process.error();
    const auto folder = sessions / (recordedSessionID(process.error()) + ".auren");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!entryExists(folder / "audio" / "mic" / "000001.caf") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // The recorder may add a file while the folder is being removed.
    std::error_code error;
    while (std::filesystem::remove_all(folder, error), error) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const int status = process.finish();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << process.error();
    EXPECT_NE(process.error().find("Error: Recording stopped with an error: The session folder was removed or cannot "
                                   "be reached: audio/mic/000001.caf is no longer in it."),
              std::string::npos)
        << process.error();
    EXPECT_EQ(process.error().find("Saved"), std::string::npos) << process.error();
}

}  // namespace FolderLossTests
}  // namespace auren
