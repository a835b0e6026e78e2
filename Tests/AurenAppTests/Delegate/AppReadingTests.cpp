/*
 * Checks the app's reading hooks at launch and at quit: the stored list is loaded once, and
 * `readingShouldTerminate` decides whether the app may quit. Questions stands in for the user,
 * recording each alert and answering with the next scripted button. QuitCheck puts a launched list
 * and the hooks around it, and `failNext` makes coming list writes fail. The tests then compare
 * the hook's answer, the alerts shown and the list as stored, because a choice to continue or stop
 * counts only once it is saved.
 */
#include "AurenApp/Delegate/AppReading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenAppModel/Delegate/ReadingQuitAlert.hpp"
#include "AurenAppModelTests/Reading/ReadingControllerHarness.hpp"

namespace auren {
namespace AppReadingTests {

using namespace ReadingControllerHarness;
using State = ReadingEntry::State;

// The alerts the quit check showed, answered with the buttons the test
// names in turn (none left: the escape button).
struct Questions {
    // Copies in the order shown, so they can still be checked after the question has returned.
    std::vector<ReadingQuitAlert> shown;
    std::deque<std::string> replies;

    AppReading::Ask ask() {
        // Captures `this`, so the Questions object has to stay in place for as long as hooks made
        // with it are in use.
        return [this](const ReadingQuitAlert& alert) -> std::size_t {
            shown.push_back(alert);
            // Answers as a user who presses Escape, which also covers a follow-up alert that the
            // test did not script.
            if (replies.empty()) return alert.escapeButton;
            const std::string reply = replies.front();
            replies.pop_front();
            const auto found = std::find(alert.buttons.begin(), alert.buttons.end(), reply);
            EXPECT_NE(found, alert.buttons.end()) << reply << " is not offered by " << alert.message;
            // The answer is a position in the alert's own button order: "Stop" among Keep
            // Rendering, Stop, Cancel gives 1.
            return static_cast<std::size_t>(found - alert.buttons.begin());
        };
    }
};

// A launched Reading list with the app's reading hooks over it.
struct QuitCheck {
    Controller reading;
    // Declared before `hooks`, whose handlers point into it, so that it outlives them.
    Questions questions;
    AppHooks hooks = AppHooks::absent();

    QuitCheck() {
        // The controller must exist before the hooks are installed over it, and the hooks before
        // the launch step is called.
        reading.make();
        AppReading::install(hooks, reading.controller, questions.ask());
        hooks.startReadings();
        reading.launch();
    }
    ~QuitCheck() { hooks = AppHooks::absent(); }

