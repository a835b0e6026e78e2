/*
 * Checks the side between the Tidy Up pane and the command-line tool, with real processes running
 * a fake tool. Small files steer that tool: some hold it or make it linger, others set its output
 * and exit code, and it writes down its calls, inputs and signals for the tests to read. The
 * fixture joins the side to a main executor that moves only when pumped and a clock that moves
 * only when advanced. Most tests start an action, wait for the tool's notes or the result, then
 * check that no command file is left behind.
 */
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenAppModel/MainWindow/MainSection.hpp"
#include "AurenApp/MainWindow/Tidy/TidyPane.hpp"
#include "AurenAppModel/MainWindow/Tidy/TidyTexts.hpp"
#include "AurenApp/Tidy/AppTidy.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/CommandHandle.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"
#include "Tidy/TidyTool.hpp"

namespace auren {
namespace AppTidyTests {

using Result = CommandResult<TidyCommand::Outcome>;

// The side over the real maintenance launcher and command runner running
// the fake tool, a manual main executor and a manual clock for the polls.
struct TidyFixture {
    // Members are initialised in the order they are declared, so the application exists before all
    // the others; the comma expression only gives the call a value to store.
    bool applicationMade = (apptests::testApplication(), true);
    testsupport::TemporaryFolder folder;
    apptests::TidyTool tool{folder.path()};
    WorkerPool workers{2, "app-tidy-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    // Set-up progress is polled on this clock, which stands still until a test advances it. The
    // launcher gets the workers' real timer instead, so its own timing goes on by itself.
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<MaintenanceLauncher> maintenance;
    std::shared_ptr<CommandRunner> commands;
    // What the delegate's side gives: none once "the delegate is gone".
    bool delegateGone = false;
    // False still gives a set of tools, but with null pointers in it, which is a different refusal
    // from having no tools at all.
    bool withRunner = true;
    // Holds the functions the side hands over to be run at quit; a test calls one to act out the
    // app's quit.
    std::vector<std::function<void()>> quitting;
    std::shared_ptr<AppTidy> side;

    TidyFixture() {
        tool.write();
        std::filesystem::create_directories(folder.path() / "tmp");
        std::filesystem::permissions(folder.path() / "tmp", std::filesystem::perms::owner_all);
        maintenance = MaintenanceLauncher::make(tool.path(), main, workers.timer());
        commands = std::make_shared<CommandRunner>(maintenance, folder.path() / "tmp", testsupport::testEnv());
        // The tools function reads the flags at each call, so a test can set them after the
        // fixture is made. It and the quit hook capture this fixture, which must therefore outlive
        // the side.
        side = AppTidy::make(AppTidyParts{
            .main = main,
            .timer = timer,
            .env = testsupport::testEnv(),
            .tools = [this]() -> std::optional<AppTidyTools> {
                if (delegateGone) return std::nullopt;
                return AppTidyTools{.commands = withRunner ? commands : nullptr,
                                    .maintenance = withRunner ? maintenance : nullptr};
            },
            .lastDictation = [] { return std::optional<std::string>(""); },
            .copy = [](const std::string&) { return true; },
            .modelStatus = [] { return DeepModelStatus::notInstalled; },
            .onQuit = [this](std::function<void()> stop) { quitting.push_back(std::move(stop)); },
        });
    }
    ~TidyFixture() {
        // A test that stopped at a failed assertion may leave the tool held; without these drops
        // the wait below would run to its limit.
        for (const char* name : {"hold", "tidy.hold", "linger"}) tool.drop(name);
        run([this] { return maintenance->runningPIDs().empty(); });
        side.reset();
        // Runs what is still queued for the main executor while the folder, the tool and the
        // workers are alive, and only then stops the workers.
        main->runUntilIdle();
        workers.shutdown();
    }
    // The side's functions hold a pointer to this fixture, so a copy would share a side that still
    // reads the first one's flags.
    TidyFixture(const TidyFixture&) = delete;
    TidyFixture& operator=(const TidyFixture&) = delete;

    // Waits by pumping: results and polls arrive through the main executor and widgets need Qt's
    // events, and both run on this thread. Returns false when the condition does not come true
    // within the wait's limit.
    bool run(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            QCoreApplication::processEvents();
            return condition();
        });
    }
    // The names of the command files left in the private folder.
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "tmp")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // The kind is given without its dot: "tidy-input" counts a name that ends in ".tidy-input".
    std::size_t leftOfKind(const std::string& kind) const {
        std::size_t count = 0;
        for (const std::string& name : left()) count += name.ends_with("." + kind) ? 1 : 0;
        return count;
    }
    // The one set-up output being written; empty without one.
    std::filesystem::path setupOutput() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "tmp")) {
            if (entry.path().extension() == ".setup-tidy") return entry.path();
        }
        return {};
    }
    // Reads the whole file anew at each call, so it can be polled while the tool writes. A file
    // that cannot be opened reads as empty.
    std::string read(const std::filesystem::path& file) const {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// One tidy-up started through the side's actions, its result kept.
struct Started {
    std::shared_ptr<CommandHandle> handle;
    // Shared with the completion, which may run long after the start returned and this struct was
    // copied. Empty means that the run has not ended.
    std::shared_ptr<std::optional<Result>> result = std::make_shared<std::optional<Result>>();
};

// Passes on what the action throws, so a refused start leaves no struct to look at.
Started start(TidyPaneActions& actions, const std::string& text) {
    Started started;
    started.handle = actions.tidy(text, [kept = started.result](Result result) { *kept = std::move(result); });
    return started;
}

// A set-up started through the side's actions, with what it told.
struct SetUpCall {
    std::shared_ptr<std::vector<std::string>> progress = std::make_shared<std::vector<std::string>>();
    // The outer optional tells whether the set-up ended, the inner one carries its failure. An
    // outer value with an empty inner one is a success.
    std::shared_ptr<std::optional<std::optional<std::string>>> done =
        std::make_shared<std::optional<std::optional<std::string>>>();
    // Both callbacks capture the shared pointer by value, so they stay valid even if this object
    // goes first.
    TidyPaneActions::Progress told() const {
        return [progress = progress](const std::string& line) { progress->push_back(line); };
    }
    TidyPaneActions::Done ended() const {
        return [done = done](const std::optional<std::string>& failure) { *done = failure; };
    }
};

TEST(AppTidy, TidiesThroughTheToolWithTheTextInAPrivateFile) {
    TidyFixture fixture;
    TidyPaneActions actions = fixture.side->actions();
    // Length 0 marks words that were removed with nothing in their place: location 2 is the point
    // just after "so", where "um" stood.
    const TidyCommand::Outcome tidied{.engine = TidyCommand::Engine::qwen,
                                      .text = "so I think we should go",
                                      .parts = {{.original = "so um I think we should go",
                                                 .text = "so I think we should go"}},
                                      .changes = {{.location = 2, .length = 0, .removed = "um"}}};
    fixture.tool.outcome(tidied);
    // Without the hold the run could end and take its input file away before the checks below have
    // looked at it.
    fixture.tool.put("tidy.hold", "");
    const Started started = start(actions, "so um I think we should go");
    ASSERT_NE(started.handle, nullptr);
    ASSERT_TRUE(fixture.run([&] { return fixture.tool.lines("inputs").size() == 1; }));
    const std::filesystem::path input = fixture.tool.lines("inputs")[0];
    EXPECT_EQ(input.parent_path(), fixture.folder.path() / "tmp");
    EXPECT_TRUE(input.filename().string().starts_with("auren-command-"));
    EXPECT_EQ(input.extension(), ".tidy-input");
    // Compared with the full mask, so this demands exactly 0600; a further bit for the group or
    // others fails it.
    EXPECT_EQ(std::filesystem::status(input).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The command line carries the file's path and not the dictated words, which other processes
    // could otherwise read in the process list.
    EXPECT_EQ(fixture.tool.lines("calls"), std::vector<std::string>{"tidy --json " + input.string()});
    EXPECT_EQ(fixture.tool.lines("texts"), std::vector<std::string>{"so um I think we should go"});

    fixture.tool.drop("tidy.hold");
    ASSERT_TRUE(fixture.run([&] { return started.result->has_value(); }));
    const Result& result = **started.result;
    EXPECT_EQ(result.code, 0);
    ASSERT_TRUE(result.outcome.has_value());
    EXPECT_EQ(*result.outcome, tidied);
    // By the time the completion has run, the input and every other command file of the run are
    // gone.
    EXPECT_TRUE(fixture.left().empty());
}

TEST(AppTidy, TheToolsFailuresReachTheCompletion) {
    TidyFixture fixture;
    TidyPaneActions actions = fixture.side->actions();
    // The tool writes a loading line before its error. The completion must get the last line, and
    // without the "Error: " in front of it.
    fixture.tool.put("tidy.err", "Loading Qwen3.5 9B\u2026\nError: Cannot tidy with the local model: no model.\n");
    fixture.tool.put("tidy.code", "1");
    const Started started = start(actions, "some words");
    ASSERT_TRUE(fixture.run([&] { return started.result->has_value(); }));
    EXPECT_EQ((*started.result)->code, 1);
    // A failed run has no outcome, so a caller has to look for one before reading it.
    EXPECT_FALSE((*started.result)->outcome.has_value());
    EXPECT_EQ((*started.result)->lastErrorLine, "Cannot tidy with the local model: no model.");
    EXPECT_TRUE(fixture.left().empty());
}

TEST(AppTidy, RefusesToStartWithoutItsTools) {
    struct Case {
        const char* name;
        bool delegateGone;
        bool withRunner;
        std::string message;
    };
    const std::vector<Case> cases{
        {"the delegate is gone", true, true, "Murmel is quitting."},
        {"no command runner", false, false, "the murmel tool could not be set up"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TidyFixture fixture;
        fixture.delegateGone = each.delegateGone;
        fixture.withRunner = each.withRunner;
        TidyPaneActions actions = fixture.side->actions();
        // Caught by hand because both the kind and the message are checked, and the message is
        // what tells the two cases apart.
        try {
            start(actions, "words");
            ADD_FAILURE() << "started";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
            EXPECT_EQ(std::string(error.what()), each.message);
        }
        SetUpCall setUp;
        // A tidy-up reports a refusal by throwing, while install and remove do it by returning
        // false.
        EXPECT_FALSE(actions.install(std::nullopt, setUp.told(), setUp.ended()));
        EXPECT_FALSE(actions.remove(setUp.ended()));
        // The refusal must come before the text is written, or the private file would stay with no
        // run to remove it.
        EXPECT_TRUE(fixture.left().empty());
        EXPECT_TRUE(fixture.tool.lines("calls").empty());
    }
    // The side gone: the pane's actions answer as for a quitting app.
    TidyFixture fixture;
    TidyPaneActions actions = fixture.side->actions();
    // The actions were taken while the side lived. Dropping the fixture's pointer has to end the
    // side, so the actions must not keep it alive themselves.
    fixture.side.reset();
    EXPECT_THROW(start(actions, "words"), AurenError);
    SetUpCall setUp;
    EXPECT_FALSE(actions.install(std::nullopt, setUp.told(), setUp.ended()));
    // While the side lives, the fixture's function gives an empty text; no value at all shows that
    // the side was not reached.
    EXPECT_EQ(actions.lastDictation(), std::nullopt);
}

TEST(AppTidy, ASecondRunAfterACancelKeepsItsOwnInputFile) {
    TidyFixture fixture;
    TidyPaneActions actions = fixture.side->actions();
    fixture.tool.put("tidy.hold", "");
    // With this file the tool stays for a while after its SIGTERM, which makes the two runs
    // overlap.
    fixture.tool.put("linger", "");
    const Started first = start(actions, "first");
    ASSERT_TRUE(fixture.run([&] { return fixture.tool.lines("inputs").size() == 1; }));
    first.handle->terminate();
    // The signal must have arrived before the second start, so that the first run is certain to be
    // in its ending phase.
    ASSERT_TRUE(fixture.run([&] { return fixture.tool.lines("terms").size() == 1; }));
    // The first tool still ends while the second starts.
    const Started second = start(actions, "second");
    ASSERT_TRUE(fixture.run([&] { return fixture.tool.lines("inputs").size() == 2; }));
    // The tool adds one line for each run, so the lines stand in the order of the starts.
    const std::filesystem::path firstInput = fixture.tool.lines("inputs")[0];
    const std::filesystem::path secondInput = fixture.tool.lines("inputs")[1];
    EXPECT_NE(firstInput, secondInput);

    fixture.tool.drop("linger");
    ASSERT_TRUE(fixture.run([&] { return first.result->has_value(); }));
    // A process ended by a signal is reported as 128 plus the signal's number: SIGTERM is 15,
    // which gives 143.
    EXPECT_EQ((*first.result)->code, 143);
    EXPECT_FALSE(std::filesystem::exists(firstInput));
    // The end of the first run must clear only its own file. A single remembered path would remove
    // the second run's input here, while its tool still needs it.
    EXPECT_TRUE(std::filesystem::exists(secondInput));
    EXPECT_FALSE(second.result->has_value());

    // The bookkeeping still holds the second run: the quit stops it.
    ASSERT_EQ(fixture.quitting.size(), 1u);
    fixture.quitting[0]();
    // Checked without pumping in between, so the removal must happen inside the quit function
    // itself.
    EXPECT_FALSE(std::filesystem::exists(secondInput));
    ASSERT_TRUE(fixture.run([&] { return second.result->has_value(); }));
    // One signal for each run: the quit did not send another to the first, which had already
    // ended.
    EXPECT_EQ(fixture.tool.lines("terms").size(), 2u);
    EXPECT_EQ((*second.result)->code, 143);
    EXPECT_TRUE(fixture.left().empty());
}

TEST(AppTidy, QuittingSendsTheRunningTidyUpSIGTERMAndRemovesItsText) {
    TidyFixture fixture;
    TidyPaneActions actions = fixture.side->actions();
    fixture.tool.put("tidy.hold", "");
    const Started started = start(actions, "words");
    ASSERT_TRUE(fixture.run([&] { return fixture.tool.lines("inputs").size() == 1; }));
    // Counts this kind alone, because the runner may keep other files for a run until its process
    // has ended.
    EXPECT_EQ(fixture.leftOfKind("tidy-input"), 1u);
    ASSERT_EQ(fixture.quitting.size(), 1u);
    // Only the input with the user's words has to go during this call; the process and its other
    // files are waited for below.
    fixture.quitting[0]();
    // Removed at once, before the app goes on to exit.
    EXPECT_EQ(fixture.leftOfKind("tidy-input"), 0u);
    ASSERT_TRUE(fixture.run([&] { return fixture.tool.lines("terms").size() == 1; }));
    ASSERT_TRUE(fixture.run([&] { return started.result->has_value(); }));
    EXPECT_TRUE(fixture.left().empty());
    // Nothing running: a second quit does nothing.
    fixture.quitting[0]();
    // The count stays at the one signal of the first quit, so an ended run is no longer on the
    // side's books.
    EXPECT_EQ(fixture.tool.lines("terms").size(), 1u);
}

TEST(AppTidy, SetUpProgressIsTheLatestLineAtEachPoll) {
    TidyFixture fixture;
    TidyPaneActions actions = fixture.side->actions();
    // Keeps the set-up running between the polls, so the test decides what each of them finds.
    fixture.tool.put("hold", "");
    SetUpCall setUp;
    ASSERT_TRUE(actions.install(std::nullopt, setUp.told(), setUp.ended()));
    // The first poll, before the tool wrote anything, then its sleep.
    ASSERT_TRUE(fixture.run([&] { return fixture.timer->pendingCount() == 1; }));
    EXPECT_TRUE(setUp.progress->empty());
    const std::filesystem::path output = fixture.setupOutput();
    ASSERT_FALSE(output.empty());

    // Both lines arrive between two polls, so the poll should tell 40% and leave 30% out.
    fixture.tool.put("line", "Tidy Up model: 30%\nTidy Up model: 40%\n");
    // Waits until the text is in the output file before moving the clock; otherwise the poll could
    // look too early and find nothing.
    ASSERT_TRUE(fixture.run([&] { return fixture.read(output).find("40%") != std::string::npos; }));
    // One poll interval. The clock moves only here, so exactly one more look is due.
    fixture.timer->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(fixture.run([&] { return !setUp.progress->empty(); }));
    EXPECT_EQ(*setUp.progress, std::vector<std::string>{"Installing Qwen: 40%"});

    // A line that tells no progress keeps the last one shown.
    fixture.tool.put("line", "Note: the hub is slow.\n");
    ASSERT_TRUE(fixture.run([&] { return fixture.read(output).find("slow") != std::string::npos; }));
    ASSERT_TRUE(fixture.run([&] { return fixture.timer->pendingCount() == 1; }));
    // The waits on both sides of this step matter: the first makes sure the poll is asleep again
    // and can be woken, the second that it has looked and gone back to sleep. Only then does
    // unchanged progress mean that the note was read and passed over.
    fixture.timer->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(fixture.run([&] { return fixture.timer->pendingCount() == 1; }));
    EXPECT_EQ(*setUp.progress, std::vector<std::string>{"Installing Qwen: 40%"});

    // The tail has to be in place before the hold is dropped, since the tool may end right after
    // that.
    fixture.tool.put("setup.tail", "Ready: Tidy Up model (Qwen3.5 9B).\n");
    fixture.tool.drop("hold");
    ASSERT_TRUE(fixture.run([&] { return setUp.done->has_value(); }));
    EXPECT_EQ(**setUp.done, std::nullopt);
    // The poll ends at its next look.
    fixture.timer->advance(std::chrono::milliseconds(500));
    // The condition is true at once, so this only gives the executor and Qt a turn in which the
    // woken poll can end.
    fixture.run([&] { return true; });
    // No sleep is pending, so the poll did not set itself up again after the set-up's end.
    EXPECT_EQ(fixture.timer->pendingCount(), 0u);
    // The closing "Ready" line ends the set-up through the completion and is not told as progress.
    EXPECT_EQ(*setUp.progress, std::vector<std::string>{"Installing Qwen: 40%"});
    EXPECT_TRUE(fixture.left().empty());
    // Without a chosen file the call has no --from, and the tool downloads the model.
    EXPECT_EQ(fixture.tool.lines("calls"), std::vector<std::string>{"setup --tidy-model"});
}

TEST(AppTidy, SetUpEndingsAndArguments) {
    // Each case gives the files that steer the tool, the one command line expected of it and the
    // failure told at the end, where no value means success. The chosen file counts only when the
    // case is not a removal.
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> file;
        bool removal;
        std::vector<std::pair<std::string, std::string>> files;
        std::string call;
        std::optional<std::string> failure;
    };
    // An "Error: " line wins over the exit code and is told without its prefix. With no such line
    // the code is told instead: 3 as it is, and 137 for a kill, which is 128 plus SIGKILL's 9.
    const std::vector<Case> cases{
        {"killed before any line", std::nullopt, false, {{"setup.kill", ""}}, "setup --tidy-model",
         "it stopped (code 137)."},
        {"an error line", std::filesystem::path("/data/Qwen3.5-9B-Q4_K_M.gguf"), false,
         {{"setup.out", "Checking the file\u2026\n"}, {"setup.tail", "Error: The file is not the model.\n"},
          {"setup.code", "1"}},
         "setup --tidy-model --from /data/Qwen3.5-9B-Q4_K_M.gguf", "The file is not the model."},
        {"a failure without a line", std::nullopt, true, {{"setup.code", "3"}}, "setup --remove-tidy-model",
         "it stopped (code 3)."},
        {"removed", std::nullopt, true, {{"setup.tail", "Removed: Tidy Up model.\n"}}, "setup --remove-tidy-model",
         std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TidyFixture fixture;
        TidyPaneActions actions = fixture.side->actions();
        // All the files are written before the start, because the tool may read them as soon as it
        // runs.
        for (const auto& [name, text] : each.files) fixture.tool.put(name, text);
        SetUpCall setUp;
        ASSERT_TRUE(each.removal ? actions.remove(setUp.ended())
                                 : actions.install(each.file, setUp.told(), setUp.ended()));
        ASSERT_TRUE(fixture.run([&] { return setUp.done->has_value(); }));
        // The two stars open the shared pointer and the outer optional; what is compared is the
        // inner one, so a success must match an empty failure.
        EXPECT_EQ(**setUp.done, each.failure);
        EXPECT_EQ(fixture.tool.lines("calls"), std::vector<std::string>{each.call});
        EXPECT_TRUE(fixture.left().empty());
    }
}

TEST(AppTidy, TheLinesThatTellProgress) {
    // Three kinds of line: a percentage is reworded for the pane, a step under way that ends in an
    // ellipsis is shown as it is, and a finished state gives no value, so the pane keeps what it
    // showed before.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Tidy Up model: 10%", "Installing Qwen: 10%"},
        {"Downloading the Tidy Up model (Qwen3.5 9B, about 5.7 GB)\u2026",
         "Downloading the Tidy Up model (Qwen3.5 9B, about 5.7 GB)\u2026"},
        {"Resuming the Tidy Up model download (Qwen3.5 9B, about 5.7 GB)\u2026",
         "Resuming the Tidy Up model download (Qwen3.5 9B, about 5.7 GB)\u2026"},
        {"Checking the file\u2026", "Checking the file\u2026"},
        {"Copying Qwen3.5-9B-Q4_K_M.gguf\u2026", "Copying Qwen3.5-9B-Q4_K_M.gguf\u2026"},
        {"Timing Qwen3.5 9B on this computer\u2026", "Timing Qwen3.5 9B on this computer\u2026"},
        {"Ready: Tidy Up model (Qwen3.5 9B).", std::nullopt},
        {"Removed: Tidy Up model.", std::nullopt},
        {"The Tidy Up model is already installed.", std::nullopt},
    };
    for (const auto& [line, shown] : cases) EXPECT_EQ(AppTidy::progressLine(line), shown) << line;
    // An install from a file names the file, not the model Tidy Up downloads.
    const std::filesystem::path own = "/home/me/models/SmolLM2-1.7B-Instruct-Q8_0.gguf";
    EXPECT_EQ(AppTidy::progressLine("Tidy Up model: 70%", own), "Installing SmolLM2-1.7B-Instruct-Q8_0.gguf: 70%");
    // The file's name goes only into the percentage line; a line that already names its model
    // passes unchanged.
    EXPECT_EQ(AppTidy::progressLine("Timing SmolLM2 1.7B Instruct on this computer\u2026", own),
              "Timing SmolLM2 1.7B Instruct on this computer\u2026");
}

TEST(AppTidy, ThePaneTidiesThroughTheToolAndShowsTheStruckWords) {
    TidyFixture fixture;
    fixture.tool.outcome(TidyCommand::Outcome{
        .engine = TidyCommand::Engine::qwen,
        .text = "so I think we should go",
        .parts = {{.original = "so um I think we should go", .text = "so I think we should go"}},
        .changes = {{.location = 2, .length = 0, .removed = "um"}}});
    // The pane gets the same actions the other tests call directly, so this run covers the way
    // from the button to the process and back.
    TidyPane pane(fixture.side->actions());
    pane.controls().input->setPlainText(QStringLiteral("so um I think we should go"));
    pane.controls().tidy->click();
    ASSERT_TRUE(fixture.run([&] { return pane.review().has_value(); }));
    EXPECT_EQ(pane.controls().status->text().toStdString(), "Tidied with Qwen3.5 9B.");
    std::vector<std::string> struck;
    // The result view shows the removed words in place with strike-out, so they are picked out by
    // their format, fragment by fragment.
    for (QTextBlock block = pane.controls().result->document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().fontStrikeOut()) {
                struck.push_back(fragment.fragment().text().trimmed().toStdString());
            }
        }
    }
    // The fake outcome is fixed, so the whole list can be compared: a second struck fragment would
    // fail here as well.
    EXPECT_EQ(struck, std::vector<std::string>{"um"});
    // The review's text leaves out the struck words that the result view still shows.
    EXPECT_EQ(pane.review()->text(), "so I think we should go");
}

