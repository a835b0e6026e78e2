/*
 * Drives reading aloud from a pressed shortcut, through the selection, to an entry in the Reading
 * list and playback of its first part. Side wires the hooks, the controller, a player and
 * ReadAloud onto one test loop, while NotesWindow runs a child process that supplies the selection
 * and can grab the keyboard. Work is queued on the loop's executor, so the tests pump it until the
 * expected state appears. Notices go into a vector, which lets the tests compare their exact
 * wording and order.
 */
#include "AurenApp/Delegate/AppReadAloud.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppDisplay.hpp"
#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppReading.hpp"
#include "AurenApp/Reading/ReadAloud.hpp"
#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenDesktop/Insertion/DesktopAccess.hpp"
#include "AurenAppModelTests/Reading/ReadingControllerHarness.hpp"
#include "AurenAppModelTests/Reading/ReadingPlaybackHarness.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace AppReadAloudTests {

using namespace ReadingControllerHarness;
using Notice = std::pair<std::string, std::string>;

// The chord grabbed on the app tests' display by a client of its own.
std::unique_ptr<ChordHotkey> displayChord(std::shared_ptr<Executor> main, std::function<void()> onPress) {
    auto chord = std::make_unique<ChordHotkey>(ChordHotkey::Request{
        .chord = ChordHotkey::readSelection(),
        .onPress = std::move(onPress),
        .executor = std::move(main),
        .env = testsupport::testEnv(),
        .display = apptests::AppDisplay::shared().display,
    });
    // Failure to take the chord leaves this function as an exception. `chord` is then destroyed on
    // the way out, so a caller never holds a hotkey that did not start.
    chord->start();
    return chord;
}

// The app's read-aloud side over a launched Reading list whose readings are
// made by the script, with the selection of the app tests' display, the
// chord grabbed there and a player that renders offline.
struct Side {
    // Declared first and so destroyed last: the hooks, the player and ReadAloud below are built
    // over its loop and controller.
    Controller reading;
    AppHooks hooks = AppHooks::absent();
    std::shared_ptr<ReadingPlayer> player;
    std::shared_ptr<ReadAloud> readAloud;
    std::shared_ptr<AppReadAloud> side;
    std::vector<Notice> notices;
    // Looked up at every press, so a test can replace it after construction and do without a
    // window. The default reads the real selection of the tests' display.
    std::function<SelectedText()> selection = [] {
        return SelectedText::read(
            DesktopAccess{testsupport::testEnv(), apptests::AppDisplay::shared().display, nullptr});
    };

    Side() {
        // The controller has to exist before the hooks, the player and ReadAloud can be built on
        // it. The readings start once both install calls have filled the hooks.
        reading.make();
        AppReading::install(hooks, reading.controller, [](const ReadingQuitAlert& alert) { return alert.escapeButton; });
        player = ReadingPlaybackHarness::offlinePlayer(reading.loop);
        readAloud = ReadAloud::make(ReadAloud::Request{
            .main = reading.loop.main,
            .readings = ReadAloudList::over(reading.controller),
            .player = player,
            .defaults = UserDefaults(reading.home.path / "config", testsupport::testEnv()),
            .preferences = reading.controller->preferences(),
            .registerChord = [main = reading.loop.main](std::function<void()> onPress) {
                return displayChord(main, std::move(onPress));
            },
            .readSelection = [this] { return selection(); },
            .notify = [this](const std::string& title, const std::string& text) { notices.emplace_back(title, text); },
        });
        side = AppReadAloud::install(hooks, reading.controller, readAloud);
        hooks.startReadings();
        reading.launch();
    }
    ~Side() {
        // This body runs before any member is destroyed. The player is unloaded and the hooks, the
        // side and ReadAloud are let go first; the last step then runs what they left queued while
        // the loop and the controller still exist.
        player->unload();
        hooks = AppHooks::absent();
        side.reset();
        readAloud.reset();
        reading.loop.main->runUntilIdle();
    }

