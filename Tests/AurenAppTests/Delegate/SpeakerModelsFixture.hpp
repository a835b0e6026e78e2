#pragma once

// What the speaker-model and recovery tests share: a launched delegate whose
// speaker-model hooks lead to its own side, a real meeting controller over
// fixed rows, the real maintenance launcher running a fake `murmel`, and
// the command runner's private folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenApp/Delegate/AppSpeakerModels.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Live/Doctor/DoctorReport.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Live/Launch/RecorderLauncher.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Delegate/NoRecorderLauncher.hpp"

namespace auren::apptests {

// A fake tool in `folder`: each run appends its arguments on one line to
// "calls". `doctor` prints "doctor.json"; `setup` prints "setup.out", then
// while "hold" is there moves each "line" it finds to its output, and
// exits with the code in "setup.code" (0 without); `session` prints
// "session.out" (and "session.err" to its standard error), waits while
// "session.hold" is there (or "session-<its command>.hold", as
// "session-echo-analyze.hold") and exits with "session.code".
struct SpeakerModelsTool {
    std::filesystem::path folder;

    std::filesystem::path path() const { return folder / "murmel"; }

    void write() const {
        std::ofstream(path()) << "#!/bin/sh\n"
                              << "dir='" << folder.string() << "'\n"
                              << "echo \"$*\" >> \"$dir/calls\"\n"
                              << "case \"$1\" in\n"
                              << "doctor) cat \"$dir/doctor.json\" 2>/dev/null; exit 0 ;;\n"
                              << "setup)\n"
                              << "  [ -f \"$dir/setup.out\" ] && cat \"$dir/setup.out\"\n"
                              << "  while [ -f \"$dir/hold\" ]; do\n"
                              << "    if [ -f \"$dir/line\" ]; then cat \"$dir/line\"; rm -f \"$dir/line\"; fi\n"
                              << "    sleep 0.01\n"
                              << "  done\n"
                              << "  exit \"$(cat \"$dir/setup.code\" 2>/dev/null || echo 0)\" ;;\n"
                              << "session)\n"
                              << "  [ -f \"$dir/session.out\" ] && cat \"$dir/session.out\"\n"
                              << "  [ -f \"$dir/session.err\" ] && cat \"$dir/session.err\" >&2\n"
                              << "  while [ -f \"$dir/session.hold\" ] || [ -f \"$dir/session-$2.hold\" ]; do\n"
                              << "    sleep 0.01\n"
                              << "  done\n"
                              << "  exit \"$(cat \"$dir/session.code\" 2>/dev/null || echo 0)\" ;;\n"
                              << "esac\n";
        std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
    }

    // The doctor's report of the speaker models; none: no report at all.
    void doctorSays(const std::optional<std::string>& speakerModels) const {
        if (!speakerModels) {
            std::ofstream(folder / "doctor.json") << "not a report";
            return;
        }
        DoctorReport report;
        report.speakerModels = *speakerModels;
        nlohmann::json document;
        to_json(document, report);
        std::ofstream(folder / "doctor.json") << document.dump();
    }
    void put(const std::string& name, const std::string& text) const { std::ofstream(folder / name) << text; }
    void drop(const std::string& name) const { std::filesystem::remove(folder / name); }
    bool has(const std::string& name) const { return std::filesystem::exists(folder / name); }

    // The runs so far whose first argument is `command`.
    std::vector<std::string> calls(const std::string& command) const {
        std::vector<std::string> runs;
        std::ifstream file(folder / "calls");
        for (std::string line; std::getline(file, line);) {
            if (line.rfind(command, 0) == 0) runs.push_back(line);
        }
        return runs;
    }
};

struct SpeakerModelsFixture {
    DelegateSettingsHarness harness{"speaker-models"};
    testsupport::TemporaryFolder folder;
    SpeakerModelsTool tool{folder.path()};
    std::shared_ptr<AppSpeakerModels> sideMade;
    std::shared_ptr<MaintenanceLauncher> maintenance;
    std::shared_ptr<MeetingController> controller;
    std::shared_ptr<bool> verified = std::make_shared<bool>(false);
    std::shared_ptr<std::vector<SessionSummary>> rows = std::make_shared<std::vector<SessionSummary>>();
    Date now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());

    // `rowsGiven` are the meetings the controller lists.
    explicit SpeakerModelsFixture(std::vector<SessionSummary> rowsGiven = {},
                                  const std::optional<std::filesystem::path>& executable = std::nullopt) {
        *rows = std::move(rowsGiven);
        tool.write();
        std::filesystem::create_directories(folder.path() / "Sessions");
        std::filesystem::create_directories(folder.path() / "tmp");
        std::filesystem::permissions(folder.path() / "tmp", std::filesystem::perms::owner_all);
        // The side made over the parts the harness gives its delegate.
        AppParts given{.env = testsupport::testEnv(), .main = harness.main, .defaults = harness.defaults()};
        sideMade = AppSpeakerModels::install(harness.hooks, given);
        harness.setupAssistant = given.setupAssistant;
        harness.launch();
        sideMade->bind(harness.delegate);
        maintenance = MaintenanceLauncher::make(executable.value_or(tool.path()), harness.main, harness.workers.timer());
        MeetingControllerSetup setup{.main = harness.main, .timer = harness.timer, .root = folder.path() / "Sessions",
                                     .env = testsupport::testEnv()};
        setup.launcher = std::make_shared<NoRecorderLauncher>();
        setup.maintenance = maintenance;
        setup.now = [when = now] { return when; };
        setup.modelsInstalled = [verified = verified] { return *verified; };
        setup.listSessions = [rows = rows](const std::filesystem::path&, Date, SessionCatalogCache*) { return *rows; };
        setup.labelsReady = [](const std::filesystem::path&) { return true; };
        // As the app's meeting side has it: what a change of the meetings in
        // use does is filled in later.
        const auto inUseChanged = std::make_shared<std::function<void()>>();
        setup.onSessionsInUseChanged = [inUseChanged] {
            if (*inUseChanged) (*inUseChanged)();
        };
        controller = MeetingController::make(std::move(setup));
        MeetingAppState& meetings = state();
        meetings.controller = controller;
        meetings.recording = controller;
        meetings.maintenance = maintenance;
        meetings.commands = std::make_shared<CommandRunner>(maintenance, folder.path() / "tmp", testsupport::testEnv());
        meetings.speakerModelsVerified = verified;
        meetings.sessionsInUseChanged = inUseChanged;
    }
    ~SpeakerModelsFixture() {
        tool.drop("hold");
        harness.runUntil([this] { return maintenance->runningPIDs().empty(); });
        // The delegate's hooks are left the only owner of the side: it goes
        // with the delegate, while the harness's executor still runs.
        harness.hooks = AppHooks::absent();
        sideMade.reset();
    }
    SpeakerModelsFixture(const SpeakerModelsFixture&) = delete;
    SpeakerModelsFixture& operator=(const SpeakerModelsFixture&) = delete;

    MeetingAppState& state() { return harness.delegate->meetings(); }
    AppSpeakerModels& side() { return *sideMade; }

    // Runs the main executor, moving the manual clock by `step` each time,
    // until `condition` holds.
    bool runUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds step = std::chrono::milliseconds(0)) {
        return harness.runUntil([&] {
            if (step.count() > 0) harness.timer->advance(step);
            return condition();
        });
    }
    // The command outputs left in the private folder.
    std::size_t outputsLeft() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "tmp")) {
            count += entry.path().filename().string().rfind("auren-command-", 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

}  // namespace auren::apptests
