/*
 * Presses the natural-voice buttons, runs the launch scan and the quit tear-down through the app
 * hooks, over pack folders on disk and child processes. A shell script takes the tool's place and
 * is steered by flag files in its folder, while a gate around the folder scan decides when an
 * answer may reach the main loop. Packs joins these to one shared state, so a test presses, pumps
 * the loop until a file or a state shows that the step has happened, and then checks the row's
 * phase. Progress reads and the install poll follow a clock that moves only when a test advances
 * it.
 */
#include "AurenApp/Delegate/AppNaturalVoices.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelperChild.hpp"
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelpers.hpp"
#include "AurenApp/Reading/NaturalVoices/NaturalVoicesInstalledSignal.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackFiles.hpp"
#include "AurenAppModelTests/Reading/NaturalVoices/NaturalVoicesHarness.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace AppNaturalVoicesTests {

using namespace std::chrono_literals;
using NaturalVoicesHarness::Loop;
using NaturalVoicesHarness::Scratch;
using Phase = NaturalVoiceDownload::Phase;
constexpr NaturalVoicePack english = NaturalVoicePack::english;
constexpr NaturalVoicePack french = NaturalVoicePack::french;

// A fake `murmel setup` in `folder`: writes its arguments to "calls" (whole,
// by a rename, so a test that sees the file sees all of it); a
// SIGTERM is written to "signals" and otherwise ignored; while "hold" is
// there it prints (and removes) "say" whenever it appears; then prints
// "last" and exits with the code in "code" (0 without).
struct SetupTool {
    std::filesystem::path folder;

    std::filesystem::path path() const { return folder / "murmel"; }
    // The script sets its trap before it writes "calls", so a test that has seen "calls" may send
    // SIGTERM and find it recorded instead of ending the child. "last" and "code" are read only
    // once "hold" is gone; without "hold" the script runs straight through.
    void write() const {
        std::filesystem::create_directories(folder);
        // The unnamed stream closes at the end of this statement, so the whole script is on disk
        // before it becomes executable. The folder stands between single quotes in the script, so
        // its path must not contain one.
        std::ofstream(path()) << "#!/bin/sh\n"
                              << "dir='" << folder.string() << "'\n"
                              << "trap 'echo TERM >> \"$dir/signals\"' TERM\n"
                              << "printf '%s\\n' \"$@\" > \"$dir/calls.new\"\n"
                              << "mv \"$dir/calls.new\" \"$dir/calls\"\n"
                              << "while [ -f \"$dir/hold\" ]; do\n"
                              << "  if [ -f \"$dir/say\" ]; then cat \"$dir/say\"; rm -f \"$dir/say\"; fi\n"
                              << "  sleep 0.01\n"
                              << "done\n"
                              << "[ -f \"$dir/last\" ] && cat \"$dir/last\"\n"
                              << "exit \"$(cat \"$dir/code\" 2>/dev/null || echo 0)\"\n";
        std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
    }
    // Written beside its final name and then renamed, so the polling script cannot print half a
    // line from "say". With no contents it makes an empty flag file such as "hold", and a file of
    // that name already there is replaced.
    void set(const std::string& name, const std::string& contents = "") const {
        std::ofstream(folder / (name + ".new")) << contents;
        std::filesystem::rename(folder / (name + ".new"), folder / name);
    }
    // Removing a file that is not there is no error, so the tear-down may clear "hold" in a test
    // that never set it.
    void clear(const std::string& name) const { std::filesystem::remove(folder / name); }
    bool has(const std::string& name) const { return std::filesystem::exists(folder / name); }
    // A missing file gives an empty list, the same as an empty file. "calls" has one argument per
    // line, so an English download reads back as "setup", "--natural-voices".
    std::vector<std::string> lines(const std::string& name) const {
        std::vector<std::string> found;
        std::ifstream file(folder / name);
        for (std::string line; std::getline(file, line);) found.push_back(line);
        return found;
    }
};

// A scan that, while held, waits after it looked until the test lets it
// answer: the scans answer one by one, in order, as the test allows them.
struct HeldScan {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    // Counts the scans that have finished looking, and so is also the number the next one takes.
    int tickets = 0;
    // While held, only scans whose ticket is below this number may answer.
    int allowed = 0;
    int waiting = 0;
    // Atomic because the tests read it on the main thread without taking the mutex.
    std::atomic<int> done{0};

