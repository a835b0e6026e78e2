// The meeting controller following the real tool as its recorder child, on
// a private sound server, as the app follows a meeting.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestEnv.hpp"
#include "AurenAudio/Capture/BuiltInMicrophone.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenMeetingTests/ControlTestSupport.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Live/Launch/ChildProcessLauncher.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/RecorderHome.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace MeetingControllerRecorderTests {

using namespace testsupport;
namespace fs = std::filesystem;

// The commands the recorder answered as applied, in order.
std::vector<ControlCommand> appliedCommands(const RecorderStatus& status) {
    // Requests with another result are left out, so the size of this list counts successes and can
    // be waited on.
    std::vector<ControlCommand> commands;
    for (const auto& ack : status.handledRequests) {
        if (ack.result == ControlResult::applied) commands.push_back(ack.command);
    }
    return commands;
}

// The labels of the marker events of a session's journal.
std::vector<std::string> markerLabels(const fs::path& session) {
    std::vector<std::string> labels;
    std::istringstream lines(readFile(session / "events.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        // A line that isn't valid JSON throws and fails the test instead of being passed over.
        const nlohmann::json event = AurenJSON::parse(line);
        // An event without a kind yields the empty default and is skipped. A marker, however, must
        // have details, since at() throws when the key is absent.
        if (event.value("kind", "") != "marker") continue;
        labels.push_back(event.at("details").value("label", ""));
    }
    return labels;
}

TEST(MeetingControllerRecorder, FollowsARealRecorderFromItsStartToItsSavedMeeting) {
    // Declared first and so destroyed last, which keeps the sound server up until the controller
    // and the pool are gone, even when an assertion leaves the test early.
    PrivatePulseServer server;
    const RecorderHome home;
    const fs::path handOver = home / "handover";
    // Starts out empty, so that a file still here at the end can only come from this meeting.
    fs::create_directories(handOver);
    const fs::path sessions = home / "Sessions";

    WorkerPool pool(2);
    // The controller and the launcher share this executor, and the test drives it by pumping.
    // Nothing below waits by sleeping.
    const auto main = std::make_shared<ManualExecutor>(pool);
    const auto launcher = ChildProcessLauncher::make(fs::path(AUREN_MURMEL_PATH), home / "Logs", main,
                                                     WorkerPool::current().timer(), testsupport::testEnv());
    // The callbacks hold references to these lists, so they have to outlive the controller; they
    // are declared before it for that reason.
    std::vector<MeetingState> changes;
    std::vector<MeetingEffect> effects;
    MeetingControllerSetup setup{.env = testsupport::testEnv()};
    setup.main = main;
    setup.root = sessions;
    setup.launcher = launcher;
    setup.findInputDevices = [] { return BuiltInMicrophone::devices(); };
    // One entry per call, so comparing the whole list later also proves that the vocabulary was
    // asked for just once.
    std::vector<std::vector<std::string>> vocabularyAsked;
    setup.vocabulary = [&vocabularyAsked](const std::vector<std::string>& locales) {
        vocabularyAsked.push_back(locales);
        return std::vector<std::string>{"Ada Lovelace"};
    };
    setup.vocabularyDirectory = handOver;
    setup.onChange = [&](const MeetingState& value) { changes.push_back(value); };
    setup.onEffect = [&](const MeetingEffect& effect) { effects.push_back(effect); };
    // Readings four times a second, so that one more often catches the
    // recorder saving, between its stop and its exit.
    setup.tuning.poll = std::chrono::milliseconds(250);
    // The setup is moved away here; the callbacks and the tuning have to be in place before this
    // line.
    auto controller = MeetingController::make(std::move(setup));
    controller->startPolling();

    MeetingStartSettings settings;
    settings.name = "Controller check";
    settings.source = AudioSource::microphone;
    settings.locales = {"en-US"};
    settings.microphone = MicrophoneSelection::systemDefault;  // the server has no built-in one
    controller->start(settings);
    // No pumping has happened yet: start() itself must move the state to starting. The session ID
    // read below depends on that state.
    ASSERT_TRUE(controller->state().is<MeetingState::Starting>());
    // The vocabulary is asked for the meeting's languages.
    EXPECT_EQ(vocabularyAsked, (std::vector<std::vector<std::string>>{{"en-US"}}));
    const std::string id = *controller->state().sessionID();
    // Read anew at each call, so a failing wait prints the recorder's log as it stands at that
    // moment.
    const auto log = [&] { return readFile(launcher->logFile(id)); };

    // Returns the condition to wait for. The inner lambda takes seconds by value because it
    // outlives this call, and the status is tested before use since there may be none yet.
    const auto recorded = [&](double seconds) {
        return [&controller, seconds] {
            const auto status = controller->status();
            return controller->state().is<MeetingState::Active>() && status && status->recordedSeconds >= seconds;
        };
    };
    // At least count, not exactly: one reading may bring several answers at once.
    const auto applied = [&](std::size_t count) {
        return [&controller, count] {
            const auto status = controller->status();
            return status && appliedCommands(*status).size() >= count;
        };
    };
    // Waiting for a full second of sound shows that the recorder really captures, not just that it
    // started. The time limit is generous, as it only matters when something hangs.
    ASSERT_TRUE(pumpUntil(*main, recorded(1.0), std::chrono::seconds(120))) << log();
    EXPECT_TRUE(controller->launches().vocabularyFiles().empty()) << "its first status was read";

    // Sent back to back without waiting for an answer, so the comparison below also shows that the
    // recorder keeps their order.
    controller->pause();
    controller->resume();
    controller->addMarker("  Decision ");
    ASSERT_TRUE(pumpUntil(*main, applied(3), std::chrono::seconds(60))) << log();
    EXPECT_EQ(appliedCommands(*controller->status()),
              (std::vector<ControlCommand>{ControlCommand::pause, ControlCommand::resume, ControlCommand::marker}));

    controller->confirmStop();
    // The effect is looked for in the whole list, because others may come before or after it.
    const auto finished = [&] {
        for (const auto& effect : effects) {
            if (effect.is<MeetingEffect::Finished>()) return true;
        }
        return false;
    };
    ASSERT_TRUE(pumpUntil(*main, finished, std::chrono::seconds(180))) << log();
    // A default state is the idle one.
    EXPECT_EQ(controller->state(), MeetingState{});
    // The exited status may come before the child's end is reported.
    ASSERT_TRUE(pumpUntil(
        *main, [&] { return controller->launches().unexitedRecorders().empty(); }, std::chrono::seconds(60)))
        << log();
    EXPECT_EQ(controller->state(), MeetingState{}) << "the child's end changes nothing more";

    // It went from starting to active, then (when a reading caught the
    // recorder saving) through finishing, to idle.
    std::vector<std::size_t> kinds;
    // Several changes in a row may have the same kind, for instance while the recorded time grows.
    // Only the steps between kinds are kept: 1, 2, 2, 2, 3, 0 becomes 1, 2, 3, 0.
    for (const auto& change : changes) {
        if (kinds.empty() || kinds.back() != change.value.index()) kinds.push_back(change.value.index());
    }
    // Positions of the alternatives in the state's variant; reordering them there means changing
    // these numbers too.
    const std::size_t starting = 1, active = 2, finishing = 3, idle = 0;
    if (kinds.size() == 4) {
        EXPECT_EQ(kinds, (std::vector<std::size_t>{starting, active, finishing, idle}));
    } else {
        EXPECT_EQ(kinds, (std::vector<std::size_t>{starting, active, idle}));
    }

    // Points into effects, so nothing may be added to that list while it is in use; the executor
    // is not pumped again until the checks are over. The last such effect wins.
    const MeetingEffect::Finished* end = nullptr;
    for (const auto& effect : effects) {
        if (const auto* found = std::get_if<MeetingEffect::Finished>(&effect.value)) end = found;
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->sessionID, id);
    // A search from the end limited to position 0 is a test for a prefix. The last digit of the
    // seconds is left open, so a length from 0:00:00 to 0:00:09 passes.
    EXPECT_EQ(end->summary.rfind("Saved Controller check (0:00:0", 0), 0u) << end->summary;

    const fs::path session = SessionPaths::folder(id, sessions);
    // The label was sent with spaces around it and must be stored without them.
    EXPECT_EQ(markerLabels(session), std::vector<std::string>{"Decision"});
    // Read from the session folder, not from the controller, to see what the recorder itself left
    // behind.
    const auto last = RecorderChannel::readStatus(session, testsupport::testEnv());
    ASSERT_TRUE(last);
    const auto commands = appliedCommands(*last);
    // Pause, resume, marker and the stop.
    EXPECT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands.back(), ControlCommand::stop);
    EXPECT_TRUE(fs::is_empty(handOver)) << "no vocabulary file is left";

    // The controller goes first, then the work still queued is run while the lists and the
    // launcher it may refer to are alive.
    controller.reset();
    main->runUntilIdle();
}