    std::optional<std::string> menuTitle() const {
        // An empty result means that the hook offers no menu item, which differs from an item that
        // is there but disabled.
        const std::optional<StatusMenuItem> item = hooks.dictation.readAloudMenuItem();
        return item ? std::optional<std::string>(item->title) : std::nullopt;
    }
    // Presses the chord on the display as a user does.
    static void pressChord() {
        // The three modifiers go down before r and come up after it, in reverse order. A failed
        // assertion returns from this helper alone, and the calling test goes on to its own
        // checks.
        ASSERT_EQ(testsupport::ChildProcess::run(std::string(AUREN_TEST_HELPERS_DIR) + "/xtest_keys",
                                                 {apptests::AppDisplay::shared().display, "+Control_L", "+Alt_L",
                                                  "+Super_L", "+r", "-r", "-Super_L", "-Alt_L", "-Control_L"}),
                  0);
    }
};

// Another application's window, active, with its selection.
struct NotesWindow {
    testsupport::ChildProcess process;

    explicit NotesWindow(std::optional<std::string> selected)
        : process(std::string(AUREN_TEST_HELPERS_DIR) + "/notes_window", arguments(std::move(selected))) {
        // Blocks until the helper reports itself ready, so no test looks for the selection before
        // that.
        EXPECT_EQ(process.readLine(), "ready");
    }
    static std::vector<std::string> arguments(std::optional<std::string> selected) {
        std::vector<std::string> made{apptests::AppDisplay::shared().display, "Notes"};
        // With no selection the argument is left out altogether, which is not the same as passing
        // an empty string.
        if (selected) made.push_back(*selected);
        return made;
    }
    bool grabKeyboard() {
        // A request and its reply: the test goes on only after the helper has answered, and any
        // answer other than "grabbed" counts as a failure.
        process.send("grab");
        return process.readLine() == "grabbed";
    }
};

TEST(ReadAloudDesktop, TheChordReadsTheSelectionOfNotesIntoAReadingThatPlaysFromItsFirstPart) {
    // Built before Side, so the window and its selection outlive everything that reads them.
    NotesWindow notes("Hello from the test.");
    Side side;
    ASSERT_TRUE(side.readAloud->hasChord());
    EXPECT_EQ(side.menuTitle(), std::nullopt);

    Side::pressChord();
    ASSERT_TRUE(side.reading.loop.pumpUntil([&] { return side.readAloud->waiting().size() == 1; }));
    EXPECT_EQ(side.notices, (std::vector<Notice>{{"Making audio\u2026", "Hello from the test."}}));
    const UUID id = side.readAloud->waiting().front();
    ASSERT_TRUE(side.reading.controller->entry(id));
    EXPECT_EQ(side.reading.controller->entry(id)->title, "Selected in Notes");
    EXPECT_EQ(side.menuTitle(), "Stop Reading Aloud");

    // Its first part is made: it plays while the rest is made.
    ASSERT_TRUE(side.reading.loop.pumpUntil([&] { return side.reading.making->runs.contains(id); }));
    side.reading.controller->feeds().add(ReadingMadePart{0, 3, ReadingPlaybackHarness::silentPart(side.reading.home.path, "part-0"), 1.0, 0}, id);
    ASSERT_TRUE(side.reading.loop.pumpUntil([&] { return side.player->entryID() == id; }));
    EXPECT_TRUE(side.player->isPlaying());
    EXPECT_TRUE(side.hooks.dictation.readAloudMenuItem()->enabled);

    // Stop Reading Aloud stops it; the reading stays in the list.
    side.hooks.dictation.readAloudMenuItem()->action();
    // The action may leave work on the executor, so the loop runs dry before the player is
    // checked.
    side.reading.loop.main->runUntilIdle();
    EXPECT_EQ(side.player->entryID(), std::nullopt);
    EXPECT_EQ(side.menuTitle(), std::nullopt);
    EXPECT_TRUE(side.reading.controller->entry(id));
}

TEST(ReadAloudDesktop, NothingSelectedOrASecureInputIsToldAndNothingIsAdded) {
    struct Case {
        const char* name;
        std::optional<std::string> selected;
        bool grab;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"nothing selected", std::nullopt, false,
         "No selected text found in Notes. Select some text, then press the shortcut again; some apps do not share "
         "their selection."},
        {"a keyboard grab", "secret", true, "A password field or secure input is active, so the selection is not read."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        NotesWindow notes(test.selected);
        if (test.grab) ASSERT_TRUE(notes.grabKeyboard());
        Side side;
        // Called directly instead of through pressChord, so the case does not depend on keys
        // arriving while another client holds the keyboard.
        side.readAloud->pressed();
        side.reading.loop.main->runUntilIdle();
        EXPECT_EQ(side.notices, (std::vector<Notice>{{"Nothing to read aloud", test.text}}));
        // Lets queued work finish first; an entry added late would otherwise be missed.
        side.reading.settle();
        EXPECT_TRUE(side.reading.controller->entries().empty());
    }
}