    // Setting allowed to tickets makes the next scan the first to wait and drops permits left from
    // before. After three scans both are 3: ticket 3 is not below 3 and waits, until one allowOne
    // raises allowed to 4.
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
        allowed = tickets;
    }
    void allowOne() {
        {
            std::lock_guard lock(mutex);
            ++allowed;
        }
        // Wakes every waiter, since each waits for its own ticket; waking a single one could pick
        // a scan that may not answer yet and leave the permitted one asleep.
        changed.notify_all();
    }
    // Lets all waiting scans answer whatever their tickets, and later ones pass without a stop.
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    // Tells a test that a scan has already looked at the folders and is now parked, which is the
    // moment to change the disk behind its back.
    int waiters() {
        std::lock_guard lock(mutex);
        return waiting;
    }
    // Wraps a scan in the gate. The wrapper keeps a pointer to this object, which must therefore
    // outlive whatever holds the returned scan.
    NaturalVoicesAppState::Scan over(NaturalVoicesAppState::Scan scan) {
        return [this, scan = std::move(scan)] {
            // The look comes before the wait, so a pack installed while the scan is parked is
            // missing from its answer. That is how a test gets an out-of-date result.
            NaturalVoicesAppState::Statuses found = scan();
            std::unique_lock lock(mutex);
            const int ticket = tickets++;
            ++waiting;
            changed.wait(lock, [&] { return !held || ticket < allowed; });
            --waiting;
            // Raised before the caller has the result, so a count that went up does not yet mean
            // that the state has taken the answer in.
            done += 1;
            return found;
        };
    }
};

// Makes a ready pack below `root`, as the tool's set-up leaves one.
void installPack(const std::filesystem::path& root, NaturalVoicePack pack) {
    NaturalVoiceModels::SetUpRequest request;
    request.root = root;
    request.pack = pack;
    request.operations.download = [](const std::filesystem::path& staging, NaturalVoicePack made,
                                     const std::function<void(double)>&, std::stop_token) {
        const std::filesystem::path language = NaturalVoicePackFiles::languageFolder(staging, made);
        std::filesystem::create_directories(language);
        std::ofstream(language / "model.safetensors") << "weights";
    };
    request.operations.warmUp = [](const std::filesystem::path&, NaturalVoicePack, std::stop_token) {};
    request.operations.finish = [](const std::filesystem::path&, NaturalVoicePack) {};
    request.operations.verify = [](const std::filesystem::path&, NaturalVoicePack, std::stop_token) { return true; };
    request.sleep = [](BootClock::duration, std::stop_token) { return true; };
    NaturalVoiceModels::setUp(request, testsupport::testEnv());
}

// The natural-voice side over real pack folders in a scratch home, the fake
// tool and a manual clock for the progress reads and the install poll.
struct Packs {
    Loop loop;
    Scratch home;
    SetupTool tool{home.path / "tool"};
    HeldScan scans;
    // Time stands still here until a test calls advance, so a progress read or a poll that is due
    // by time happens only when asked for.
    std::shared_ptr<ManualTimer> clock = std::make_shared<ManualTimer>();
    std::shared_ptr<NaturalVoicesAppState> state;
    std::shared_ptr<MaintenanceLauncher> launcher;
    std::shared_ptr<AppNaturalVoices> side;
    AppHooks hooks = AppHooks::absent();
    // Counts the installed signal; the tests use it to prove that a pack is announced once and not
    // again by later scans.
    int announcements = 0;
    // Looks at the rows (after each progress read and each change).
    int reads = 0;
    // The context object of the connection made in the constructor. Declared last, it is destroyed
    // first, which ends the connection before the counter its lambda writes to is gone.
    std::unique_ptr<QObject> listener = std::make_unique<QObject>();

    std::filesystem::path root() const { return home.path / "models"; }
    std::filesystem::path temporary() const { return home.path / "tmp"; }