TEST(AppTidy, TheSectionMakerGivesTheTidyUpSectionItsPane) {
    apptests::testApplication();
    testsupport::TemporaryFolder folder;
    WorkerPool workers{1, "app-tidy-maker"};
    const auto main = std::make_shared<ManualExecutor>(workers);
    AppHooks hooks = AppHooks::absent();
    QWidget earlier;
    // Set before the install, which has to wrap the maker it finds: its own section gets the new
    // pane, and the others still go to this one.
    hooks.settings.makeSectionPane = [&earlier](MainSection section) -> QWidget* {
        return section == MainSection::people ? &earlier : nullptr;
    };
    const AppParts parts{.env = testsupport::testEnv(),
                         .main = main,
                         .defaults = UserDefaults(folder / "config", testsupport::testEnv())};
    const std::shared_ptr<AppTidy> side = AppTidy::install(hooks, parts);
    // The maker returns a plain pointer and nothing here gives the pane a parent, so the test
    // takes the ownership.
    const std::unique_ptr<QWidget> made(hooks.settings.makeSectionPane(MainSection::tidy));
    auto* pane = dynamic_cast<TidyPane*>(made.get());
    ASSERT_NE(pane, nullptr);
    // Compared by address: the earlier maker's own widget must come back. It lives on this test's
    // stack, so it is not to be put into an owning pointer.
    EXPECT_EQ(hooks.settings.makeSectionPane(MainSection::people), &earlier);
    // The earlier maker's null for a section it does not know passes through unchanged.
    EXPECT_EQ(hooks.settings.makeSectionPane(MainSection::reading), nullptr);
    // Without a delegate bound: nothing starts, and the pane says why.
    pane->controls().input->setPlainText(QStringLiteral("words"));
    // Installed but not bound, the side has no delegate to take tools from, so it answers as it
    // does for a quitting app.
    pane->tidy();
    EXPECT_EQ(pane->controls().status->text().toStdString(), "Cannot tidy: Murmel is quitting.");
    pane->loadLast();
    EXPECT_EQ(pane->controls().status->text().toStdString(), TidyTexts::noDictation);
    pane->install();
    EXPECT_EQ(pane->controls().model->text().toStdString(), TidyTexts::installCannotStart);
    workers.shutdown();
}

TEST(AppTidy, CopyingAnEmptyTextLeavesTheClipboard) {
    apptests::testApplication();
    // False tells the caller that nothing was copied, so an empty result does not wipe what the
    // user had on the clipboard.
    EXPECT_FALSE(AppTidy::copyToClipboard(""));
}

}  // namespace AppTidyTests
}  // namespace auren
