/*
 * Checks the About dialog and the question that asks for consent to automatic update checks, on a
 * launched delegate with fake updaters. UpdatesHarness puts the stored defaults and the update
 * source in place before launch, and its log counts the updaters made and the checks started. Time
 * passes only when a test advances the harness's timer, while QuestionAnswerer polls on a real Qt
 * timer and clicks the chosen button. Tests that expect no question create an answerer too, so
 * that a question shown by mistake is recorded and doesn't block the run.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include "AurenApp/About/AboutCredits.hpp"
#include "AurenApp/About/AboutDialog.hpp"
#include "AurenApp/Delegate/AppMenus.hpp"
#include "AurenApp/Keyboard/AppKeyboard.hpp"
#include "AurenApp/Keyboard/WindowMenuBar.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "AurenAppModelTests/Updates/FakeUpdater.hpp"

namespace auren {
namespace AppMenusTests {

using apptests::DelegateSettingsHarness;
using apptests::FakeUpdaterLog;

// What the consent question showed, once it showed.
struct SeenQuestion {
    std::string text;
    std::string informative;
    std::vector<std::string> buttons;
    // Empty when the message box has no default button.
    std::string defaultButton;
};

// Answers the consent question with the button titled `answer` whenever it
// shows, keeping what it showed.
class QuestionAnswerer {
public:
    // Has to exist before the question can open. Polling from a timer gives the answer whenever Qt
    // events are handled, even in an event loop run by the message box itself.
    explicit QuestionAnswerer(std::string answer) : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Null both when no modal widget is up and when the active one isn't a message box;
            // either way the next tick looks again.
            if (alert == nullptr) return;
            SeenQuestion question{alert->text().toStdString(), alert->informativeText().toStdString(), {}, {}};
            for (QAbstractButton* button : alert->buttons()) question.buttons.push_back(button->text().toStdString());
            if (alert->defaultButton() != nullptr) question.defaultButton = alert->defaultButton()->text().toStdString();
            // Kept before the click, since the click may close the box.
            seen.push_back(question);
            for (QAbstractButton* button : alert->buttons()) {
                // The title must match exactly. If no button matches, the box stays open and is
                // recorded again on the next tick, so a size of 1 in `seen` also tells that the
                // first try answered it.
                if (button->text().toStdString() == answer_) {
                    button->click();
                    return;
                }
            }
        });
        timer_.start();
    }

    std::vector<SeenQuestion> seen;

private:
    std::string answer_;
    // Declared last and so destroyed first: no tick can reach `seen` or `answer_` after they are
    // gone.
    QTimer timer_;
};

// A delegate of a build with updates (fake updaters), launched with
// `stored` in its defaults.
struct UpdatesHarness {
    DelegateSettingsHarness harness;
    // Shared with the update source, so a test can read the counts while the delegate uses the
    // updaters.
    std::shared_ptr<FakeUpdaterLog> log = std::make_shared<FakeUpdaterLog>();

    UpdatesHarness(const std::string& name, const nlohmann::json& stored) : harness(name) {
        harness.storeDefaults(stored);
        harness.updates = apptests::fakeUpdateSource(harness.defaults(), log);
        // Needed for the count of "updateSettings" calls that a test reads later.
        harness.recordDelegateHooks();
    }

    AurenAppDelegate& launch() { return harness.launch(); }
    // Lets the question's wait pass and the main executor run what follows.
    void waitTheDelay() {
        harness.timer->advance(AppMenus::questionDelay);
        // The question stops pending once it is answered or dropped. The result of runUntil is
        // ignored, so the tests check the outcome themselves.
        harness.runUntil([&] { return !harness.delegate->menus().questionPending(); });
    }
    // nullopt means that no answer has been stored, which differs from a stored false.
    std::optional<nlohmann::json> answer() const { return harness.stored("updateCheckAutomatically"); }
};

TEST(AppMenusAbout, AboutMurmelShowsOneDialogWithTheCredits) {
    DelegateSettingsHarness harness("menus-about");
    AurenAppDelegate& delegate = harness.launch();
    // The window is brought up first, because the menu bar asked for next belongs to it.
    delegate.mainWindowSide().showMainSection(0);
    WindowMenuBar* bar = delegate.menus().keyboard().menuBar(*delegate.mainWindow()->window());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(delegate.menus().aboutDialog(), nullptr);
    bar->item(MenuCommand::showAbout)->trigger();
    AboutDialog* dialog = delegate.menus().aboutDialog();
    ASSERT_NE(dialog, nullptr);
    const BuildProperties build = BuildProperties::current();
    const QString shown = dialog->credits()->toPlainText();
    EXPECT_TRUE(shown.contains(QString::fromStdString(AboutCredits::license(build))));
    // Not every build has an identity, but where there is one the credits must open with it.
    if (const std::optional<std::string> identity = AboutCredits::buildIdentity(build)) {
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(*identity)));
    }
    bar->item(MenuCommand::showAbout)->trigger();
    // A second trigger while the dialog is open must bring back the same one, not make another.
    EXPECT_EQ(delegate.menus().aboutDialog(), dialog);
    dialog->close();
    EXPECT_EQ(delegate.menus().aboutDialog(), nullptr);
}

// With no update source set, the launch must leave the stored false alone, offer no menu item and
// report updates as unavailable.
TEST(AppMenusUpdates, WithoutAnUpdateFrameworkNothingIsAskedOrStored) {
    DelegateSettingsHarness harness("menus-no-updates");
    harness.storeDefaults({{"updateCheckLaunchedBefore", false}});
    AurenAppDelegate& delegate = harness.launch();
    EXPECT_FALSE(delegate.menus().updates().available());
    EXPECT_FALSE(delegate.menus().questionPending());
    EXPECT_EQ(harness.stored("updateCheckLaunchedBefore"), nlohmann::json(false));
    delegate.mainWindowSide().showMainSection(0);
    const WindowMenuBar* bar = delegate.menus().keyboard().menuBar(*delegate.mainWindow()->window());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->item(MenuCommand::checkForUpdates), nullptr);
    EXPECT_FALSE(delegate.setupState().updatesAvailable);
}

// With empty defaults the launch only notes that it happened; a launch that finds this note and no
// answer asks. Both answers are then tried, each from a launch of its own.
TEST(AppMenusUpdates, TheFirstLaunchWaitsAndTheNextAsksOnce) {
    {
        UpdatesHarness first("menus-first", nlohmann::json::object());
        QuestionAnswerer answerer("Don't Check");
        AurenAppDelegate& delegate = first.launch();
        EXPECT_FALSE(delegate.menus().questionPending());
        EXPECT_EQ(first.harness.stored("updateCheckLaunchedBefore"), nlohmann::json(true));
        EXPECT_EQ(first.log->made, 0);
        EXPECT_TRUE(answerer.seen.empty());
    }
    struct Case {
        const char* answer;
        bool stored;
        // Agreeing makes one updater at once; declining makes none.
        int updatersMade;
    };
    for (const Case& item : {Case{"Check Automatically", true, 1}, Case{"Don't Check", false, 0}}) {
        SCOPED_TRACE(item.answer);
        UpdatesHarness next("menus-next", {{"updateCheckLaunchedBefore", true}});
        QuestionAnswerer answerer(item.answer);
        AurenAppDelegate& delegate = next.launch();
        ASSERT_TRUE(delegate.menus().questionPending());
        // Not before 2 s.
        next.harness.timer->advance(AppMenus::questionDelay - std::chrono::milliseconds(1));
        next.harness.main->runUntilIdle();
        EXPECT_TRUE(answerer.seen.empty());
        EXPECT_TRUE(delegate.menus().questionPending());
        next.waitTheDelay();
        ASSERT_EQ(answerer.seen.size(), 1u);
        const SeenQuestion& seen = answerer.seen.front();
        EXPECT_EQ(seen.text, "Check for updates automatically?");
        EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Check Automatically", "Don't Check"}));
        EXPECT_EQ(seen.defaultButton, "Check Automatically");
        EXPECT_NE(seen.informative.find("one small file from updates.murmel.test and sends only"),
                  std::string::npos);
        EXPECT_EQ(next.answer(), nlohmann::json(item.stored));
        EXPECT_EQ(next.log->made, item.updatersMade);
        // Consent may make an updater but must not ask it for a check.
        EXPECT_EQ(next.log->checks, 0);
        EXPECT_GE(next.harness.count("updateSettings"), 1);
    }
}

TEST(AppMenusUpdates, AQuestionThatMeetsOtherWorkIsLeftToTheNextLaunch) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*prepare)(DelegateSettingsHarness&);
    };
    const Case cases[] = {
        {"setup assistant on screen",
         [](DelegateSettingsHarness& harness) { harness.hooks.dictation.setupAssistantVisible = [] { return true; }; }},
        {"dictating", [](DelegateSettingsHarness& harness) { harness.hooks.dictation.fixPipelineBusy = [] { return true; }; }},
        {"recording a meeting", [](DelegateSettingsHarness& harness) { harness.meetingRecording = true; }},
    };
    nlohmann::json leftBehind = nlohmann::json::object();
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        UpdatesHarness launched("menus-deferred", {{"updateCheckLaunchedBefore", true}});
        // Applied before launch, so the other work is already going on when the wait ends.
        item.prepare(launched.harness);
        QuestionAnswerer answerer("Don't Check");
        launched.launch();
        launched.waitTheDelay();
        EXPECT_TRUE(answerer.seen.empty());
        // A dropped question must not count as a refusal: with false stored here, the next launch
        // would not ask.
        EXPECT_EQ(launched.answer(), std::nullopt);
        EXPECT_EQ(launched.harness.stored("updateCheckLaunchedBefore"), nlohmann::json(true));
        EXPECT_EQ(launched.log->made, 0);
        // Overwritten by each case, so the launch after the loop starts from what the meeting case
        // left. If the defaults couldn't be read, the empty object would make that launch a first
        // one, which doesn't ask, and the last check would fail.
        leftBehind = launched.harness.defaults().object().value_or(nlohmann::json::object());
    }
    // The launch after, with what the last one left, asks.
    UpdatesHarness later("menus-deferred", leftBehind);
    QuestionAnswerer answerer("Don't Check");
    later.launch();
    later.waitTheDelay();
    EXPECT_EQ(answerer.seen.size(), 1u);
}

TEST(AppMenusUpdates, AnAnswerGivenInSettingsDuringTheWaitPreventsTheQuestion) {
    UpdatesHarness launched("menus-settings-answer", {{"updateCheckLaunchedBefore", true}});
    // Both hooks are emptied before launch; the toggles below are judged by the stored answer, the
    // updater log and the setup state.
    launched.harness.hooks.settings.updaterChecksAutomatically = nullptr;
    launched.harness.hooks.settings.setChecksAutomatically = nullptr;
    QuestionAnswerer answerer("Check Automatically");
    AurenAppDelegate& delegate = launched.launch();
    ASSERT_TRUE(delegate.menus().questionPending());
    // The Settings toggle before any answer turns checks on.
    delegate.performSetup(SetupAction::toggleUpdateChecks);
    EXPECT_EQ(launched.answer(), nlohmann::json(true));
    EXPECT_EQ(launched.log->made, 1);
    EXPECT_EQ(delegate.setupState().checkUpdatesAutomatically, true);
    // The wait runs out in full, yet the answer already stored must keep the question away.
    launched.waitTheDelay();
    EXPECT_TRUE(answerer.seen.empty());
    // Used again: off, the updater still running.
    delegate.performSetup(SetupAction::toggleUpdateChecks);
    EXPECT_EQ(launched.answer(), nlohmann::json(false));
    EXPECT_TRUE(delegate.menus().updates().updaterRuns());
    EXPECT_EQ(delegate.setupState().checkUpdatesAutomatically, false);
}

TEST(AppMenusUpdates, CheckForUpdatesStartsAnUpdaterAndChecksWithoutChangingTheAnswer) {
    // A stored false is an answer like any other, so the launch neither asks nor makes an updater.
    UpdatesHarness launched("menus-check", {{"updateCheckLaunchedBefore", true}, {"updateCheckAutomatically", false}});
    QuestionAnswerer answerer("Check Automatically");
    AurenAppDelegate& delegate = launched.launch();
    EXPECT_FALSE(delegate.menus().questionPending());
    EXPECT_EQ(launched.log->made, 0);
    delegate.mainWindowSide().showMainSection(0);
    WindowMenuBar* bar = delegate.menus().keyboard().menuBar(*delegate.mainWindow()->window());
    ASSERT_NE(bar, nullptr);
    const std::vector<QAction*> items = bar->items("Murmel");
    // Guards the index below: the update command has to be the second item of this menu.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[1]->text(), QStringLiteral("Check for Updates\u2026"));
    EXPECT_TRUE(items[1]->shortcut().isEmpty());
    EXPECT_TRUE(delegate.setupState().updatesAvailable);
    items[1]->trigger();
    // The updater is made only now, on demand, and gets exactly one check.
    EXPECT_EQ(launched.log->made, 1);
    EXPECT_EQ(launched.log->checks, 1);
    EXPECT_FALSE(launched.log->mayAskForPermission);
    // A check by hand must not turn automatic checks on: the earlier refusal stays stored.
    EXPECT_EQ(launched.answer(), nlohmann::json(false));
    EXPECT_TRUE(answerer.seen.empty());
}

}  // namespace AppMenusTests
}  // namespace auren