    // Takes another executable only to test a tool that cannot be started; otherwise the launcher
    // runs the script. The folders must exist before the side is installed, and the state and the
    // launcher are made first because the side is given both.
    explicit Packs(std::optional<std::filesystem::path> executable = std::nullopt) {
        tool.write();
        std::filesystem::create_directories(root());
        std::filesystem::create_directories(temporary());
        state = NaturalVoicesAppState::make(
            {loop.main, scans.over(NaturalVoicesAppState::scanOf(root(), testsupport::testEnv()))});
        QObject::connect(&state->installedSignal(), &NaturalVoicesInstalledSignal::MurmelNaturalVoicesInstalled,
                         listener.get(), [this] { ++announcements; });
        // The launcher gets the workers' timer and not the manual clock, so advancing the clock
        // for a progress read does not touch the launcher's own timing.
        launcher = MaintenanceLauncher::make(executable.value_or(tool.path()), loop.main, loop.workers.timer());
        side = AppNaturalVoices::install(hooks, AppNaturalVoicesParts{
                                                    .main = loop.main,
                                                    .state = state,
                                                    .launcher = launcher,
                                                    .temporaryFolder = [this] { return temporary(); },
                                                    .timer = clock,
                                                    .sweep = {},
                                                    .env = testsupport::testEnv(),
                                                    .onChange = [this] { ++reads; },
                                                });
    }
    // Lets go of everything that could still be waiting before anything is dropped: a parked scan
    // would block its worker and a held script would loop without end. Only when no child is left
    // do the hooks and the side go, and the last run handles what they queued while the state
    // still exists.
    ~Packs() {
        scans.release();
        tool.clear("hold");
        loop.pumpUntil([&] { return launcher->runningPIDs().empty(); });
        hooks = AppHooks::absent();
        side.reset();
        loop.main->runUntilIdle();
    }

    // A scan begun now, answered.
    void scanned() {
        // Read before the look, because the scan may be done before the next statement runs. The
        // second condition waits until the state is no longer looking.
        const int before = scans.done;
        state->look();
        ASSERT_TRUE(loop.pumpUntil([&] { return scans.done > before && !state->isLooking(); }));
    }
    Phase phase(NaturalVoicePack pack) const { return state->downloads.at(pack).phase; }
    // One button both starts and cancels: pressed on an idle row it begins a download, pressed
    // again during that download it asks for the cancel.
    void press(NaturalVoicePack pack) {
        hooks.settings.performReadingSetup(pack == english ? SetupAction::naturalVoicesEnglish
                                                           : SetupAction::naturalVoicesFrench);
    }
    // The tool prints `line`; a read of its output begun after that is
    // awaited.
    void prints(const std::string& line) {
        tool.set("say", line + "\n");
        // The script removes "say" after printing it, so once the file is gone the line is in the
        // tool's output.
        ASSERT_TRUE(loop.pumpUntil([&] { return !tool.has("say"); }));
        const int before = reads;
        // The first look counted may belong to a read that began before the line was printed, so
        // two are awaited: from 4 the loop runs until 6. The clock is advanced inside the
        // condition because nothing else moves it.
        ASSERT_TRUE(loop.pumpUntil([&] {
            clock->advance(AppNaturalVoices::progressInterval);
            return reads >= before + 2;
        }));
    }
    // Gives bare names; an empty list means that no output file was left behind.
    std::vector<std::string> temporaryFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temporary())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST(AppNaturalVoicesDownload, OnePackDownloadsAtATimeWithItsProgressLines) {
    Packs packs;
    packs.tool.set("hold");
    packs.press(english);
    // Checked without pumping the loop: the row changes within the press, before the tool has
    // printed anything.
    EXPECT_EQ(packs.phase(english), Phase(NaturalVoiceDownload::Downloading{"Starting the download\u2026"}));
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.tool.has("calls"); }));
    EXPECT_EQ(packs.tool.lines("calls"), (std::vector<std::string>{"setup", "--natural-voices"}));
    ASSERT_EQ(packs.state->outputs.count(english), 1u);
    // Compares the whole permission mask, so any right for the group or for others would fail the
    // test too.
    EXPECT_EQ(std::filesystem::status(packs.state->outputs.at(english)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // French waits for English; the English progress stays.
    packs.press(french);
    EXPECT_EQ(packs.phase(french), Phase(NaturalVoiceDownload::NotInstalled{}));
    EXPECT_EQ(packs.launcher->runningPIDs().size(), 1u);

    struct Line {
        std::string printed;
        std::string shown;
    };
    // The order of the rows counts, as each builds on the one before. A line that is not
    // recognised as progress leaves the last text standing, so "Fetched 3 files" still shows the
    // 40% line, and trailing blanks are cut off.
    const std::vector<Line> lines = {
        {"Natural voices: checking the English pack", "Natural voices: checking the English pack"},
        {"Downloading English voices: 12%  ", "Downloading English voices: 12%"},
        {"a line of the hub's library", "Downloading English voices: 12%"},
        {"Resuming the English download at 40%", "Resuming the English download at 40%"},
        {"Fetched 3 files", "Resuming the English download at 40%"},
        {"Preparing the English voices", "Preparing the English voices"},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.printed);
        packs.prints(line.printed);
        EXPECT_EQ(packs.phase(english), Phase(NaturalVoiceDownload::Downloading{line.shown}));
    }
    EXPECT_EQ(packs.phase(french), Phase(NaturalVoiceDownload::NotInstalled{}));
}