TEST(ReadAloudDesktop, TurningItOffInSettingsLetsAnotherClientTakeTheChord) {
    Side side;
    ASSERT_TRUE(side.readAloud->hasChord());
    const auto noPress = [] {};
    // A second client is refused, which proves that Side really holds the chord on the display and
    // does not just report so.
    EXPECT_THROW(displayChord(side.reading.loop.main, noPress), ChordHotkeyError);

    // The same action switches reading aloud off here and on again below.
    side.hooks.settings.performReadingSetup(SetupAction::readSelection);
    EXPECT_FALSE(side.readAloud->isOn());
    // Would throw, as above, if turning it off had left the chord grabbed.
    std::unique_ptr<ChordHotkey> other = displayChord(side.reading.loop.main, noPress);

    // On again while the other client holds it: the problem tells why.
    side.hooks.settings.performReadingSetup(SetupAction::readSelection);
    // Being on and holding the chord are separate states: the setting stays on although the grab
    // failed, and `problem()` carries the reason.
    EXPECT_TRUE(side.readAloud->isOn());
    EXPECT_FALSE(side.readAloud->hasChord());
    EXPECT_EQ(side.readAloud->problem(),
              "Ctrl+Alt+Super+R is already used by another app, so it cannot read the selection aloud.");
    other->stop();
}

TEST(ReadAloudDesktop, AReadingWhoseMakingFailsWhileItWaitsIsTold) {
    Side side;
    side.selection = [] { return SelectedText{"Hello from the test.", "Notes"}; };
    side.readAloud->pressed();
    ASSERT_TRUE(side.reading.loop.pumpUntil([&] { return side.readAloud->waiting().size() == 1; }));
    const UUID id = side.readAloud->waiting().front();
    ASSERT_TRUE(side.reading.loop.pumpUntil([&] { return side.reading.making->runs.contains(id); }));
    // `at` finds the run because the pump before it waited for this id.
    side.reading.making->runs.at(id).fail(std::make_exception_ptr(AurenError::io("The disk is full.")));
    ASSERT_TRUE(side.reading.loop.pumpUntil([&] { return side.readAloud->waiting().empty(); }));
    // Looks at the last notice, since others may come before the failure is told.
    EXPECT_EQ(side.notices.back(), (Notice{"The selection could not be read aloud", "The disk is full."}));
    EXPECT_EQ(side.menuTitle(), std::nullopt);
}

TEST(ReadAloudDesktop, TheReadingSectionSharesThePlayerAndKeepsTheReadAloudReadingWithoutItsWindow) {
    Side side;
    side.selection = [] { return SelectedText{"Hello from the test.", "Notes"}; };
    // Compares the pointers: the section must get the very same player, not a second one that
    // could play at the same time.
    EXPECT_EQ(side.hooks.settings.readingPlayer(), side.player);
    side.readAloud->pressed();
    ASSERT_TRUE(side.reading.loop.pumpUntil([&] { return side.readAloud->waiting().size() == 1; }));
    const UUID id = side.readAloud->waiting().front();
    ASSERT_TRUE(side.reading.loop.pumpUntil([&] { return side.reading.making->runs.contains(id); }));
    side.reading.controller->feeds().add(ReadingMadePart{0, 3, ReadingPlaybackHarness::silentPart(side.reading.home.path, "part-0"), 1.0, 0}, id);
    ASSERT_TRUE(side.reading.loop.pumpUntil([&] { return side.player->entryID() == id; }));
    // True for the id being read aloud and false for a random one; after `stop()` the same id
    // loses the exception too.
    EXPECT_TRUE(side.hooks.settings.playsWithoutWindow(id));
    EXPECT_FALSE(side.hooks.settings.playsWithoutWindow(UUID::random()));
    side.readAloud->stop();
    EXPECT_FALSE(side.hooks.settings.playsWithoutWindow(id));
}

}  // namespace AppReadAloudTests
}  // namespace auren
