/*
 * Runs MeetingCommands with a real launcher and runner over a fake command-line tool, and checks
 * what the user is told, which arguments the tool got and when the meeting is released. A test
 * builds a CommandsFixture, sets the tool's output and exit code, arms an answer if a question
 * will come, starts the action and then pumps. The main executor is manual and the prompts are Qt
 * boxes, so a test has to keep both going while it waits. The callbacks handed to the commands
 * write into the fixture's counters and lists, which the tests read once the command has ended.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "MeetingCommands/MeetingCommandsFixture.hpp"
#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"
#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace MeetingCommandsTests {

using apptests::answerNextQuestion;
using apptests::PromptAsked;
using apptests::shownPrompts;
using testsupport::TemporaryFolder;

// The coroutine takes its value as a copy, so the frame owns it and does not depend on the
// caller's variable while the task is pending.
Task<bool> answered(bool value) { co_return value; }

// The real command runner over a fake `murmel` that records its arguments,
// prints the given output and error text and exits with the given code; the
// commands over a registry of sessions in use, the standard prompts and
// defaults of the test's own.
struct CommandsFixture {
    // Declared first because the tool, the defaults and outputs() build their paths on it. Members
    // are destroyed in reverse order, so the folder also outlives all that uses it.
    TemporaryFolder folder;
    apptests::FakeMurmel tool{folder.path()};
    // Has to stand before `main`, whose initializer takes the pool.
    WorkerPool workers{2, "cmd-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    SessionUses uses{SessionUses::Setup{}};
    UserDefaults defaults{folder.path() / "config", testsupport::testEnv()};
    // Read through lambdas at each call, so a test may change it after construction. It governs
    // both whether the tool counts as available and whether a runner is handed out.
    bool hasTool = true;
    // What the labelling callback answers. A test sets it before starting the command, as the
    // value is copied when the callback runs.
    bool labelledAnswer = true;
    int labellingAsked = 0;
    int refreshes = 0;
    int rebuilds = 0;
    std::vector<std::string> forgotten;
    // The holds the meeting's reviews were asked to let go of and to take back.
    std::vector<std::pair<std::string, ReviewMaintenance::Hold>> letGo;
    std::vector<std::pair<std::string, ReviewMaintenance::Hold>> takenBack;
    // The commands call this member through a lambda instead of holding a copy, so a test can
    // replace it after construction, for example with one that throws. The default only records
    // the id.
    std::function<void(const std::string&)> forget = [this](const std::string& id) { forgotten.push_back(id); };
    // Kept by the fixture as well, so that the destructor can still ask for running processes
    // after the commands are gone.
    std::shared_ptr<MaintenanceLauncher> launcher;
    std::shared_ptr<CommandRunner> runner;
    std::shared_ptr<MeetingCommands> commands;

    // The order matters: the output folder and the tool's script are in place before the launcher
    // and the runner get their paths, and the commands come last because they are built over all
    // of it.
    CommandsFixture() {
        // Qt needs an application object before any widget exists, and the prompts are
        // QMessageBoxes.
        apptests::testApplication();
        std::filesystem::create_directories(outputs());
        // Replaces the mode with read, write and search for the owner alone, whatever the umask
        // left on the new folder.
        std::filesystem::permissions(outputs(), std::filesystem::perms::owner_all);
        tool.write();
        launcher = MaintenanceLauncher::make(tool.path(), main, workers.timer());
        runner = std::make_shared<CommandRunner>(launcher, outputs(), testsupport::testEnv());
        // Nearly all of these callbacks capture `this`, so the fixture has to stay at one address
        // and outlive whatever may still call them.
        commands = MeetingCommands::make(MeetingCommandParts{
            .main = main,
            .uses = [this] { return &uses; },
            .toolAvailable = [this] { return hasTool; },
            .commands = [this] { return hasTool ? runner : nullptr; },
            .labellingCommandEnded =
                [this](const std::filesystem::path&, std::int32_t) -> std::optional<LaunchedTask<bool>> {
                ++labellingAsked;
                return launch(main, answered(labelledAnswer));
            },
            .reviewsLetGo =
                [this](const std::string& id, const ReviewMaintenance::Hold& hold, std::function<void()> done) {
                    letGo.emplace_back(id, hold);
                    // Answers within the call, so letting go of the reviews never delays a command
                    // in these tests.
                    done();
                },
            .reviewsTakeBack = [this](const std::string& id,
                                      const ReviewMaintenance::Hold& hold) { takenBack.emplace_back(id, hold); },
            .refreshList = [this] { ++refreshes; },
            .rebuildMenu = [this] { ++rebuilds; },
            .defaults = defaults,
            .forgetVoiceSamples = [this](const std::string& id) { forget(id); },
            .prompts = MeetingCommandPrompts::live(),
        });
    }
    // Takes things down in dependency order: boxes first, then the commands, then the wait for
    // tool processes, and at last the work still queued. All members are still alive at this
    // point, so late callbacks that capture `this` find valid counters.
    ~CommandsFixture() {
        for (QMessageBox* box : shownPrompts()) box->close();
        commands.reset();
        // The tool's script and output files live in the temporary folder, which is removed after
        // this body, so running processes get the chance to end first.
        pumpUntil([this] { return launcher->runningPIDs().empty(); });
        main->runUntilIdle();
    }
    // A copy would carry lambdas that still point at the first fixture.
    CommandsFixture(const CommandsFixture&) = delete;
    CommandsFixture& operator=(const CommandsFixture&) = delete;

    std::filesystem::path outputs() const { return folder.path() / "tmp"; }

    void willPrint(const std::string& output, std::int32_t code, const std::string& errors = "") const {
        tool.willPrint(output, code, errors);
    }
    // One entry for each run of the tool, holding its arguments word by word without the program
    // name.
    std::vector<std::vector<std::string>> calls() const { return tool.calls(); }

    // Id and directory are the same at each call, so separate calls name the same meeting and only
    // the displayed name varies. The id does not occur in the directory, which lets a test tell
    // the two apart in the arguments. The directory is not created here.
    SessionSummary session(const std::string& name = "Weekly sync") const {
        SessionSummary meeting;
        meeting.id = "5B1C0D2E-SESSION";
        meeting.name = name;
        meeting.directory = folder.path() / "Sessions" / "2026-06-10 Weekly.auren";
        return meeting;
    }

    // Each round drains the executor, then Qt's events, and only then tests the condition. Both
    // are needed: commands finish through the executor, while boxes and timers depend on Qt's
    // event loop. False means the wait ran out.
    bool pumpUntil(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            QCoreApplication::processEvents();
            return condition();
        });
    }
    // Waits for the command to end: the meeting is no longer in use.
    bool finished() {
        // Asks for both, the registry entry and the maintenance hold, to be gone. This is also
        // true before a command has begun, so call it only after starting one. It says nothing of
        // the alert, which takeAlert() waits for itself.
        return pumpUntil([this] { return !uses.use(session().id) && commands->maintenanceOn().empty(); });
    }
    // The one alert shown, read and closed.
    std::optional<std::pair<std::string, std::string>> takeAlert() {
        // An empty result when no box comes in time makes a comparison with alert() fail instead
        // of reading from a box that is not there.
        if (!pumpUntil([] { return !shownPrompts().empty(); })) return std::nullopt;
        QMessageBox* const box = shownPrompts().front();
        // Copied out before close(), so that nothing is read from the box afterwards.
        std::pair<std::string, std::string> texts{box->text().toStdString(), box->informativeText().toStdString()};
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        box->close();
        return texts;
    }
};

using Alert = std::optional<std::pair<std::string, std::string>>;
// Gives the optional that takeAlert() returns, so that a missing alert and a wrong one both show
// up in a single comparison.
Alert alert(const std::string& text, const std::string& informative) { return std::pair{text, informative}; }

// Each row pairs an exit code and output with the alert expected. Code 3 with a summary becomes a
// recovery "with a warning". Output that is not JSON falls back to the error text: from "Reading
// tracks" and "Error: Track mic is damaged." only the latter is shown, without its prefix. With
// nothing printed at all, the exit code itself is named.
TEST(MeetingCommands, TheToolsEndingIsToldWordForWord) {
    const struct {
        const char* name;
        MeetingsPaneAction action;
        const char* printed;
        std::int32_t code;
        const char* errors;
        // Goes into labelledAnswer. It is true in every row, so the "not labelled" alerts have to
        // come from the tool's result and not from this answer.
        bool labelled;
        Alert shown;
    } cases[] = {
        {"labelled", MeetingsPaneAction::labelSpeakers, R"({"summary": "Labelled 3 speakers.", "runID": "R2"})", 0, "",
         true, alert("Labelled the speakers of \u201CWeekly sync\u201D.", "Labelled 3 speakers.")},
        {"recover 3", MeetingsPaneAction::recover, R"({"summary": "Chunk 4 could not be read."})", 3, "", true,
         alert("Recovered \u201CWeekly sync\u201D, with a warning.", "Chunk 4 could not be read.")},
        // No run written: not labelled, whatever the controller says.
        {"no run", MeetingsPaneAction::labelSpeakers, R"({"summary": ""})", 0, "", true,
         alert("The speakers of \u201CWeekly sync\u201D were not labelled.", "")},
        {"message", MeetingsPaneAction::labelSpeakers, R"({"summary": "", "message": "No speech was found."})", 3, "",
         true, alert("The speakers of \u201CWeekly sync\u201D were not labelled.", "No speech was found.")},
        {"not JSON", MeetingsPaneAction::labelSpeakers, "Labelling\n", 1, "Reading tracks\nError: Track mic is damaged.\n",
         true, alert("Murmel could not label the speakers of \u201CWeekly sync\u201D.", "Track mic is damaged.")},
        {"silent", MeetingsPaneAction::deleteAudio, "", 2, "", true,
         alert("Murmel could not delete the audio of \u201CWeekly sync\u201D.", "The command ended with code 2.")},
    };
    // A new fixture for each row starts the counters and the recorded calls at zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandsFixture fixture;
        // Turns off the question before deleting audio, so the "silent" row runs without an
        // answer. Recovery asks regardless of this preference.
        MeetingAudioPreferences(fixture.defaults).setConfirmsDeletion(false);
        fixture.labelledAnswer = c.labelled;
        fixture.willPrint(c.printed, c.code, c.errors);
        std::shared_ptr<std::optional<PromptAsked>> asked;
        // Armed before the action, because the question is asked and answered inside
        // performMeetingAction(); the checks right after that call already need the result.
        if (c.action == MeetingsPaneAction::recover) asked = answerNextQuestion("Recover");
        fixture.commands->performMeetingAction(c.action, fixture.session());
        if (asked) {
            ASSERT_TRUE(asked->has_value());
            EXPECT_EQ((*asked)->text, "Recover \u201CWeekly sync\u201D?");
            EXPECT_EQ((*asked)->buttons, (std::vector<std::string>{"Recover", "Cancel"}));
        }
        // Waits for the release first, as the refresh count and the removal of the output files
        // are checked on a command that is over.
        ASSERT_TRUE(fixture.finished());
        EXPECT_EQ(fixture.takeAlert(), c.shown);
        EXPECT_EQ(fixture.refreshes, 1);
        EXPECT_EQ(fixture.calls().size(), 1U);
        // Both output files are gone once the command ended.
        EXPECT_TRUE(std::filesystem::is_empty(fixture.outputs()));
    }
}

// Tests both sides of the limit: 4 × 1,024 × 1,024 = 4,194,304 bytes are still read as JSON, while
// one byte more makes the alert use the error text.
TEST(MeetingCommands, AtMostFourMebibytesOfPrintedOutputAreRead) {
    const std::string document = R"({"summary": "Recovered every chunk."})";
    const struct {
        std::size_t size;
        const char* informative;
    } cases[] = {
        {4'194'304, "Recovered every chunk."},
        {4'194'305, "The output was too long."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        CommandsFixture fixture;
        // Spaces after a JSON document leave it valid, so only the length tells the rows apart.
        // The document has 37 bytes, so the first row adds 4,194,267 spaces. The error line is set
        // in both rows but shows only when the summary was not read.
        fixture.willPrint(document + std::string(c.size - document.size(), ' '), 0, "Error: The output was too long.\n");
        const auto asked = answerNextQuestion("Recover");
        fixture.commands->performMeetingAction(MeetingsPaneAction::recover, fixture.session());
        ASSERT_TRUE(asked->has_value());
        // The title is the same in both rows, since it follows from exit code 0 and not from the
        // output.
        EXPECT_EQ(fixture.takeAlert(), alert("Recovered \u201CWeekly sync\u201D.", c.informative));
    }
}

// Follows one command from start to end: the state while it runs, the hold passed to the reviews,
// and the exact words given to the tool.
TEST(MeetingCommands, ACommandRunsOnTheFolderPathWithJSONAndHoldsTheMeetingMeanwhile) {
    CommandsFixture fixture;
    fixture.willPrint(R"({"summary": "Labelled.", "runID": "R1"})", 0);
    fixture.commands->performMeetingAction(MeetingsPaneAction::labelSpeakers, fixture.session());
    // Checked without pumping, so the meeting has to be marked as in use before
    // performMeetingAction() returns. Otherwise a second action could slip in between.
    EXPECT_EQ(fixture.uses.use(fixture.session().id), "Labelling speakers\u2026");
    ASSERT_EQ(fixture.commands->maintenanceOn().count(fixture.session().id), 1U);
    EXPECT_EQ(fixture.commands->maintenanceOn().at(fixture.session().id).command(),
              ReviewMaintenance::Command::labelSpeakers);
    // Copied now because maintenanceOn() is empty once the command has ended, and the hold is
    // compared after that.
    const ReviewMaintenance::Hold held = fixture.commands->maintenanceOn().at(fixture.session().id);
    ASSERT_TRUE(fixture.finished());
    // The reviews let go of the meeting for the command's hold and get that
    // very hold back when it ends.
    const std::vector<std::pair<std::string, ReviewMaintenance::Hold>> once{{fixture.session().id, held}};
    EXPECT_EQ(fixture.letGo, once);
    EXPECT_EQ(fixture.takenBack, once);
    const auto calls = fixture.calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"session", "diarize", fixture.session().directory.string(), "--json"}));
    // The tool is told the meeting by its folder path, so the id may not turn up in any argument,
    // not even as part of a word.
    for (const std::string& word : calls[0]) EXPECT_EQ(word.find(fixture.session().id), std::string::npos) << word;
    EXPECT_EQ(fixture.labellingAsked, 1);
    fixture.takeAlert();
}

// A child that inherited the descriptor would keep the app's open file, and any lock tied to it,
// alive after the app closed its own copy. The fake tool's list of open descriptors shows what it
// received.
TEST(MeetingCommands, TheToolInheritsNoDescriptorOfTheApp) {
    CommandsFixture fixture;
    // A lock the app holds on a descriptor that is not close-on-exec.
    constexpr int heldDescriptor = 57;
    const int opened = ::open((fixture.folder / "app.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(opened, 0);
    // dup2 leaves the close-on-exec flag off on the copy, so an ordinary fork and exec would pass
    // it on. A fixed, fairly high number is easy to find in the list and unlikely to be one the
    // tool opens itself.
    ASSERT_EQ(::dup2(opened, heldDescriptor), heldDescriptor);
    ::close(opened);
    fixture.willPrint(R"({"summary": "Labelled.", "runID": "R1"})", 0);
    fixture.commands->performMeetingAction(MeetingsPaneAction::labelSpeakers, fixture.session());
    ASSERT_TRUE(fixture.finished());
    ::close(heldDescriptor);
    std::ifstream listing(fixture.folder / "descriptors");
    std::vector<std::string> descriptors;
    for (std::string line; std::getline(listing, line);) descriptors.push_back(line);
    // Without this check a missing or empty list would let the next expectation pass for the wrong
    // reason.
    EXPECT_FALSE(descriptors.empty());
    EXPECT_EQ(std::find(descriptors.begin(), descriptors.end(), std::to_string(heldDescriptor)), descriptors.end());
    fixture.takeAlert();
}

// Runs the two kinds of deletion through the same steps. Both drop the pending voice samples of
// the meeting, but only deleting the whole meeting drops its pending export and rebuilds the menu.
TEST(MeetingCommands, ADeletionThatSucceedsSaysNothingAndClearsThePendingMarks) {
    for (const MeetingsPaneAction action : {MeetingsPaneAction::deleteAudio, MeetingsPaneAction::deleteMeeting}) {
        const bool meeting = action == MeetingsPaneAction::deleteMeeting;
        SCOPED_TRACE(meeting ? "meeting" : "audio");
        CommandsFixture fixture;
        const std::string id = fixture.session().id;
        const PendingVoiceSamples samples{fixture.defaults};
        const PendingExports exports{fixture.defaults};
        samples.mark(id, PendingVoiceSamples::Entry{{{"P1", 2}}, std::nullopt});
        // A second meeting's mark shows that clearing goes by id and does not empty the whole
        // store.
        samples.mark("OTHER", PendingVoiceSamples::Entry{{{"P2", 1}}, std::nullopt});
        exports.mark(id);
        // Silences only the question about audio; moving a meeting to the Trash still asks, which
        // is why an answer is armed for that case below.
        MeetingAudioPreferences(fixture.defaults).setConfirmsDeletion(false);
        fixture.willPrint(R"({"summary": "Deleted."})", 0);
        std::shared_ptr<std::optional<PromptAsked>> asked;
        if (meeting) asked = answerNextQuestion("Move to Trash");
        fixture.commands->performMeetingAction(action, fixture.session());
        ASSERT_TRUE(fixture.finished());
        EXPECT_FALSE(samples.entry(id));
        EXPECT_TRUE(samples.entry("OTHER"));
        // Only a meeting's deletion clears its pending exports.
        EXPECT_EQ(exports.contains(id), !meeting);
        EXPECT_EQ(fixture.rebuilds, meeting ? 1 : 0);
        // No alert comes.
        for (int turn = 0; turn < 20; ++turn) {
            fixture.main->runUntilIdle();
            QCoreApplication::processEvents();
        }
        // The absence of a box cannot be waited for, so the check comes after a fixed 20 rounds in
        // which a late alert would have had its chance to appear.
        EXPECT_TRUE(shownPrompts().empty());
        if (meeting) {
            ASSERT_TRUE(asked->has_value());
            EXPECT_EQ((*asked)->text, "Move \u201CWeekly sync\u201D to the Trash?");
            EXPECT_EQ((*asked)->buttons, (std::vector<std::string>{"Move to Trash", "Cancel"}));
            EXPECT_EQ((*asked)->checkBox, MeetingCommandPrompts::forgetSamplesTitle);
            // The box offered to forget the samples but was not ticked, so the forgetting callback
            // may not have run.
            EXPECT_TRUE(fixture.forgotten.empty());
        }
    }
}

// The refusal takes two forms: an alert for an action chosen by the user, and a text passed to the
// completion for a caller that gave one.
TEST(MeetingCommands, ABusyMeetingIsRefusedWithWhatItIsBusyWith) {
    CommandsFixture fixture;
    // Stands for other work that already holds the meeting.
    ASSERT_TRUE(fixture.uses.beginUsing(fixture.session().id, "Moving to the Trash\u2026"));
    fixture.commands->performMeetingAction(MeetingsPaneAction::labelSpeakers, fixture.session());
    EXPECT_EQ(fixture.takeAlert(),
              alert("Murmel is working on \u201CWeekly sync\u201D.",
                    "Moving to the Trash\u2026 Try again when it finishes; the Meetings list shows when it is done."));
    EXPECT_TRUE(fixture.calls().empty());
    // The refused command may neither overwrite nor end the use that was there before it.
    EXPECT_EQ(fixture.uses.use(fixture.session().id), "Moving to the Trash\u2026");

    // A caller with a completion hears it instead.
    std::optional<std::optional<std::string>> heard;
    // The result has two layers: the outer optional is empty until the completion is called, the
    // inner one is empty on success and holds the text on failure. Here the call is refused before
    // it returns, so no pumping is needed.
    fixture.commands->startMeetingCommand(MeetingCommands::Start{
        .action = MeetingsPaneAction::labelSpeakers,
        .session = fixture.session(),
        .arguments = {"session", "diarize", fixture.session().directory.string(), "--json"},
        .doing = "Labelling speakers\u2026",
        .completion = [&](const std::optional<std::string>& failure) { heard = failure; },
    });
    EXPECT_EQ(heard, std::optional<std::optional<std::string>>("Murmel is working on it (Moving to the Trash\u2026)."));
}

// Qt labels guess the format of their text by default, so a meeting name or an error line with
// tags would be rendered unless plain text is set.
TEST(MeetingCommands, NamesAndPrintedLinesAreShownAsPlainTextNeverAsMarkup) {
    CommandsFixture fixture;
    fixture.willPrint("", 1, "Error: cannot read <a href=\"https://example.com\">chunk 4</a>\n");
    fixture.commands->performMeetingAction(MeetingsPaneAction::labelSpeakers, fixture.session("<b>Plan</b>"));
    ASSERT_TRUE(fixture.pumpUntil([] { return !shownPrompts().empty(); }));
    // Read by hand and not through takeAlert(), because the labels have to be inspected while the
    // box is still open.
    QMessageBox* const box = shownPrompts().front();
    EXPECT_EQ(box->text().toStdString(), "Murmel could not label the speakers of \u201C<b>Plan</b>\u201D.");
    EXPECT_EQ(box->informativeText().toStdString(), "cannot read <a href=\"https://example.com\">chunk 4</a>");
    // Goes through all labels inside the box, including those QMessageBox creates itself; those
    // without text are passed over.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
    }
    box->close();
}

// Covers three paths: no question, a question cancelled with the box ticked, and one confirmed
// with it ticked. Only confirming may store the choice not to be asked again.
TEST(MeetingCommands, DeletingAudioAsksOnlyWhileThePreferenceSaysSo) {
    {
        SCOPED_TRACE("off: runs at once");
        CommandsFixture fixture;
        MeetingAudioPreferences(fixture.defaults).setConfirmsDeletion(false);
        fixture.willPrint(R"({"summary": "Deleted."})", 0);
        fixture.commands->performMeetingAction(MeetingsPaneAction::deleteAudio, fixture.session());
        EXPECT_EQ(fixture.uses.use(fixture.session().id), "Deleting audio\u2026");
        ASSERT_TRUE(fixture.finished());
        ASSERT_EQ(fixture.calls().size(), 1U);
        EXPECT_EQ(fixture.calls()[0], (std::vector<std::string>{"session", "delete", fixture.session().directory.string(),
                                                                 "--audio-only", "--yes", "--json"}));
    }
    {
        SCOPED_TRACE("ticked, then Cancel: still asks");
        CommandsFixture fixture;
        // The second argument ticks the check box before the button is clicked.
        const auto asked = answerNextQuestion("Cancel", true);
        fixture.commands->performMeetingAction(MeetingsPaneAction::deleteAudio, fixture.session());
        ASSERT_TRUE(asked->has_value());
        EXPECT_EQ((*asked)->text, "Delete the audio of \u201CWeekly sync\u201D?");
        EXPECT_EQ((*asked)->informative,
                  "The audio is deleted for good. The transcript, speaker labels, and transcript files stay.");
        EXPECT_EQ((*asked)->buttons, (std::vector<std::string>{"Delete Audio", "Cancel"}));
        EXPECT_EQ((*asked)->checkBox, "Don\u2019t ask again");
        // Cancelling discards the tick as well. If it were kept, the next deletion would run
        // without asking although the user had just declined one.
        EXPECT_TRUE(MeetingAudioPreferences(fixture.defaults).confirmsDeletion());
        EXPECT_FALSE(fixture.uses.use(fixture.session().id));
        EXPECT_TRUE(fixture.calls().empty());
    }
    {
        SCOPED_TRACE("ticked, then Delete Audio: asks no more");
        CommandsFixture fixture;
        fixture.willPrint(R"({"summary": "Deleted."})", 0);
        const auto asked = answerNextQuestion("Delete Audio", true);
        fixture.commands->performMeetingAction(MeetingsPaneAction::deleteAudio, fixture.session());
        ASSERT_TRUE(asked->has_value());
        // Read before the command has finished, so the preference has to be stored with the answer
        // and cannot depend on how the deletion ends.
        EXPECT_FALSE(MeetingAudioPreferences(fixture.defaults).confirmsDeletion());
        ASSERT_TRUE(fixture.finished());
        EXPECT_EQ(fixture.calls().size(), 1U);
    }
}

// Forgetting the samples is a condition for the deletion: if it throws, the tool is never started
// and the meeting is released again.
TEST(MeetingCommands, WhenForgettingTheVoiceSamplesFailsNothingIsDeleted) {
    CommandsFixture fixture;
    // Takes effect although the commands already exist, as they reach the callback through the
    // fixture's member.
    fixture.forget = [](const std::string&) { throw AurenError::io("The people store is damaged."); };
    const auto asked = answerNextQuestion("Move to Trash", true);
    fixture.commands->performMeetingAction(MeetingsPaneAction::deleteMeeting, fixture.session());
    ASSERT_TRUE(asked->has_value());
    ASSERT_TRUE(fixture.finished());
    // The thrown message follows a sentence saying that the meeting stayed, so the user learns
    // both the outcome and its cause.
    EXPECT_EQ(fixture.takeAlert(), alert("Murmel could not forget the voice samples learned from \u201CWeekly sync\u201D.",
                                         "The meeting was not moved to the Trash. The people store is damaged."));
    EXPECT_TRUE(fixture.calls().empty());

    // Forgetting that works comes first, then the deletion.
    CommandsFixture working;
    // A second fixture with the recording default, so its list of forgotten ids and its calls
    // start empty.
    working.willPrint(R"({"summary": "Moved."})", 0);
    answerNextQuestion("Move to Trash", true);
    working.commands->performMeetingAction(MeetingsPaneAction::deleteMeeting, working.session());
    ASSERT_TRUE(working.finished());
    EXPECT_EQ(working.forgotten, (std::vector<std::string>{working.session().id}));
    ASSERT_EQ(working.calls().size(), 1U);
    // Word 0 is "session" and word 1 the operation, so this shows that the one run was the
    // deletion.
    EXPECT_EQ(working.calls()[0][1], "delete");
}

TEST(MeetingCommands, ACallerWithACompletionHearsTheEndingInsteadOfAnAlert) {
    using Heard = std::optional<std::optional<std::string>>;
    // The completion writes to a local of the block by reference, so a block has to see `heard`
    // filled before it ends. `reserved` says that the caller has already entered the meeting in
    // the registry.
    const auto start = [](CommandsFixture& fixture, bool reserved, Heard& heard) {
        fixture.commands->startMeetingCommand(MeetingCommands::Start{
            .action = MeetingsPaneAction::deleteMeeting,
            .session = fixture.session(),
            .arguments = {"session", "delete", fixture.session().directory.string(), "--yes", "--json"},
            .doing = "Moving to the Trash\u2026",
            .reserved = reserved,
            .completion = [&heard](const std::optional<std::string>& failure) { heard = failure; },
        });
    };
    {
        SCOPED_TRACE("a bulk run's reserved meeting");
        CommandsFixture fixture;
        ASSERT_TRUE(fixture.uses.beginUsing(fixture.session().id, "Waiting\u2026"));
        // Exit code 3 counts as a failure for a deletion, although a recovery treats it as success
        // with a warning. When both texts are present, the summary is the one reported.
        fixture.willPrint(R"({"summary": "Could not move it.", "message": "unused"})", 3);
        Heard heard;
        start(fixture, true, heard);
        // The reserved entry is taken over and not refused: its text changes from "Waiting…" to
        // what the command is doing.
        EXPECT_EQ(fixture.uses.use(fixture.session().id), "Moving to the Trash\u2026");
        ASSERT_TRUE(fixture.pumpUntil([&] { return heard.has_value(); }));
        EXPECT_EQ(heard, Heard("Could not move it."));
        // Checked with no further pumping, so the meeting is already free when the completion has
        // been heard and the caller can go on to act on it.
        EXPECT_FALSE(fixture.uses.use(fixture.session().id));
        EXPECT_TRUE(shownPrompts().empty());
    }
    {
        SCOPED_TRACE("reserved by nobody");
        CommandsFixture fixture;
        Heard heard;
        start(fixture, true, heard);
        // Claiming a reservation that does not exist is refused. As the registry has no text for
        // the meeting, the message comes without the part in parentheses.
        EXPECT_EQ(heard, Heard("Murmel is working on it."));
        EXPECT_TRUE(fixture.calls().empty());
    }
    {
        SCOPED_TRACE("success");
        CommandsFixture fixture;
        fixture.willPrint(R"({"summary": "Moved."})", 0);
        Heard heard;
        start(fixture, false, heard);
        ASSERT_TRUE(fixture.pumpUntil([&] { return heard.has_value(); }));
        // The outer optional is set and the inner one empty: the completion was called and
        // reported no failure.
        EXPECT_EQ(heard, Heard(std::optional<std::string>()));
    }
    {
        SCOPED_TRACE("the commands gone while the tool runs");
        CommandsFixture fixture;
        fixture.willPrint(R"({"summary": "Moved."})", 0);
        // Keeps the fake tool from ending until the file is removed, so the commands can be
        // destroyed in the middle of a run.
        std::ofstream(fixture.folder / "hold") << "";
        Heard heard;
        start(fixture, false, heard);
        // The recorded call proves that the tool is running; without this wait the reset could
        // come before the launch.
        ASSERT_TRUE(fixture.pumpUntil([&] { return fixture.calls().size() == 1; }));
        fixture.commands.reset();
        std::filesystem::remove(fixture.folder / "hold");
        ASSERT_TRUE(fixture.pumpUntil([&] { return heard.has_value(); }));
        // The caller still gets an ending, and a failure even though the tool itself went on to
        // exit with 0, since nobody was left to handle its result.
        EXPECT_EQ(heard, Heard("Murmel stopped."));
        ASSERT_EQ(fixture.calls().size(), 1U);
    }
}

TEST(MeetingCommands, WithoutTheToolNothingRunsAndACallerIsToldSo) {
    CommandsFixture fixture;
    // Makes the tool unavailable and the runner null at once, although the fixture has built both.
    fixture.hasTool = false;
    std::optional<std::optional<std::string>> heard;
    fixture.commands->startMeetingCommand(MeetingCommands::Start{
        .action = MeetingsPaneAction::recover,
        .session = fixture.session(),
        .arguments = {"session", "recover", fixture.session().directory.string(), "--json"},
        .doing = "Recovering\u2026",
        .completion = [&](const std::optional<std::string>& failure) { heard = failure; },
    });
    // Heard within the call. The check below makes sure that the refusal leaves no entry behind
    // which would block the meeting.
    EXPECT_EQ(heard, std::optional<std::optional<std::string>>("Murmel cannot run meeting commands now."));
    EXPECT_FALSE(fixture.uses.use(fixture.session().id));
    // Chosen in the pane: nothing at all.
    fixture.commands->performMeetingAction(MeetingsPaneAction::labelSpeakers, fixture.session());
    EXPECT_FALSE(fixture.uses.use(fixture.session().id));
    EXPECT_TRUE(shownPrompts().empty());
    EXPECT_TRUE(fixture.calls().empty());
}

// The launch itself fails here, unlike a tool that runs and exits with an error, so the alert has
// its own title and the meeting still has to be freed.
TEST(MeetingCommands, AToolThatCannotStartReleasesTheMeetingAndSaysWhy) {
    CommandsFixture fixture;
    // Removed after the launcher was given the path, so the failure comes up only when the command
    // is started.
    std::filesystem::remove(fixture.tool.path());
    fixture.commands->performMeetingAction(MeetingsPaneAction::labelSpeakers, fixture.session());
    ASSERT_TRUE(fixture.finished());
    const Alert shown = fixture.takeAlert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->first, "Murmel could not run the command.");
    // Only the program's name is looked for, which leaves the wording of the reason open. The
    // whole text is printed if the check fails.
    EXPECT_NE(shown->second.find("murmel"), std::string::npos) << shown->second;
}

// Sets up one file for each condition of the sweep: an old one with the right name, a recent one,
// an old one with another name, and an old link to a file outside the folder.
TEST(MeetingCommands, TheLaunchSweepRemovesOnlyOldCommandOutputsAndFollowsNoLink) {
    TemporaryFolder folder;
    const std::filesystem::path tmp = folder / "tmp";
    const std::filesystem::path outside = folder / "outside.txt";
    std::filesystem::create_directories(tmp);
    const auto write = [](const std::filesystem::path& path) { std::ofstream(path) << "kept?"; };
    // Moves access and modification time back by the given seconds. With AT_SYMLINK_NOFOLLOW a
    // link gets the old time itself, not the file it points to.
    const auto age = [](const std::filesystem::path& path, std::int64_t seconds) {
        const timespec then{::time(nullptr) - seconds, 0};
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    write(tmp / "auren-command-OLD.out");
    age(tmp / "auren-command-OLD.out", 2 * 3600);
    write(tmp / "auren-command-NEW.err");
    // Ten minutes old against two hours for the others, so the age limit of the sweep has to lie
    // between the two.
    age(tmp / "auren-command-NEW.err", 600);
    write(tmp / "vocabulary-OLD.txt");
    age(tmp / "vocabulary-OLD.txt", 2 * 3600);
    write(outside);
    // The target is old too, so its age would not protect it if the sweep followed the link.
    age(outside, 2 * 3600);
    std::filesystem::create_symlink(outside, tmp / "auren-command-LINK.out");
    age(tmp / "auren-command-LINK.out", 2 * 3600);

    MeetingCommands::sweepCommandOutputs(tmp, testsupport::testEnv());
    // symlink_status looks at the entry itself, so even a dangling link left under this name would
    // count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp / "auren-command-OLD.out")));
    EXPECT_TRUE(std::filesystem::exists(tmp / "auren-command-NEW.err"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "vocabulary-OLD.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(outside));
    std::ifstream kept(outside);
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    // The content is compared as well, because a target emptied through the link would still be a
    // regular file.
    EXPECT_EQ(text, "kept?");
    // A folder that is not there is no failure.
    MeetingCommands::sweepCommandOutputs(folder / "missing", testsupport::testEnv());
}

}  // namespace MeetingCommandsTests
}  // namespace auren
