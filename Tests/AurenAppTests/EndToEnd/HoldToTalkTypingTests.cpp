#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenDesktop/HoldToTalk/GlobalHotkeyMonitor.hpp"
#include "DictationControl/DictationSessionFixture.hpp"
#include "Support/ChildProcess.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace HoldToTalkTypingTests {

// The real hold-to-talk monitor as the switch runs it.
class WatchedKey final : public HotkeyWatch {
public:
    explicit WatchedKey(GlobalHotkeyMonitor::Request request) : monitor_(std::move(request)) {}
    void start() override { monitor_.start(); }
    void stop() noexcept override { monitor_.stop(); }
    void setSessionActive(bool active) override { monitor_.setSessionActive(active); }

private:
    GlobalHotkeyMonitor monitor_;
};

// The app's delegate as Murmel makes it, with its own streamed writer and
// model fix (the settings' defaults: spoken code on, the fix off), the real
// hold-to-talk monitor for Control–Alt–Space and the display's own targets
// under the fixture's window manager; only the speech is scripted: the
// recognizer hears "hello world". A line edit of this program has the focus.
struct TypingApp {
    bool applicationMade = (apptests::testApplication(), true);
    WorkerPool workers{2, "hold-to-talk-typing"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::filesystem::path home = apptests::AppDisplay::shared().freshHome("hold-to-talk-typing").at("HOME");
    std::shared_ptr<apptests::FakeSpeech> speechService = std::make_shared<apptests::FakeSpeech>();
    std::shared_ptr<DictationController> controller;
    std::vector<DictationStatus> statuses;
    QLineEdit edit;
    std::shared_ptr<AurenAppDelegate> delegate;

    TypingApp() {
        std::filesystem::create_directories(home / "support");
        std::filesystem::create_directories(home / "config");
        UserDefaults(home / "config", testsupport::testEnv()).set("shortcut", std::string("controlOptionSpace"));
        ::setenv("DISPLAY", apptests::AppDisplay::shared().display.c_str(), 1);
        AppHooks hooks = AppHooks::absent();
        hooks.applyAppearance = [] {};
        hooks.showSettings = [] {};
        hooks.updateSettings = [] {};
        hooks.openMainWindowAtLaunch = [] {};
        hooks.observeAppActivation = [](std::function<void(int)>) { return ObserverToken(std::make_shared<int>(0)); };
        AppParts parts = apptests::quietDictationParts(home, main);
        parts.makeController = [this](ControllerRequest request) {
            DictationDependencies dependencies;
            dependencies.permission = [] { return std::string("authorized"); };
            dependencies.makeCapture = [] { return std::make_shared<apptests::SilentMicrophone>(); };
            dependencies.makeSpeech = [](const DictationSpeechRequest&) {
                return std::make_shared<apptests::ScriptedSpeech>("hello world");
            };
            controller = DictationController::make(DictationControllerSetup{
                .executor = main,
                .locale = request.locale,
                .startupTimeout = request.startupTimeout,
                .onUpdate =
                    [this, forward = request.onUpdate](const DictationStatus& status) {
                        statuses.push_back(status);
                        forward(status);
                    },
                .dependencies = std::move(dependencies),
            });
            return controller;
        };
        parts.dictation = DictationParts{
            .speech = speechService->service(speechService),
            .microphonePermission = [] { return std::string("authorized"); },
            .accessibilityTrusted = [] { return true; },
            .requestMicrophone = [] { return true; },
            .makeHotkeyWatch = [this](HotkeyChoice shortcut, std::function<void(HotkeyAction)> onAction)
                -> std::unique_ptr<HotkeyWatch> {
                return std::make_unique<WatchedKey>(GlobalHotkeyMonitor::Request{
                    .shortcut = shortcut,
                    .onAction = std::move(onAction),
                    .executor = main,
                    .env = testsupport::testEnv(),
                    .display = apptests::AppDisplay::shared().display});
            },
            .frontmostProcess = [] { return std::optional<int>(::getpid()); },
            .environment = Environment{{"LANG", "en_US.UTF-8"}},
            .targets = DictationTargets::live(testsupport::testEnv(), [] { return HotkeyChoice::controlOptionSpace; }),
            .programReplaced = [] { return false; },
        };
        delegate = AurenAppDelegate::make(std::move(parts), hooks);
        delegate->applicationDidFinishLaunching();
        main->runUntilIdle();
    }
    ~TypingApp() {
        if (controller) controller->cancel();
        main->runUntilIdle();
        if (delegate) delegate->applicationWillTerminate();
        delegate.reset();
        main->runUntilIdle();
        controller.reset();
        main->runUntilIdle();
        workers.shutdown();
        main->runUntilIdle();
    }

    // Runs the delegate's executor and Qt's events until `condition` holds.
    bool runUntil(const std::function<bool()>& condition) {
        return QTest::qWaitFor(
            [&] {
                main->runUntilIdle();
                return condition();
            },
            60000);
    }
    bool focusEdit() {
        edit.setWindowTitle("HoldToTalkTyping");
        edit.resize(400, 40);
        edit.show();
        return runUntil([&] {
            if (!edit.isActiveWindow()) edit.activateWindow();
            edit.setFocus();
            return edit.isActiveWindow() && edit.hasFocus();
        });
    }
    int count(DictationPhase phase) const {
        int found = 0;
        for (const DictationStatus& status : statuses) found += status.phase == phase ? 1 : 0;
        return found;
    }
};

int xtestKeys(std::vector<std::string> steps) {
    steps.insert(steps.begin(), apptests::AppDisplay::shared().display);
    return testsupport::ChildProcess::run(std::string(AUREN_TEST_HELPERS_DIR) + "/xtest_keys", steps);
}

TEST(HoldToTalkTyping, ControlAltSpaceHeldAndReleasedTypesWhatWasHeardIntoTheFocusedLineEditOnce) {
    TypingApp app;
    ASSERT_EQ(app.delegate->shortcut, HotkeyChoice::controlOptionSpace);
    app.delegate->enable();
    ASSERT_TRUE(app.runUntil([&] { return app.delegate->enabled && !app.delegate->dictationState().enabling; }))
        << app.delegate->message;
    ASSERT_TRUE(app.focusEdit());

    ASSERT_EQ(xtestKeys({"+Control_L", "+Alt_L", "+space"}), 0);
    const bool listening = app.runUntil([&] { return app.count(DictationPhase::listening) > 0; });
    ASSERT_EQ(xtestKeys({"-space", "-Alt_L", "-Control_L"}), 0);
    ASSERT_TRUE(listening) << app.delegate->message;
    ASSERT_TRUE(app.runUntil([&] { return app.count(DictationPhase::result) == 1 && !app.delegate->isBusy(); }))
        << app.delegate->message;
    EXPECT_TRUE(app.runUntil([&] { return app.edit.text().toStdString() == "hello world"; }))
        << app.edit.text().toStdString();

    EXPECT_EQ(app.count(DictationPhase::preparing), 1);
    EXPECT_EQ(app.delegate->message, "Typed into AurenAppTests \u2014 hold Control\u2013Alt\u2013Space for another "
                                     "dictation");
    // Once: the key's own events typed nothing, and nothing came twice.
    EXPECT_EQ(app.edit.text().toStdString(), "hello world");
}

}  // namespace HoldToTalkTypingTests
}  // namespace auren