TEST(MeetingControllerRecorder, AdoptsARecorderOfAnEarlierRunAndFollowsItThroughItsStatusAlone) {
    PrivatePulseServer server;
    const RecorderHome home;
    const fs::path sessions = home / "Sessions";
    WorkerPool pool(2);
    const auto main = std::make_shared<ManualExecutor>(pool);

    // An earlier run of the app started this recorder; it is not the new
    // controller's child, and its end reaches only the earlier launcher.
    const auto earlier = ChildProcessLauncher::make(fs::path(AUREN_MURMEL_PATH), home / "Logs", main,
                                                    WorkerPool::current().timer(), testsupport::testEnv());
    // The one sign in this test that the process has really ended, as the new controller's
    // launcher never started it.
    bool earlierExitReported = false;
    earlier->onExit = [&](std::int32_t, std::optional<std::string>) { earlierExitReported = true; };
    MeetingStartSettings settings;
    settings.name = "Restarted app";
    settings.source = AudioSource::microphone;
    settings.locales = {"en-US"};
    settings.microphone = MicrophoneSelection::systemDefault;
    // Chosen by the test because it calls the launcher directly, with no controller to supply an
    // ID.
    const std::string id = "5A0E9C3B-2D41-4F6A-8B7C-9D0E1F2A3B4C";
    const auto pid = earlier->launch(settings.normalized(currentDate(), "UTC"), id, sessions, std::nullopt);
    ASSERT_TRUE(pid);
    // The system may give a process number to another process later; together with the start time
    // it names this one.
    const auto started = ProcessSpawner::startTime(*pid);
    ASSERT_TRUE(started);
    const fs::path session = SessionPaths::folder(id, sessions);
    const auto log = [&] { return readFile(earlier->logFile(id)); };
    const auto recording = [&] {
        std::optional<RecorderStatus> status;
        // A status that can't be read counts as not yet recording, and the next round tries again.
        // Without the catch, an exception would end the wait and the test.
        try {
            status = RecorderChannel::readStatus(session, testsupport::testEnv());
        } catch (const std::exception&) {
        }
        return status && status->phase == RecorderPhase::recording && status->recordedSeconds >= 1.0;
    };
    ASSERT_TRUE(pumpUntil(*main, recording, std::chrono::seconds(120))) << log();

    std::vector<MeetingState> changes;
    std::vector<MeetingEffect> effects;
    // Plays the part of the app's saved settings: the controller loads it through one callback and
    // replaces it through the other. It begins as the earlier run would have left it.
    LaunchedRecorders remembered{{id, {*pid, static_cast<std::int64_t>(*started)}}};
    MeetingControllerSetup setup{.env = testsupport::testEnv()};
    setup.main = main;
    setup.root = sessions;
    // A fresh launcher, as after a restart, with no children of its own.
    setup.launcher = ChildProcessLauncher::make(fs::path(AUREN_MURMEL_PATH), home / "Logs", main,
                                                WorkerPool::current().timer(), testsupport::testEnv());
    setup.findInputDevices = [] { return BuiltInMicrophone::devices(); };
    setup.vocabularyDirectory = home / "handover";
    setup.onChange = [&](const MeetingState& value) { changes.push_back(value); };
    setup.onEffect = [&](const MeetingEffect& effect) { effects.push_back(effect); };
    setup.loadLaunchedRecorders = [&] { return remembered; };
    setup.saveLaunchedRecorders = [&](const LaunchedRecorders& value) { remembered = value; };
    setup.tuning.poll = std::chrono::milliseconds(250);
    auto controller = MeetingController::make(std::move(setup));
    {
        // Captures just the messages of the attaching; the block ends the capture before the
        // meeting goes on.
        LogCapture capture;
        controller->attachOnLaunch();
        EXPECT_TRUE(capture.contains("Session " + id + ": following a live meeting (recording)"));
    }
    // Attaching takes effect at once, without pumping, and skips the starting state.
    ASSERT_TRUE(controller->state().is<MeetingState::Active>()) << log();
    EXPECT_EQ(controller->state().sessionID(), id);
    // The new controller was never told this name, so it must come from the session it found.
    EXPECT_EQ(controller->reducer().meetingName(), "Restarted app");
    EXPECT_EQ(remembered.size(), 1u) << "its process still runs";
    EXPECT_TRUE(controller->recorderMayStillRun());

    // The user stops it from the tool; the controller sees it only in status.json.
    const int stopped = ChildProcess::run(AUREN_MURMEL_PATH, {"record", "stop", id, "--directory", sessions.string()});
    // The executor is not pumped between the tool's start and its return, so the controller may
    // find the meeting already saved when it next reads.
    EXPECT_EQ(stopped, 0) << log();
    const auto finished = [&] {
        for (const auto& effect : effects) {
            if (effect.is<MeetingEffect::Finished>()) return true;
        }
        return false;
    };
    ASSERT_TRUE(pumpUntil(*main, finished, std::chrono::seconds(180))) << log();
    EXPECT_EQ(controller->state(), MeetingState{});
    // The recorder was adopted, not launched here, so it never counts among the controller's own
    // children.
    EXPECT_TRUE(controller->launches().unexitedRecorders().empty());

    // Reduced as in the first test, but beginning with active: the change made by attaching is the
    // first one seen.
    std::vector<std::size_t> kinds;
    for (const auto& change : changes) {
        if (kinds.empty() || kinds.back() != change.value.index()) kinds.push_back(change.value.index());
    }
    const std::size_t active = 2, finishing = 3, idle = 0;
    if (kinds.size() == 3) {
        EXPECT_EQ(kinds, (std::vector<std::size_t>{active, finishing, idle}));
    } else {
        EXPECT_EQ(kinds, (std::vector<std::size_t>{active, idle})) << "a reading may miss the short saving";
    }
    const MeetingEffect::Finished* end = nullptr;
    for (const auto& effect : effects) {
        if (const auto* found = std::get_if<MeetingEffect::Finished>(&effect.value)) end = found;
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->sessionID, id);
    EXPECT_EQ(end->summary.rfind("Saved Restarted app (0:00:0", 0), 0u) << end->summary;

    // Once its process is gone, it is forgotten and a new start may go on.
    ASSERT_TRUE(pumpUntil(*main, [&] { return earlierExitReported; }, std::chrono::seconds(60))) << log();
    EXPECT_FALSE(controller->recorderMayStillRun());
    // This copy changes only through the save callback, so an empty one shows that the controller
    // stored its forgetting as well.
    EXPECT_TRUE(remembered.empty());

    controller.reset();
    main->runUntilIdle();
}

}  // namespace MeetingControllerRecorderTests
}  // namespace auren