TEST(AppNaturalVoicesDownload, CancelSendsOneSigtermAndTheRowEndsNotInstalled) {
    Packs packs;
    packs.tool.set("hold");
    packs.press(english);
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.tool.has("calls"); }));

    // The second press on the same row is the cancel. The script survives the signal, so the row
    // stays in Cancelling for as long as "hold" is there.
    packs.press(english);
    EXPECT_EQ(packs.phase(english), Phase(NaturalVoiceDownload::Cancelling{}));
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.tool.has("signals"); }));
    // A third press while cancelling must change nothing; the single TERM line checked further
    // down shows that it sent no second signal.
    packs.press(english);
    EXPECT_EQ(packs.phase(english), Phase(NaturalVoiceDownload::Cancelling{}));

    packs.tool.clear("hold");
    packs.tool.set("code", "143");
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.phase(english) == Phase(NaturalVoiceDownload::NotInstalled{}); }));
    EXPECT_EQ(packs.tool.lines("signals"), std::vector<std::string>{"TERM"});
    EXPECT_TRUE(packs.state->children.empty());
    // The output file went with the child.
    EXPECT_TRUE(packs.temporaryFiles().empty());
    // The other pack may start now.
    packs.tool.set("hold");
    // The English call left its file behind, and the wait below would be met by it at once if it
    // stayed.
    packs.tool.clear("calls");
    packs.press(french);
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.tool.has("calls"); }));
    EXPECT_EQ(packs.tool.lines("calls"),
              (std::vector<std::string>{"setup", "--natural-voices", "--language", "fr"}));
}

TEST(AppNaturalVoicesDownload, TheOutcomeWaitsForAScanBegunAfterTheExit) {
    Packs packs;
    packs.tool.set("hold");
    packs.press(english);
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.tool.has("calls"); }));
    // A scan that looked before the pack was there answers after the exit.
    packs.scans.hold();
    // Traced through the gate: this scan takes ticket 0 and parks, having seen no pack. The pack
    // is then made and the tool ends. The first permit raises allowed to 1 and frees ticket 0; the
    // follow-up scan parks with ticket 1 until the second permit.
    packs.state->look();
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.scans.waiters() == 1; }));
    installPack(packs.root(), english);
    packs.tool.clear("hold");
    // True once the exit has been noticed while the older scan is still out; giving the permit
    // earlier would test a different order of events.
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.state->awaitsNextLook(); }));
    packs.scans.allowOne();
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.scans.done == 1 && packs.scans.waiters() == 1; }));
    // Delivers the older answer before the row is checked, as otherwise the check could pass
    // merely because that answer had not arrived.
    packs.loop.main->runUntilIdle();
    // The older answer decides nothing: still its own download's row.
    EXPECT_EQ(packs.phase(english), Phase(NaturalVoiceDownload::Downloading{"Starting the download\u2026"}));
    EXPECT_EQ(packs.announcements, 0);

    packs.scans.allowOne();
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.phase(english) == Phase(NaturalVoiceDownload::Installed{}); }));
    EXPECT_EQ(packs.state->installed(), std::set<NaturalVoicePack>{english});
    EXPECT_EQ(packs.announcements, 1);
    EXPECT_EQ(packs.state->watch().known, std::set<NaturalVoicePack>{english});
}

