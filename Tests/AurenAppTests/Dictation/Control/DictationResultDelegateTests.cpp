/*
 * Checks what becomes of a dictated text that could not be written: it is kept, offered through
 * Copy Result and dropped after ten minutes. The harness joins a real delegate and controller to
 * fakes; key actions go in through a stored callback, and a scripted recognizer supplies the
 * words. Queued main work and timers move when the test drives them, so the helpers drain the
 * executor before they look. The steps of the test depend on their order, since the times it
 * passes add up.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenApp/Dictation/Control/DictationOverlayLink.hpp"
#include "AurenAppModel/StatusItem/StatusMenu.hpp"
#include "Dictation/Control/DictationSessionFixture.hpp"

namespace auren {
namespace DictationResultDelegateTests {

using namespace std::chrono_literals;
using apptests::FakeTargets;

// The delegate over a real controller whose recognizer hears `words`, the
// fake desktop, the real overlay and clipboard, and a clock the test moves;
// the status menu's rebuilds are counted.
struct ResultDelegate {
    WorkerPool workers{2, "dictation-result-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    // Members are set up in declaration order, so the Qt application exists before the next one
    // builds the overlay. The comma expression is there for that call; the value is always true.
    bool applicationMade = (apptests::testApplication(), true);
    std::shared_ptr<DictationOverlayLink> overlay = DictationOverlayLink::make(main, timer);
    std::filesystem::path home;
    std::string words = "um, hello there";
    std::shared_ptr<apptests::FakeSpeech> speechService = std::make_shared<apptests::FakeSpeech>();
    std::shared_ptr<FakeTargets> desktop = std::make_shared<FakeTargets>();
    std::shared_ptr<DictationController> controller;
    // Empty until the delegate makes its key watch, which stores the callback here; calling it
    // earlier throws std::bad_function_call.
    std::function<void(HotkeyAction)> keyAction;
    int rebuilt = 0;
    std::shared_ptr<AurenAppDelegate> delegate;

    explicit ResultDelegate(const std::string& name) {
        home = apptests::AppDisplay::shared().freshHome(name).at("HOME");
        std::filesystem::create_directories(home / "support");
        AppHooks hooks = AppHooks::absent();
        hooks.applyAppearance = [] {};
        hooks.showSettings = [] {};
        hooks.updateSettings = [] {};
        hooks.openMainWindowAtLaunch = [] {};
        hooks.rebuildMenu = [this] { ++rebuilt; };
        hooks.dictation.overlay = overlay->control();
        hooks.dictation.timer = timer;
        AppParts parts = apptests::quietDictationParts(home, main);
        // `words` is read each time a recognizer is made, not when the controller is, so a test
        // may change it between dictations.
        parts.makeController = apptests::controllersOver(main, &controller, [this] {
            return apptests::scriptedDictation([] { return std::make_shared<apptests::SilentMicrophone>(); },
                                               [this] { return words; });
        });
        parts.dictation = apptests::fakedDictationParts(
            {.speech = speechService, .desktop = desktop, .lang = "en_CA.UTF-8", .keyAction = &keyAction});
        delegate = AurenAppDelegate::make(std::move(parts), hooks);
        delegate->applicationDidFinishLaunching();
        main->runUntilIdle();
    }
    // The hooks and factories capture `this`, so the delegate is released while the members they
    // touch still exist. The executor is drained after each release to run what that queued, and
    // the workers stop last.
    ~ResultDelegate() {
        if (controller) controller->cancel();
        main->runUntilIdle();
        delegate.reset();
        main->runUntilIdle();
        controller.reset();
        main->runUntilIdle();
        workers.shutdown();
    }

    bool runUntil(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            return condition();
        });
    }
    bool phaseIs(DictationPhase phase) const { return controller && controller->status().phase == phase; }
    // One dictation from the key press to its result, its spoken-code pass
    // included.
    bool dictate() {
        keyAction(HotkeyAction::began);
        // The release waits for listening; a key let go sooner would end the dictation during its
        // startup.
        if (!runUntil([&] { return phaseIs(DictationPhase::listening); })) return false;
        keyAction(HotkeyAction::ended);
        return runUntil([&] { return phaseIs(DictationPhase::result) && !delegate->isBusy(); });
    }
    std::string kept() const { return delegate->dictationSession().session().retention.kept().text; }
    // The status menu as the delegate's kept result makes it.
    bool copyResultOffered() const {
        const std::vector<StatusMenuItem> items = StatusMenu::items(StatusMenuRequest{.hasResult = !kept().empty()});
        for (const StatusMenuItem& item : items) {
            if (item.title == StatusMenu::copyResultTitle) return true;
        }
        return false;
    }
    void pass(std::chrono::seconds time) {
        timer->advance(time);
        main->runUntilIdle();
    }
};

TEST(DictationResultDelegate, AResultNotWrittenIsOfferedThroughCopyResultForTenMinutes) {
    ResultDelegate app("result-delegate");
    // When dictation is already on, the left side is true and nothing more runs; otherwise
    // enable() is called and the wait lasts until it is on with no switch-on pending.
    ASSERT_TRUE(app.delegate->dictationState().enabled || (app.delegate->enable(), app.runUntil([&] {
                    return app.delegate->enabled && !app.delegate->dictationState().enabling;
                })));
    ASSERT_TRUE(app.dictate());

    // The focused window cannot be typed into: the whole text goes to Copy
    // Result, with the overlay's attention mark.
    EXPECT_EQ(app.delegate->message, "Couldn't write into this field. Use Copy Result.");
    // The kept text is the tidied one: "um, hello there" loses its filler and gains a capital.
    EXPECT_EQ(app.kept(), "Hello there");
    DictationOverlay& overlay = app.overlay->overlay();
    EXPECT_TRUE(overlay.isShown());
    EXPECT_EQ(overlay.titleLabel()->text().toStdString(), app.delegate->message);
    EXPECT_FALSE(overlay.attentionIcon()->isHidden());
    EXPECT_TRUE(app.copyResultOffered());

    app.delegate->resultKeeper->copyResult();
    EXPECT_EQ(app.delegate->message, "Copied \u2014 paste where you choose");
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString(), "Hello there");

    app.pass(8s);
    EXPECT_FALSE(overlay.isShown());
    // Taken after the overlay has hidden, so the rise checked below counts only rebuilds from the
    // remaining time.
    const int rebuilt = app.rebuilt;
    // 8 s + 592 s = 600 s on a clock that stood still until the first pass: the ten minutes are
    // up.
    app.pass(592s);
    EXPECT_TRUE(app.kept().empty());
    EXPECT_FALSE(app.copyResultOffered());
    EXPECT_GT(app.rebuilt, rebuilt);
    EXPECT_TRUE(app.phaseIs(DictationPhase::idle));
    EXPECT_EQ(app.delegate->message, "Ready \u2014 hold Right Alt");
}

}  // namespace DictationResultDelegateTests
}  // namespace auren
