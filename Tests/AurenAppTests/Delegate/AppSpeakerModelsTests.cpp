/*
 * Drives the speaker model check, the install and the resume after a reopen against a scripted
 * tool that is steered by files: "hold" keeps a setup running, "line" feeds it output, and
 * setup.out and setup.code fix how it ends. A test prepares those files, starts an action on the
 * delegate's side, runs the loop until a flag in the state changes, then compares the state, the
 * tool's recorded calls and the stored keys. A hold has to be in place before the action it should
 * stop, or the child could end before the test looks at it.
 */
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>

#include "AurenApp/Delegate/AppSetupAssistant.hpp"
#include "AurenApp/Delegate/AppSpeakerModels.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MeetingStart/MeetingStartPanel.hpp"
#include "AurenAppModel/Setup/SetupReopen.hpp"
#include "Delegate/SpeakerModelsFixture.hpp"

// POSIX leaves it to the program to declare environ; posix_spawnp below needs it to give the child
// this process's environment.
extern char** environ;

namespace auren {
namespace AppSpeakerModelsTests {

using apptests::SpeakerModelsFixture;
using namespace std::chrono_literals;

// A process of our own to stand for a download started before a reopen.
struct OtherProcess {
    // Zero means that there is no child. It must never reach kill(), where process ID 0 stands for
    // the caller's whole process group.
    pid_t pid = 0;
    OtherProcess() {
        // The argument list has to end with a null pointer. posix_spawnp takes pointers to
        // non-const characters, hence the cast in the call.
        const char* const arguments[] = {"sleep", "60", nullptr};
        // posix_spawnp returns an error number instead of setting errno, and the process ID is not
        // to be relied on after a failure, so it goes back to 0.
        if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0) pid = 0;
    }
    // Kills the child and waits for it. Without the wait a killed child stays in the process table
    // as a zombie and its process ID is still taken. A second call does nothing, so the destructor
    // may follow an explicit end().
    void end() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = 0;
    }
    ~OtherProcess() { end(); }
};