TEST(AppNaturalVoicesDownload, AFailedRowKeepsItsReasonThroughScansThatFindNoPack) {
    Packs packs;
    packs.tool.set("last", "Error: Could not download the natural voices (the network is down).");
    packs.tool.set("code", "1");
    packs.press(english);
    // The tool's "Error: " prefix is not part of the reason shown in the row.
    const Phase failed = NaturalVoiceDownload::Failed{"Could not download the natural voices (the network is down)."};
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.phase(english) == failed; }));
    // These scans find no pack, which alone would read as not installed; the failure has to
    // outlast them.
    packs.scanned();
    packs.scanned();
    EXPECT_EQ(packs.phase(english), failed);
    EXPECT_TRUE(packs.temporaryFiles().empty());
}

TEST(AppNaturalVoicesDownload, AToolThatCannotStartFailsTheRowAndLeavesNoFile) {
    Scratch elsewhere;
    // The path is never created, so starting the child fails.
    Packs packs(elsewhere.path / "no-murmel");
    packs.press(english);
    // The failure is there as soon as the press returns, with no pumping. The exact wording is
    // left open, and only the missing prefix is checked.
    ASSERT_TRUE(std::holds_alternative<NaturalVoiceDownload::Failed>(packs.phase(english)));
    EXPECT_EQ(std::get<NaturalVoiceDownload::Failed>(packs.phase(english)).reason.find("Error: "), std::string::npos);
    EXPECT_TRUE(packs.state->outputs.empty());
    EXPECT_TRUE(packs.temporaryFiles().empty());
}

TEST(AppNaturalVoicesDownload, APackAnotherProcessInstallsBlocksBothButtonsUntilItIsDone) {
    Packs packs;
    {
        // Another process holds the pack's lock file until the end of this block, so the install
        // below comes after the lock is free.
        testsupport::LockHolderProcess other(NaturalVoiceModels::packLockFile(packs.root(), english));
        packs.side->becameActive();
        ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.state->poll.has_value(); }));
        EXPECT_EQ(packs.phase(english), Phase(NaturalVoiceDownload::OtherProcess{}));
        // Neither press may start a child: the English row belongs to the other process, and
        // French has to wait although its own row stays at NotInstalled.
        packs.press(english);
        packs.press(french);
        EXPECT_EQ(packs.phase(english), Phase(NaturalVoiceDownload::OtherProcess{}));
        EXPECT_EQ(packs.phase(french), Phase(NaturalVoiceDownload::NotInstalled{}));
        EXPECT_TRUE(packs.launcher->runningPIDs().empty());
    }
    installPack(packs.root(), english);
    // The poll looks again every 3 s until nothing is being installed.
    ASSERT_TRUE(packs.loop.pumpUntil([&] {
        packs.clock->advance(AppNaturalVoices::pollInterval);
        return packs.phase(english) == Phase(NaturalVoiceDownload::Installed{});
    }));
    EXPECT_EQ(packs.announcements, 1);
    // The poll may outlive the answer that found the pack; it ends after a look that sees no
    // install going on, and that look must not announce the pack again.
    ASSERT_TRUE(packs.loop.pumpUntil([&] {
        packs.clock->advance(AppNaturalVoices::pollInterval);
        return !packs.state->poll.has_value();
    }));
    EXPECT_EQ(packs.announcements, 1);
}

TEST(AppNaturalVoicesLaunch, ThePackInstalledInATerminalIsAnnouncedOnceWhenTheAppIsActiveAgain) {
    Packs packs;
    int started = 0;
    packs.side->startReadings([&] { ++started; });
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return started == 1; }));
    EXPECT_EQ(packs.announcements, 0);
    // Made without a press or a child of the app, so only a scan can discover it.
    installPack(packs.root(), french);
    packs.side->becameActive();
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.announcements == 1; }));
    packs.side->becameActive();
    packs.scanned();
    EXPECT_EQ(packs.announcements, 1);
    EXPECT_EQ(packs.state->installed(), std::set<NaturalVoicePack>{french});
    // Later scans must not start the readings a second time.
    EXPECT_EQ(started, 1);
}

