#include "AurenMeeting/Launch/ChildProcessLauncher.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace ChildProcessLauncherTests {

using namespace testsupport;

// The real tool as the recorder child, recording the private sound server's
// sine microphone until the launcher asks it to stop.
TEST(ChildProcessLauncher, ARealRecorderStoppedOnceItRecordsSavesItsMeeting) {
    PrivatePulseServer server;
    // The recorder refuses to start without room for four hours of audio:
    // the meeting goes to a RAM disk, so the test does not depend on how
    // full the build machine's disk is.
    const EnvironmentScope temporary("TMPDIR", "/dev/shm");
    TemporaryFolder home;
    const EnvironmentScope homeScope("HOME", home.path().string());
    const EnvironmentScope data("XDG_DATA_HOME", (home / "data").string());
    const EnvironmentScope state("XDG_STATE_HOME", (home / "state").string());
    const EnvironmentScope config("XDG_CONFIG_HOME", (home / "config").string());
    const EnvironmentScope cache("XDG_CACHE_HOME", (home / "cache").string());

    const auto main = std::make_shared<ManualExecutor>();
    const auto launcher = ChildProcessLauncher::make(murmelPath(), home / "Logs", main);
    std::vector<std::pair<std::int32_t, std::optional<std::string>>> exits;
    launcher->onExit = [&](std::int32_t code, std::optional<std::string> text) { exits.emplace_back(code, text); };

    MeetingStartSettings settings;
    settings.name = "Launch check";
    settings.source = AudioSource::microphone;
    settings.locales = {"en-US"};
    settings.microphone = MicrophoneSelection::systemDefault;  // the server has no built-in one
    const std::string id = newUUIDString();
    const auto sessions = home / "Sessions";
    ASSERT_TRUE(launcher->launch(settings, id, sessions, std::nullopt));

    // Stopped once its status says audio is on disk: a loaded machine may
    // take longer than a fixed wait to deliver the first buffers.
    const auto recorded = [&] {
        if (!std::filesystem::is_directory(sessions)) return false;
        for (const auto& entry : std::filesystem::directory_iterator(sessions)) {
            std::ifstream file(entry.path() / "status.json");
            const auto status = nlohmann::json::parse(file, nullptr, false);
            if (status.is_object() && status.value("recordedSeconds", 0.0) >= 1.0) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(recorded)) << readFile(launcher->logFile(id));
    main->runUntilIdle();
    ASSERT_TRUE(exits.empty()) << exits[0].first << " " << exits[0].second.value_or("") << "\n"
                               << readFile(launcher->logFile(id));
    EXPECT_TRUE(launcher->terminate(id));
    ASSERT_TRUE(pumpUntil(*main, [&] { return !exits.empty(); }, std::chrono::seconds(120)))
        << readFile(launcher->logFile(id));

    std::optional<std::filesystem::path> folder;
    for (const auto& entry : std::filesystem::directory_iterator(sessions)) folder = entry.path();
    ASSERT_TRUE(folder);
    EXPECT_EQ(exits[0], std::make_pair(std::int32_t{0}, std::optional<std::string>("Saved " + folder->string())))
        << readFile(launcher->logFile(id));
    EXPECT_EQ(permissionsOf(launcher->logFile(id)), 0600u);
}

}  // namespace ChildProcessLauncherTests
}  // namespace auren