    // One reading being made and two waiting behind it.
    void makeThree() {
        reading.add("First");
        reading.add("Second");
        reading.add("Third");
        // Lets the queue take up the first reading, which leaves two of the three pending. The
        // assertions below state that starting point; if they fail, they end this helper but not
        // the test that called it.
        reading.settle();
        ASSERT_EQ(reading.controller->runningTitle(), "Selected in First");
        ASSERT_EQ(reading.controller->queue().pending().size(), 2u);
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const ReadingQuitAlert& alert : questions.shown) texts.push_back(alert.message);
        return texts;
    }
};

TEST(AppReadingLaunch, TheLaunchStepLoadsTheListOnce) {
    Controller reading;
    // Seeded before the controller is made, so the list is there to be loaded. The older entry
    // goes in first, yet the checks below expect the newer one on top.
    reading.seed({entryAt("older", 1), entryAt("newer", 2)});
    reading.make();
    AppHooks hooks = AppHooks::absent();
    Questions questions;
    AppReading::install(hooks, reading.controller, questions.ask());
    // Installing the hooks alone must not load anything; that is left to the launch step.
    EXPECT_FALSE(reading.controller->listLoaded());
    hooks.startReadings();
    // A repeated launch step has to be harmless, so the load count below must still be 1.
    hooks.startReadings();
    ASSERT_TRUE(reading.loop.pumpUntil([&] { return reading.controller->listLoaded(); }));
    // Gives a second load time to happen before the loads are counted.
    reading.settle();
    EXPECT_EQ(reading.loads->load(), 1);
    EXPECT_EQ(titles(reading.controller->entries()), (std::vector<std::string>{"newer", "older"}));
    EXPECT_EQ(titles(reading.stored()), (std::vector<std::string>{"newer", "older"}));
    hooks = AppHooks::absent();
}

TEST(AppReadingQuit, NothingBeingMadeQuitsOnceTheListIsSaved) {
    struct Case {
        const char* name;
        // Failed list writes before the quit (the last one unsaved), and
        // those the quit's own save meets.
        int failedBefore;
        int failedAtQuit;
        std::optional<std::string> reply;
        bool quits;
        std::size_t alerts;
    };
    // "saved at quit" is the telling row: an earlier write failed, but the quit's own save
    // succeeds, so no alert appears. With 1 and 1 that save fails as well, and the answer decides.
    const std::vector<Case> cases = {
        {"saved", 0, 0, std::nullopt, true, 0},
        {"saved at quit", 1, 0, std::nullopt, true, 0},
        {"unsaved, cancelled", 1, 1, "Cancel", false, 1},
        {"unsaved, escaped", 1, 1, std::nullopt, false, 1},
        {"unsaved, quit anyway", 1, 1, "Quit Anyway", true, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QuitCheck check;
        if (test.failedBefore > 0) {
            check.reading.watch->failNext(test.failedBefore);
            check.reading.controller->save();
            check.reading.settle();
            // Makes sure the case really starts from an unsaved list; otherwise the quit would
            // have nothing to ask about.
            ASSERT_TRUE(check.reading.controller->writes().lastSaveFailed());
        }
        // Set after the earlier failures have been used up, so this number applies to the save
        // made by the quit itself.
        check.reading.watch->failNext(test.failedAtQuit);
        if (test.reply) check.questions.replies.push_back(*test.reply);

        EXPECT_EQ(check.hooks.readingShouldTerminate(), test.quits);
        // Ends the test on a wrong count, which keeps `front()` below from reading an empty
        // vector.
        ASSERT_EQ(check.questions.shown.size(), test.alerts);
        if (test.alerts == 1) {
            const ReadingQuitAlert& alert = check.questions.shown.front();
            EXPECT_EQ(alert.message, "The Reading list could not be saved.");
            EXPECT_EQ(alert.informative,
                      "The next launch may continue a reading you stopped or show one you deleted. Free some space "
                      "or fix the folder's permissions, then quit again.\n\nThe Reading list could not be saved: "
                      "the disk is full.");
            EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Cancel", "Quit Anyway"}));
            // The default is Cancel, so a hasty Return keeps the app open rather than losing the
            // change.
            EXPECT_EQ(alert.defaultButton, 0u);
        }
    }
}

TEST(AppReadingQuit, AListANewerMurmelSavedNeverHoldsTheQuit) {
    Controller reading;
    // The stored list comes from a newer version, so the controller must not write to it. With
    // nothing it could save, the quit has no reason to ask.
    reading.seedNewer({entryAt("kept", 1)});
    reading.make();
    AppHooks hooks = AppHooks::absent();
    Questions questions;
    AppReading::install(hooks, reading.controller, questions.ask());
    reading.launch();
    // The case means something only if the list is read-only, so this is checked before the quit.
    ASSERT_FALSE(reading.controller->writable());
    EXPECT_TRUE(hooks.readingShouldTerminate());
    EXPECT_TRUE(questions.shown.empty());
    hooks = AppHooks::absent();
}

TEST(AppReadingQuit, AReadingBeingMadeIsKeptStoppedOrKeepsTheApp) {
    struct Case {
        const char* reply;
        bool quits;
    };
    // Answers in the alert's button order; Cancel alone keeps the app running.
    for (const Case& test : {Case{"Keep Rendering", true}, Case{"Stop", true}, Case{"Cancel", false}}) {
        SCOPED_TRACE(test.reply);
        QuitCheck check;
        check.makeThree();
        check.questions.replies.push_back(test.reply);

        EXPECT_EQ(check.hooks.readingShouldTerminate(), test.quits);
        ASSERT_EQ(check.questions.shown.size(), 1u);
        const ReadingQuitAlert& alert = check.questions.shown.front();
        EXPECT_EQ(alert.message, "\u201CSelected in First\u201D is being made.");
        // The 2 counts the readings waiting, not the one being made, although three were added.
        EXPECT_EQ(alert.informative,
                  "Keep Rendering quits now and continues it the next time you open Murmel, with the 2 readings "
                  "waiting after it. Stop ends it; its row offers Resume.");
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Keep Rendering", "Stop", "Cancel"}));
        EXPECT_EQ(alert.defaultButton, 0u);
        // Looks at what was saved, not at the controller's memory, since the next launch has just
        // the stored list to go by.
        const std::vector<ReadingEntry> stored = check.reading.stored();
        ASSERT_EQ(stored.size(), 3u);
        for (const ReadingEntry& entry : stored) {
            // True after Keep Rendering alone: Stop ends the readings for good, and Cancel leaves
            // no mark because the making simply goes on.
            EXPECT_EQ(entry.resumeOnLaunch, std::string(test.reply) == "Keep Rendering") << entry.title;
            if (std::string(test.reply) == "Stop") {
                // Stop applies to the waiting readings as well as to the one being made, so all
                // three entries carry the state and the message.
                EXPECT_EQ(entry.state, State::stopped) << entry.title;
                EXPECT_EQ(entry.message, "Stopped when Murmel quit.") << entry.title;
            }
        }
        if (!test.quits) {
            // Nothing was prepared: the making goes on.
            EXPECT_EQ(check.reading.controller->runningTitle(), "Selected in First");
            EXPECT_EQ(check.reading.controller->queue().pending().size(), 2u);
        }
    }
}

TEST(AppReadingQuit, APreparationThatCannotBeSavedKeepsTheAppAndTheReadingGoesOn) {
    struct Case {
        const char* reply;
        const char* told;
        // What the list holds again once the app stays.
        std::size_t queued;
    };
    // Keep Rendering puts everything back, one running and two pending, which makes 3. Stop cannot
    // be undone by the failed save, so its queue ends at 0.
    const std::vector<Case> cases = {
        {"Keep Rendering",
         "The Reading list could not be saved, so it cannot be told whether the next launch would continue the "
         "reading. It goes on now. Free some space or fix the folder's permissions, then quit again.\n\nThe Reading "
         "list could not be saved: the disk is full.",
         3},
        {"Stop",
         "The reading was stopped, but the Reading list could not be saved, so the next launch could continue it "
         "anyway. Free some space or fix the folder's permissions, then quit again.\n\nThe Reading list could not be "
         "saved: the disk is full.",
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reply);
        QuitCheck check;
        check.makeThree();
        // Armed after the three readings are in place, so the write that fails is the one
        // preparing the quit.
        check.reading.watch->failNext(1);
        // One reply for two alerts: the second, which offers just OK, is answered by the fallback
        // to the escape button.
        check.questions.replies.push_back(test.reply);

        // The quit is refused although the user agreed to it, because the stored list may not
        // match that choice.
        EXPECT_FALSE(check.hooks.readingShouldTerminate());
        EXPECT_EQ(check.messages(), (std::vector<std::string>{"\u201CSelected in First\u201D is being made.",
                                                              "Murmel did not quit."}));
        EXPECT_EQ(check.questions.shown.back().informative, test.told);
        EXPECT_EQ(check.questions.shown.back().buttons, (std::vector<std::string>{"OK"}));
        ASSERT_TRUE(check.reading.loop.pumpUntil([&] {
            const ReadingWorkQueue& queue = check.reading.controller->queue();
            // The running reading is no longer in `pending()`, so it is added by hand: 2 pending
            // and 1 running give 3.
            return queue.pending().size() + (queue.running() ? 1 : 0) == test.queued;
        }));
        check.reading.settle();
        // Once the list can be written again, no entry may keep the mark to resume, whichever
        // button was chosen.
        for (const ReadingEntry& entry : check.reading.stored()) EXPECT_FALSE(entry.resumeOnLaunch) << entry.title;
    }
}

TEST(AppReadingQuit, AListThatCannotSaveOffersOnlyStop) {
    QuitCheck check;
    check.makeThree();
    // This single failure is used up by the save on the next line. The quit therefore finds a list
    // whose last save failed, while the write that Stop makes succeeds and can be checked below.
    check.reading.watch->failNext(1);
    check.reading.controller->save();
    check.reading.settle();
    check.questions.replies.push_back("Stop");

    EXPECT_TRUE(check.hooks.readingShouldTerminate());
    ASSERT_EQ(check.questions.shown.size(), 1u);
    const ReadingQuitAlert& alert = check.questions.shown.front();
    EXPECT_EQ(alert.informative,
              "The Reading list cannot be saved now, so it cannot continue after Murmel quits. Stop ends it and quits.");
    // Keep Rendering is missing because it relies on a saved list, and so Stop moves up to become
    // the default at index 0.
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Stop", "Cancel"}));
    EXPECT_EQ(alert.defaultButton, 0u);
    for (const ReadingEntry& entry : check.reading.stored()) EXPECT_EQ(entry.state, State::stopped) << entry.title;
}

TEST(AppReadingQuit, AQuitTheMeetingsRefuseQueuesTheKeptReadingsAgain) {
    QuitCheck check;
    check.makeThree();
    check.questions.replies.push_back("Keep Rendering");
    ASSERT_TRUE(check.hooks.readingShouldTerminate());
    // After an accepted Keep Rendering the queue empties, so a reading found there later must have
    // been queued again.
    ASSERT_TRUE(check.reading.loop.pumpUntil([&] { return check.reading.controller->queue().isIdle(); }));

    // Called when something else refuses the quit after the reading side had agreed. The order has
    // to survive: First is being made again and the other two wait.
    check.hooks.readingQuitCancelled();
    check.reading.settle();
    EXPECT_EQ(check.reading.controller->runningTitle(), "Selected in First");
    EXPECT_EQ(check.reading.controller->queue().pending().size(), 2u);
}

TEST(AppReadingQuit, TheWaitingReadingsAreCountedInTheQuestion) {
    struct Case {
        const char* title;
        std::size_t waiting;
        const char* message;
        const char* informative;
    };
    // The wording follows the count: 1 gives "the reading waiting after it" without a number, and
    // 0 drops the clause. The plural form with 2 is covered by the quit test above.
    const std::vector<Case> cases = {
        {"Chapter One", 1, "\u201C" "Chapter One\u201D is being made.",
         "Keep Rendering quits now and continues it the next time you open Murmel, with the reading waiting after it. "
         "Stop ends it; its row offers Resume."},
        {nullptr, 0, "A reading is being made.",
         "Keep Rendering quits now and continues it the next time you open Murmel. Stop ends it; its row offers "
         "Resume."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        const std::optional<std::string> title = test.title ? std::optional<std::string>(test.title) : std::nullopt;
        // Takes a pointer to the title, which has to stay alive during the call; null selects the
        // sentence without a name.
        const ReadingQuitAlert alert = ReadingQuitAlert::busy(title ? &*title : nullptr, test.waiting, true);
        EXPECT_EQ(alert.message, test.message);
        EXPECT_EQ(alert.informative, test.informative);
    }
}

}  // namespace AppReadingTests
}  // namespace auren
