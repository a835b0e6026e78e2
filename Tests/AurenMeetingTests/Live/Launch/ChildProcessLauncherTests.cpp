/*
 * Checks ChildProcessLauncher in three steps: the argument list it builds, then child processes
 * played by a probe, then a real recorder. The end of a child reaches onExit through a
 * ManualExecutor, so a test pumps that executor before it reads the collected exits. The probe
 * follows the steps in LAUNCH_PROBE_STEPS, which each test that launches it sets before the
 * launch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/ChildProcessLauncher.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/RecorderHome.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ChildProcessLauncherTests {

using namespace testsupport;
using Arguments = std::vector<std::string>;


// Compares the whole list, so the order of the options is fixed too. Two locales are joined in
// their given order into one --languages argument, and the vocabulary path follows its option as
// an argument of its own.
TEST(ChildProcessLauncher, ArgumentsOfADefaultNamedMeetingInTwoLanguagesWithAVocabulary) {
    auto value = meetingSettings();
    value.nameIsDefault = true;
    value.locales = {"fr-CA", "en-CA"};
    EXPECT_EQ(ChildProcessLauncher::arguments(value, meetingID, meetingRoot, std::filesystem::path("/cache/vocabulary.json")),
              (Arguments{"record", "start", "--session-id", meetingID, "--name=Weekly sync", "--source", "mic+system",
                         "--default-name", "--languages=fr-CA,en-CA", "--vocabulary-file", "/cache/vocabulary.json",
                         "--no-live-text", "--directory", meetingRoot.string()}));
}

// Each case changes at most the source and one setting, and lists only what stands between a fixed
// head and tail. The head ends with --source, so each middle starts with its value: four expected
// speakers give "--source mic+system --expected-speakers 4 --no-live-text". An application id that
// starts with dashes stays inside its own --app= argument and so cannot act as a second
// --directory. A microphone choice is dropped when the source is system audio only.
TEST(ChildProcessLauncher, ArgumentsOfEachSetting) {
    const Arguments head{"record", "start", "--session-id", meetingID, "--name=Weekly sync", "--source"};
    const Arguments tail{"--no-live-text", "--directory", meetingRoot.string()};
    const struct {
        const char* what;
        MeetingStartSettings settings;
        Arguments middle;
    } cases[] = {
        {"nothing set", meetingSettings(AudioSource::microphone), {"mic"}},
        {"one locale", with(meetingSettings(AudioSource::system), [](auto& s) { s.locales = {"fr-CA"}; }),
         {"system", "--locale=fr-CA"}},
        {"three locales", with(meetingSettings(), [](auto& s) { s.locales = {"fr-CA", "en-CA", "de-DE"}; }),
         {"mic+system", "--languages=fr-CA,en-CA,de-DE"}},
        {"an application id that looks like an option",
         with(meetingSettings(), [](auto& s) { s.applicationBundleID = "--directory=/elsewhere"; }),
         {"mic+system", "--app=--directory=/elsewhere"}},
        {"others in the room", with(meetingSettings(), [](auto& s) { s.othersInRoom = true; }),
         {"mic+system", "--others-in-room"}},
        {"the built-in microphone",
         with(meetingSettings(AudioSource::microphone), [](auto& s) { s.microphone = MicrophoneSelection::builtIn; }),
         {"mic", "--microphone", "built-in"}},
        {"the default microphone",
         with(meetingSettings(), [](auto& s) { s.microphone = MicrophoneSelection::systemDefault; }),
         {"mic+system", "--microphone", "default"}},
        {"a microphone for system audio only",
         with(meetingSettings(AudioSource::system), [](auto& s) { s.microphone = MicrophoneSelection::builtIn; }),
         {"system"}},
        {"expected speakers", with(meetingSettings(), [](auto& s) { s.expectedSpeakers = 4; }),
         {"mic+system", "--expected-speakers", "4"}},
        {"the main screen", with(meetingSettings(), [](auto& s) { s.screen = ScreenCaptureTarget::main; }),
         {"mic+system", "--screen", "main"}},
        {"every display", with(meetingSettings(), [](auto& s) { s.screen = ScreenCaptureTarget::display; }),
         {"mic+system", "--screen", "display"}},
    };
    for (const auto& c : cases) {
        Arguments expected = head;
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        // Without a vocabulary file the option is left out altogether.
        EXPECT_EQ(ChildProcessLauncher::arguments(c.settings, meetingID, meetingRoot, std::nullopt), expected) << c.what;
    }
}

// The path comes from the resolved /proc/self/exe link, so neither the working directory nor the
// way the program was called matters. Only the path is compared; nothing is started.
TEST(ChildProcessLauncher, TheToolIsBesideTheRunningExecutable) {
    EXPECT_EQ(ChildProcessLauncher::bundledExecutable(),
              std::filesystem::read_symlink("/proc/self/exe").parent_path() / "murmel");
}

// A launcher of the probe, which takes its steps from LAUNCH_PROBE_STEPS.
struct LauncherFixture {
    // Members are initialized in the order of their declaration, and the launcher's initializer
    // uses both folder and main, so these two must stay above it.
    TemporaryFolder folder;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ChildProcessLauncher> launcher =
        ChildProcessLauncher::make(launchProbe(), folder / "Logs", main, WorkerPool::current().timer(),
                                   testsupport::testEnv());
    std::vector<std::pair<std::int32_t, std::optional<std::string>>> exits;

    // The callback keeps a pointer to this fixture, so a fixture must not be copied or moved while
    // its launcher can still report an exit.
    LauncherFixture() {
        launcher->onExit = [this](std::int32_t code, std::optional<std::string> text) {
            exits.emplace_back(code, std::move(text));
        };
    }
};

TEST(ChildProcessLauncher, RunsTheRecorderInItsOwnSessionWithItsLogAndReportsItsEnd) {
    LauncherFixture fixture;
    // The file is touched after the report and the error line, so once it exists the log can be
    // read without a race. The last step keeps the child alive until it is told to end.
    const EnvironmentScope steps("LAUNCH_PROBE_STEPS",
                                 "report|err:Error: The microphone is unavailable.|touch:" +
                                     (fixture.folder / "ready").string() + "|wait");
    auto value = meetingSettings();
    value.locales = {"en-CA"};
    const auto pid = fixture.launcher->launch(value, meetingID, fixture.folder / "Sessions", std::nullopt);
    ASSERT_TRUE(pid);
    EXPECT_EQ(fixture.launcher->pid(meetingID), pid);
    ASSERT_TRUE(waitForFile(fixture.folder / "ready"));

    const auto log = fixture.folder / "Logs" / ("recorder-" + meetingID + ".log");
    EXPECT_EQ(fixture.launcher->logFile(meetingID), log);
    // Only the owner may enter the folder or read the log.
    EXPECT_EQ(permissionsOf(fixture.folder / "Logs"), 0700u);
    EXPECT_EQ(permissionsOf(log), 0600u);
    const auto report = probeReport(log);
    EXPECT_EQ(report["arguments"],
              nlohmann::json(ChildProcessLauncher::arguments(value, meetingID, fixture.folder / "Sessions", std::nullopt)));
    EXPECT_EQ(report["parent"], "app");
    // As leader of its own session, the child is not reached by a Ctrl-C or hangup from the app's
    // terminal.
    EXPECT_EQ(report["sessionLeader"], true);
    // Nothing but the three standard descriptors may pass to the child; an inherited one would
    // keep the app's files or pipes open for as long as the recorder runs.
    EXPECT_EQ(report["descriptors"], nlohmann::json({0, 1, 2}));
    EXPECT_EQ(report["targets"]["1"], log.string());
    EXPECT_EQ(report["targets"]["2"], log.string());

    EXPECT_TRUE(fixture.launcher->terminate(meetingID));
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return !fixture.exits.empty(); }));
    // Runs whatever is still queued, so that an exit reported twice would show in the count below.
    fixture.main->runUntilIdle();
    ASSERT_EQ(fixture.exits.size(), 1u);
    // 143 is 128 + 15, the usual code for a process ended by SIGTERM.
    EXPECT_EQ(fixture.exits[0].first, 143);
    // The text is the last line of the log without its "Error: " prefix.
    EXPECT_EQ(fixture.exits[0].second, "The microphone is unavailable.");
    // Once the exit is reported the session is forgotten: it has no pid, and there is nothing left
    // to terminate.
    EXPECT_EQ(fixture.launcher->pid(meetingID), std::nullopt);
    EXPECT_FALSE(fixture.launcher->terminate(meetingID));
}

// The limit is per session id: the second launch with the same id throws, while another id starts
// beside the first. The refused launch leaves the running recorder alone, as the later terminate
// still finds it.
TEST(ChildProcessLauncher, OneRecorderPerSessionAndSeveralSessionsAtOnce) {
    LauncherFixture fixture;
    const EnvironmentScope steps("LAUNCH_PROBE_STEPS", "wait");
    const auto sessions = fixture.folder / "Sessions";
    ASSERT_TRUE(fixture.launcher->launch(meetingSettings(), meetingID, sessions, std::nullopt));
    try {
        fixture.launcher->launch(meetingSettings(), meetingID, sessions, std::nullopt);
        ADD_FAILURE() << "a second recorder was started";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message(), "A recorder is already running for this meeting.");
    }
    const std::string other = newUUIDString();
    ASSERT_TRUE(fixture.launcher->launch(meetingSettings(), other, sessions, std::nullopt));
    // An id that was never launched gives false, and the two running children go on.
    EXPECT_FALSE(fixture.launcher->terminate(newUUIDString()));

    EXPECT_TRUE(fixture.launcher->terminate(meetingID));
    EXPECT_TRUE(fixture.launcher->terminate(other));
    ASSERT_TRUE(pumpUntil(*fixture.main, [&] { return fixture.exits.size() == 2; }));
    // The two children may end in either order, so the checks hold for both: same code, no text.
    EXPECT_EQ(fixture.exits[0].first, 143);
    EXPECT_EQ(fixture.exits[1].first, 143);
    EXPECT_EQ(fixture.exits[0].second, std::nullopt);  // an empty log has no last line
}

// The id becomes part of the log's file name, so a slash in it would change the path. The last two
// cases contain a well-formed UUID, which shows that the whole string must match, not just a part.
TEST(ChildProcessLauncher, ASessionIDThatIsNotAUUIDIsRefusedBeforeAnythingIsMade) {
    LauncherFixture fixture;
    for (const std::string bad : {"not-a-uuid", "", "../E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                                  "E621E1F8-C36C-495A-93FC-0C247A3E6E5F/x"}) {
        try {
            fixture.launcher->launch(meetingSettings(), bad, fixture.folder / "Sessions", std::nullopt);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(error.message(), "Expected a session UUID.");
        }
    }
    // No log folder and no child process: the check comes before either is made.
    EXPECT_FALSE(entryExists(fixture.folder / "Logs"));
    EXPECT_TRUE(hasNoChildren());
}

// The real tool as the recorder child, recording the private sound server's
// sine microphone until the launcher asks it to stop.
TEST(ChildProcessLauncher, ARealRecorderStoppedOnceItRecordsSavesItsMeeting) {
    // The server and the home are declared before the launcher, so they are destroyed after it and
    // stay available while the recorder runs.
    PrivatePulseServer server;
    const RecorderHome home;

    const auto main = std::make_shared<ManualExecutor>();
    const auto launcher = ChildProcessLauncher::make(std::filesystem::path(AUREN_MURMEL_PATH), home / "Logs", main,
                                                     WorkerPool::current().timer(), testsupport::testEnv());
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
        // The folder may not exist yet on the first polls, and a directory_iterator on a missing
        // path would throw.
        if (!std::filesystem::is_directory(sessions)) return false;
        for (const auto& entry : std::filesystem::directory_iterator(sessions)) {
            std::ifstream file(entry.path() / "status.json");
            // With exceptions turned off, a missing or half-written file parses to a discarded
            // value. That is not an object, so the poll simply goes on.
            const auto status = nlohmann::json::parse(file, nullptr, false);
            if (status.is_object() && status.value("recordedSeconds", 0.0) >= 1.0) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(recorded)) << readFile(launcher->logFile(id));
    // Delivers any exit already queued, so a recorder that ended early fails here with its log
    // instead of at the terminate below.
    main->runUntilIdle();
    ASSERT_TRUE(exits.empty()) << exits[0].first << " " << exits[0].second.value_or("") << "\n"
                               << readFile(launcher->logFile(id));
    EXPECT_TRUE(launcher->terminate(id));
    ASSERT_TRUE(pumpUntil(*main, [&] { return !exits.empty(); }, std::chrono::seconds(120)))
        << readFile(launcher->logFile(id));

    std::optional<std::filesystem::path> folder;
    // The folder's name is not known beforehand, so it is found by listing. One meeting was
    // recorded, so one entry is expected; with more, the last one listed would be taken.
    for (const auto& entry : std::filesystem::directory_iterator(sessions)) folder = entry.path();
    ASSERT_TRUE(folder);
    // Unlike the probe, which ends with 143, the real recorder takes the stop as a request, saves
    // and exits with 0. Its last log line names the saved folder and arrives as the exit text.
    EXPECT_EQ(exits[0], std::make_pair(std::int32_t{0}, std::optional<std::string>("Saved " + folder->string())))
        << readFile(launcher->logFile(id));
    EXPECT_EQ(permissionsOf(launcher->logFile(id)), 0600u);
}

}  // namespace ChildProcessLauncherTests
}  // namespace auren