// The side's parts over `packs`, without a sweep, with the helpers given.
AppNaturalVoicesParts launchParts(Packs& packs, NaturalVoiceHelpers* helpers = nullptr) {
    return AppNaturalVoicesParts{
        .main = packs.loop.main,
        .state = packs.state,
        .launcher = packs.launcher,
        .temporaryFolder = [&packs] { return packs.temporary(); },
        .timer = packs.clock,
        .sweep = {},
        .env = testsupport::testEnv(),
        .helpers = helpers,
    };
}

TEST(AppNaturalVoicesLaunch, TheReadingsStartOnlyAfterTheFirstScanHoweverSlow) {
    Packs packs;
    installPack(packs.root(), english);
    std::vector<std::set<NaturalVoicePack>> seenAtStart;
    packs.hooks.startReadings = {};
    AppHooks hooks = AppHooks::absent();
    // Has to be set before install, which puts its own start in front of the hook it finds there;
    // the call below therefore waits for the scan before it reaches this lambda.
    hooks.startReadings = [&] { seenAtStart.push_back(packs.state->installed()); };
    const auto side = AppNaturalVoices::install(hooks, launchParts(packs));
    packs.scans.hold();
    hooks.startReadings();
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return packs.scans.waiters() == 1; }));
    // Gives a start that did not wait for the scan the chance to show itself, so the empty list
    // below means something.
    packs.loop.main->runUntilIdle();
    EXPECT_TRUE(seenAtStart.empty());
    packs.scans.allowOne();
    ASSERT_TRUE(packs.loop.pumpUntil([&] { return !seenAtStart.empty(); }));
    EXPECT_EQ(seenAtStart, (std::vector<std::set<NaturalVoicePack>>{{english}}));
    // The set found first is the one announced.
    EXPECT_EQ(packs.announcements, 1);
    hooks = AppHooks::absent();
}

// Tear-down step 3 of the installed hooks: a helper still rendering gets
// SIGTERM and ends, its scratch folder goes, and no render gets a folder
// afterwards.
TEST(AppNaturalVoicesQuit, TheTearDownStopsTheHelpersAndRemovesTheirScratchFolders) {
    Packs packs;
    NaturalVoiceHelpers helpers(testsupport::testEnv());
    AppHooks hooks = AppHooks::absent();
    const auto side = AppNaturalVoices::install(hooks, launchParts(packs, &helpers));
    // The folder is made inside the callback, so that the helpers learn of it and the tear-down
    // can remove it together with the file in it.
    const std::filesystem::path folder = helpers.makeFolder([&] {
        const std::filesystem::path made = packs.temporary() / "auren-natural-render";
        std::filesystem::create_directories(made);
        std::ofstream(made / "chunk.wav") << "audio";
        return made;
    });
    // A helper that runs until it is signalled (at most a minute).
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    // After a fork in a process with threads the child may use only async-signal-safe calls, and
    // these three are. No handler is installed here, so SIGTERM ends it by its default action, as
    // does the alarm if the test never signals.
    if (helper == 0) {
        ::alarm(60);
        ::pause();
        ::_exit(0);
    }
    int status = 0;
    bool reaped = false;
    // Does not block: waitpid gives 0 while the child still runs. Once it has been collected the
    // flag prevents another call, which would fail because the child is gone.
    const auto reap = [&] { return reaped = reaped || ::waitpid(helper, &status, WNOHANG) == helper; };
    // A shared pointer to nothing still runs its deleter at the end of the scope, so the child is
    // killed and collected even when an assertion leaves the test early.
    const std::shared_ptr<void> ends(nullptr, [&](void*) {
        if (reap()) return;
        ::kill(helper, SIGKILL);
        ::waitpid(helper, &status, 0);
    });
    const auto child = std::make_shared<NaturalVoiceHelperChild>();
    EXPECT_FALSE(child->attach(helper));
    helpers.add(child);

    hooks.stopNaturalVoiceHelpers();
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(10), reap));
    // Naming the signal rules out the child's own alarm and the SIGKILL of the clean-up as the
    // cause of its end.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(helpers.isStopped());
    EXPECT_EQ(helpers.helperCount(), 0u);
    hooks = AppHooks::absent();
}

}  // namespace AppNaturalVoicesTests
}  // namespace auren