TEST(AppSpeakerModels, ACheckRunsOneDoctorAtATimeAndKeepsTheReportedState) {
    struct Case {
        const char* name;
        std::optional<std::string> reported;
        std::string state;
    };
    const std::vector<Case> cases{
        {"verified", "verified", "verified"},
        {"not installed", "notInstalled", "notInstalled"},
        {"damaged", "damaged", "damaged"},
        {"no report", std::nullopt, "unknown"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        SpeakerModelsFixture fixture;
        fixture.tool.doctorSays(item.reported);
        fixture.side().refreshSpeakerModels();
        EXPECT_TRUE(fixture.state().checkingSpeakerModels);
        // Asked again while the first check still runs. The single doctor call expected below
        // shows that this one started nothing.
        fixture.side().refreshSpeakerModels();
        ASSERT_TRUE(fixture.runUntil([&] { return !fixture.state().checkingSpeakerModels; }));
        EXPECT_EQ(fixture.tool.calls("doctor"), (std::vector<std::string>{"doctor --json"}));
        EXPECT_EQ(fixture.state().speakerModels, item.state);
        // Only "verified" raises the fixture's flag; a check that ended without a report counts as
        // not verified.
        EXPECT_EQ(*fixture.verified, item.state == "verified");
        EXPECT_EQ(fixture.outputsLeft(), 0U);
    }
}

TEST(AppSpeakerModels, AToolThatCannotStartLeavesTheModelsUnavailable) {
    SpeakerModelsFixture fixture({}, std::filesystem::path("/nonexistent/murmel"));
    fixture.side().refreshSpeakerModels();
    // The loop has not been run here: a failed start has to lower the flag before
    // refreshSpeakerModels returns.
    EXPECT_FALSE(fixture.state().checkingSpeakerModels);
    EXPECT_EQ(fixture.state().speakerModels, "unavailable");
    EXPECT_EQ(fixture.outputsLeft(), 0U);
}

TEST(AppSpeakerModels, AnOpenStartPanelShowsTheStateOnceTheCheckEnds) {
    SpeakerModelsFixture fixture;
    fixture.tool.doctorSays("verified");
    // The panel gets no input devices, 500,000,000,000 free bytes and a fixed time zone, so these
    // answers do not depend on the machine that runs the test.
    fixture.harness.delegate->meetingStart().parts = MeetingStartParts{
        .devices = [] { return InputDevices{}; },
        .freeBytes = [](const std::filesystem::path&) { return std::optional<std::int64_t>(500'000'000'000); },
        .timeZone = [] { return std::string("UTC"); },
    };
    // Opening the panel asks for the models, which are not verified yet.
    fixture.harness.delegate->meetingStart().startMeetingRecording();
    ASSERT_TRUE(fixture.state().startPanel);
    QDialog* const window = fixture.state().startPanel->window();
    // Looks the label up again on each call, so no widget pointer is kept between polls. A label
    // that is not there reads as empty text, and the wait simply goes on.
    const auto label = [&] {
        const auto* shown = window->findChild<QLabel*>(QStringLiteral("speakersLabel"));
        return shown != nullptr ? shown->text().toStdString() : std::string();
    };
    EXPECT_TRUE(fixture.runUntil([&] { return label() == "Speaker labels ready"; })) << label();
    EXPECT_EQ(fixture.tool.calls("doctor").size(), 1U);
    window->hide();
}

TEST(AppSpeakerModels, ASecondInstallWhileOneRunsStartsNothing) {
    SpeakerModelsFixture fixture;
    fixture.tool.put("hold", "");
    fixture.side().installSpeakerModels(false);
    EXPECT_EQ(fixture.state().speakerModelInstall, AppSpeakerModels::startingMessage);
    fixture.side().installSpeakerModels(false);
    // A resumable request is dropped like the plain one. Had it been taken up, or had it only
    // changed the running install, the pending key checked at the end would be stored.
    fixture.side().installSpeakerModels(true);
    ASSERT_TRUE(fixture.runUntil([&] { return !fixture.tool.calls("setup").empty(); }));
    fixture.tool.drop("hold");
    ASSERT_TRUE(fixture.runUntil([&] { return !fixture.state().speakerModelInstall; }, 500ms));
    EXPECT_EQ(fixture.tool.calls("setup"), (std::vector<std::string>{"setup --speakers"}));
    // Not resumable: nothing was stored.
    EXPECT_FALSE(fixture.harness.stored(AppSpeakerModels::pendingKey));
}

TEST(AppSpeakerModels, OnlyProgressLinesReplaceTheProgressText) {
    SpeakerModelsFixture fixture;
    fixture.tool.put("hold", "");
    fixture.side().installSpeakerModels(false);
    struct Step {
        const char* line;
        std::string shown;
    };
    // The steps share one running install, so each expected text builds on the step before:
    // "Checking the files" leaves "1 of 3 verified" on show, and the error line leaves "(40%)".
    // The last line shows that spaces at both ends are cut off.
    const std::vector<Step> steps{
        {"Speaker models: 1 of 3 verified", "Speaker models: 1 of 3 verified"},
        {"Checking the files", "Speaker models: 1 of 3 verified"},
        {"Downloading segmentation (40%)", "Downloading segmentation (40%)"},
        {"Error: speaker models are not verified", "Downloading segmentation (40%)"},
        {"  Downloading embedding (10%)  ", "Downloading embedding (10%)"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        fixture.tool.put("line", std::string(step.line) + "\n");
        // The file goes away once the tool has taken the line. Waiting for that keeps the next
        // step from overwriting a line that was not read yet.
        ASSERT_TRUE(fixture.runUntil([&] { return !fixture.tool.has("line"); }));
        // Two polls after the line reached the output.
        fixture.runUntil([] { return true; }, 500ms);
        fixture.runUntil([] { return true; }, 500ms);
        EXPECT_EQ(fixture.state().speakerModelInstall, step.shown);
        // The settings snapshot carries the same text as the install's own state, so both have to
        // move together.
        EXPECT_EQ(fixture.harness.delegate->setupState().speakerModelsDetail, step.shown);
    }
}

TEST(AppSpeakerModels, AFailedInstallShowsTheToolsLastLineElseItsCode) {
    struct Case {
        const char* name;
        std::string output;
        int code;
        std::string error;
    };
    // Without output the exit code is all there is to show. With output the last line wins and
    // loses its "Error: " prefix, so code 2 does not appear in the text.
    const std::vector<Case> cases{
        {"no output", "", 1, "The download failed (code 1)."},
        {"the tool's message", "Downloading segmentation\nError: No space left on the disk.\n", 2,
         "No space left on the disk."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        SpeakerModelsFixture fixture;
        fixture.tool.doctorSays("notInstalled");
        fixture.tool.put("setup.out", item.output);
        fixture.tool.put("setup.code", std::to_string(item.code));
        // Known beforehand on purpose: the doctor call counted below proves that the value was
        // read again after the failure and not just left standing.
        fixture.state().speakerModels = "notInstalled";
        // Resumable, so that the three keys are written at the start; otherwise their absence at
        // the end would prove nothing.
        fixture.side().installSpeakerModels(true);
        // The end of the install starts a new check. Waiting for the install alone would compare
        // the state before the doctor has answered.
        ASSERT_TRUE(fixture.runUntil(
            [&] { return !fixture.state().speakerModelInstall && !fixture.state().checkingSpeakerModels; }, 500ms));
        EXPECT_EQ(fixture.state().speakerModelError, item.error);
        // The state is read again; every key of the download is gone, and so
        // is its output.
        EXPECT_EQ(fixture.tool.calls("doctor").size(), 1U);
        EXPECT_EQ(fixture.state().speakerModels, "notInstalled");
        for (const char* key : {AppSpeakerModels::pendingKey, AppSpeakerModels::pidKey, AppSpeakerModels::startKey}) {
            EXPECT_FALSE(fixture.harness.stored(key)) << key;
        }
        EXPECT_EQ(fixture.outputsLeft(), 0U);
        // The next install clears the failure.
        fixture.tool.put("hold", "");
        // setup.code still asks for a failure, so the hold has to keep this install running while
        // the cleared error is checked.
        fixture.side().installSpeakerModels(false);
        EXPECT_FALSE(fixture.state().speakerModelError);
    }
}

TEST(AppSpeakerModels, AResumableInstallRecordsItsChildUntilItEnds) {
    SpeakerModelsFixture fixture;
    fixture.tool.put("hold", "");
    fixture.side().installSpeakerModels(true);
    // The loop has not run since the install was started, so the child and its stored keys must be
    // in place by the time installSpeakerModels returns.
    ASSERT_EQ(fixture.maintenance->runningPIDs().size(), 1U);
    const std::int32_t pid = fixture.maintenance->runningPIDs().front();
    EXPECT_EQ(fixture.harness.stored(AppSpeakerModels::pendingKey), nlohmann::json(true));
    EXPECT_EQ(fixture.harness.stored(AppSpeakerModels::pidKey), nlohmann::json(pid));
    const std::optional<nlohmann::json> start = fixture.harness.stored(AppSpeakerModels::startKey);
    ASSERT_TRUE(start && start->is_number_integer());
    // The system can give a process ID to another process later. The start time stored beside it
    // tells the two apart, so stillRuns takes both.
    EXPECT_TRUE(SetupReopen::stillRuns(pid, start->get<std::int64_t>()));
    fixture.tool.drop("hold");
    ASSERT_TRUE(fixture.runUntil([&] { return !fixture.state().speakerModelInstall; }, 500ms));
    EXPECT_FALSE(fixture.harness.stored(AppSpeakerModels::pendingKey));
    EXPECT_FALSE(fixture.harness.stored(AppSpeakerModels::pidKey));
    EXPECT_FALSE(fixture.harness.stored(AppSpeakerModels::startKey));
}

TEST(AppSpeakerModels, ASuccessfulInstallReadsTheStateAgainAndStartsTheAutomaticRelabelling) {
    // The tick of system_clock differs between standard libraries, so the time is brought to
    // nanoseconds explicitly.
    const Date now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    // An ended recording with a transcript, no speaker labels and no live recorder: a meeting that
    // the automatic relabelling takes up once the models are verified.
    SessionSummary meeting;
    meeting.id = "B7C1-SESSION";
    meeting.name = "Weekly sync";
    meeting.createdAt = now - 3600s;
    meeting.origin = MeetingOrigin::recorded;
    meeting.state = SessionState::complete;
    meeting.transcriptID = "transcript-1";
    meeting.speakerState = SpeakerLabelState::none;
    meeting.liveness = RecorderLiveness::dead;
    // The temporary folder exists only once the fixture does, so the meeting's directory is filled
    // in on the fixture's row afterwards.
    SpeakerModelsFixture fixture({meeting});
    (*fixture.rows)[0].directory = fixture.folder.path() / "Sessions" / "Weekly sync.auren";
    fixture.tool.doctorSays("verified");
    fixture.tool.put("hold", "");
    fixture.side().installSpeakerModels(false);
    // The setup must have begun before its hold is dropped below, so that the end seen next is the
    // end of a real run.
    ASSERT_TRUE(fixture.runUntil([&] { return !fixture.tool.calls("setup").empty(); }));
    // The relabel is held once it starts: the meeting in use can be seen.
    fixture.tool.put("session.hold", "");
    fixture.tool.drop("hold");
    ASSERT_TRUE(fixture.runUntil([&] { return !fixture.state().speakerModelInstall; }, 500ms));
    EXPECT_FALSE(fixture.state().speakerModels) << "forgotten until the new check ends";
    EXPECT_TRUE(fixture.state().checkingSpeakerModels) << "the state is read again at once";
    ASSERT_TRUE(fixture.runUntil([&] { return !fixture.tool.calls("session").empty(); }));
    // By the time the relabelling calls the tool, the new check has ended with "verified"; the
    // install's success alone does not start it.
    EXPECT_EQ(fixture.state().speakerModels, "verified");
    EXPECT_FALSE(fixture.state().speakerModelError);
    EXPECT_EQ(fixture.tool.calls("session")[0],
              "session diarize " + (*fixture.rows)[0].directory.string() + " --json");
    // While the tool works on the meeting, the controller's registry names the use; it is released
    // only after the hold is dropped.
    EXPECT_EQ(fixture.controller->uses().use(meeting.id), AutoRelabelRunner::relabelDoing);
    fixture.tool.drop("session.hold");
    EXPECT_TRUE(fixture.runUntil([&] { return !fixture.controller->uses().use(meeting.id); }));
}

// The stored process ID and start time decide what a resume does. If both match a live process,
// the resume waits for it and then installs afresh; if the start time differs, it installs at
// once; without a launcher, it gives the wish up.
TEST(AppSpeakerModels, TheResumeAfterAReopenFollowsTheEarlierDownloadOnlyWhileItRuns) {
    {
        SCOPED_TRACE("the same process still downloads");
        SpeakerModelsFixture fixture;
        OtherProcess earlier;
        ASSERT_GT(earlier.pid, 0);
        const std::optional<std::int64_t> start = SetupReopen::storedStartTime(earlier.pid);
        ASSERT_TRUE(start);
        fixture.harness.defaults().set(AppSpeakerModels::pendingKey, true);
        fixture.harness.defaults().set(AppSpeakerModels::pidKey, earlier.pid);
        fixture.harness.defaults().set(AppSpeakerModels::startKey, *start);
        fixture.harness.delegate->setupAssistant().resumeSpeakerModelInstall();
        EXPECT_EQ(fixture.state().speakerModelInstall, AppSetupAssistant::finishingDownloadMessage);
        EXPECT_EQ(fixture.harness.delegate->setupState().speakerModelsDetail,
                  AppSetupAssistant::finishingDownloadMessage);
        // Gives the resume several rounds to look at the earlier process, so that the empty call
        // list means it waited and not that it never looked.
        for (int second = 0; second < 3; ++second) fixture.runUntil([] { return true; }, 1s);
        EXPECT_TRUE(fixture.tool.calls("setup").empty()) << "nothing new while the earlier download runs";
        // Placed before the earlier download ends, so that the fresh install is still running when
        // its process ID is compared with the stored one.
        fixture.tool.put("hold", "");
        earlier.end();
        ASSERT_TRUE(fixture.runUntil([&] { return !fixture.tool.calls("setup").empty(); }, 1s));
        EXPECT_EQ(fixture.tool.calls("setup").size(), 1U);
        ASSERT_EQ(fixture.maintenance->runningPIDs().size(), 1U);
        EXPECT_EQ(fixture.harness.stored(AppSpeakerModels::pidKey),
                  nlohmann::json(fixture.maintenance->runningPIDs().front()))
            << "the fresh install is resumable";
    }
    {
        SCOPED_TRACE("the process ID now names another process");
        SpeakerModelsFixture fixture;
        OtherProcess unrelated;
        const std::optional<std::int64_t> start = SetupReopen::storedStartTime(unrelated.pid);
        ASSERT_TRUE(start);
        fixture.harness.defaults().set(AppSpeakerModels::pendingKey, true);
        fixture.harness.defaults().set(AppSpeakerModels::pidKey, unrelated.pid);
        // The process ID is that of a live process, but the stored start lies 1,000,000 below the
        // real one, as it would after the ID was reused. A resume that looked at the ID alone
        // would wait for a stranger.
        fixture.harness.defaults().set(AppSpeakerModels::startKey, *start - 1'000'000);
        fixture.tool.put("hold", "");
        fixture.harness.delegate->setupAssistant().resumeSpeakerModelInstall();
        EXPECT_EQ(fixture.state().speakerModelInstall, AppSpeakerModels::startingMessage);
        ASSERT_TRUE(fixture.runUntil([&] { return !fixture.tool.calls("setup").empty(); }));
    }
    {
        SCOPED_TRACE("no launcher");
        SpeakerModelsFixture fixture;
        fixture.state().maintenance.reset();
        fixture.state().commands.reset();
        fixture.harness.defaults().set(AppSpeakerModels::pendingKey, true);
        fixture.harness.delegate->setupAssistant().resumeSpeakerModelInstall();
        // With nothing to run the download, the pending wish is removed instead of being kept for
        // the next launch.
        EXPECT_FALSE(fixture.harness.stored(AppSpeakerModels::pendingKey));
        EXPECT_FALSE(fixture.state().speakerModelInstall);
        EXPECT_TRUE(fixture.tool.calls("setup").empty());
    }
}

}  // namespace AppSpeakerModelsTests
}  // namespace auren
