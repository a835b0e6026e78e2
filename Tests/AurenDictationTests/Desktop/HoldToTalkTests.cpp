#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDictation/Desktop/HoldToTalk.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace HoldToTalkTests {

// A microphone that gives no frames until it is stopped.
class SilentCapture final : public DictationCapture {
public:
    void start() override {}
    void stop() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    std::optional<CapturedAudio> nextFrame(std::stop_token token) override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, token, [&] { return stopped_; });
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool stopped_ = false;
};

// A recognizer whose final segments the test sets for each dictation.
class ScriptedSpeech final : public DictationSpeech {
public:
    explicit ScriptedSpeech(std::vector<TranscriptSegment> segments) : segments_(std::move(segments)) {}
    void append(const PCMFrame&) override {}
    std::vector<TranscriptSegment> finish() override { return segments_; }
    void cancel() noexcept override {}

private:
    std::vector<TranscriptSegment> segments_;
};

TranscriptSegment segment(std::string text) {
    TranscriptSegment made;
    made.start = 0;
    made.end = 1;
    made.text = std::move(text);
    return made;
}

// Hold-to-talk on a manual executor with a fake desktop whose key the test
// presses from a thread of its own.
struct DesktopRig {
    WorkerPool pool{2, "hold-to-talk-test"};
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>(pool);
    std::mutex mutex;
    std::function<void(HotkeyAction)> onAction;
    std::shared_ptr<int> watching;
    std::vector<std::string> typed;
    bool typeAccepts = true;
    std::vector<std::vector<TranscriptSegment>> results;  // one for each dictation, in turn
    std::vector<DictationStatus> statuses;
    std::shared_ptr<HoldToTalk> holdToTalk;

    DesktopRig() {
        DictationDependencies dependencies;
        dependencies.permission = [] { return std::string("authorized"); };
        dependencies.makeCapture = [] { return std::make_shared<SilentCapture>(); };
        dependencies.makeSpeech = [this](const DictationSpeechRequest&) -> std::shared_ptr<DictationSpeech> {
            std::lock_guard lock(mutex);
            auto speech = std::make_shared<ScriptedSpeech>(results.front());
            results.erase(results.begin());
            return speech;
        };
        dependencies.keepDisplayAwake = [](const std::string&) { return nullptr; };
        DictationControllerSetup setup;
        setup.executor = executor;
        setup.locale = "en-US";
        setup.onUpdate = [this](const DictationStatus& status) { statuses.push_back(status); };
        setup.dependencies = std::move(dependencies);
        setup.timer = std::make_shared<ManualTimer>();
        DictationDesktop desktop;
        desktop.watchHotkey = [this](std::function<void(HotkeyAction)> callback) -> std::shared_ptr<void> {
            std::lock_guard lock(mutex);
            onAction = std::move(callback);
            watching = std::make_shared<int>(0);
            return watching;
        };
        desktop.type = [this](const std::string& text) {
            typed.push_back(text);
            return typeAccepts;
        };
        holdToTalk = HoldToTalk::make(std::move(setup), std::move(desktop));
    }
    ~DesktopRig() {
        holdToTalk.reset();
        // The pool's last jobs end first, so that what they hand back to the
        // executor (a speech session made for a dictation already given up)
        // is still run and released.
        pool.shutdown();
        executor->runUntilIdle();
    }

    // The key as the desktop reports it: from another thread.
    void press(HotkeyAction action) {
        std::function<void(HotkeyAction)> callback;
        {
            std::lock_guard lock(mutex);
            callback = onAction;
        }
        std::jthread([&] { callback(action); }).join();
    }
    void pumpUntilPhase(DictationPhase phase) {
        ASSERT_TRUE(testsupport::waitUntil([&] {
            executor->runUntilIdle();
            return holdToTalk->controller()->status().phase == phase;
        })) << "still " << static_cast<int>(holdToTalk->controller()->status().phase) << " "
            << holdToTalk->controller()->status().message.value_or("");
    }
};

TEST(HoldToTalk, TheKeyDrivesTheDictationAndEachResultWithTextIsTypedOnce) {
    DesktopRig rig;
    rig.results = {{segment("hello world")}, {}, {segment("declined")}, {segment("not this one")}};

    rig.press(HotkeyAction::began);
    rig.pumpUntilPhase(DictationPhase::listening);
    EXPECT_TRUE(rig.typed.empty());
    rig.press(HotkeyAction::ended);
    rig.pumpUntilPhase(DictationPhase::result);
    const std::string text = rig.holdToTalk->controller()->status().text;
    EXPECT_NE(text.find("hello world"), std::string::npos) << text;
    EXPECT_EQ(rig.typed, (std::vector{text}));
    // The caller's own status callback saw every status.
    EXPECT_EQ(rig.statuses.back(), rig.holdToTalk->controller()->status());

    // An empty result types nothing.
    rig.press(HotkeyAction::cancelled);
    rig.pumpUntilPhase(DictationPhase::idle);
    rig.press(HotkeyAction::began);
    rig.pumpUntilPhase(DictationPhase::listening);
    rig.press(HotkeyAction::ended);
    rig.pumpUntilPhase(DictationPhase::result);
    EXPECT_EQ(rig.typed.size(), 1u);

    // An application that refuses the text is told, once.
    rig.press(HotkeyAction::cancelled);
    rig.pumpUntilPhase(DictationPhase::idle);
    rig.typeAccepts = false;
    LogCapture log;
    rig.press(HotkeyAction::began);
    rig.pumpUntilPhase(DictationPhase::listening);
    rig.press(HotkeyAction::ended);
    rig.pumpUntilPhase(DictationPhase::result);
    EXPECT_EQ(rig.typed.size(), 2u);
    EXPECT_EQ(log.messages("dictation"), (std::vector<std::string>{"The focused application did not take the dictated text."}));

    // A dictation thrown away before its release types nothing.
    rig.press(HotkeyAction::cancelled);
    rig.pumpUntilPhase(DictationPhase::idle);
    rig.press(HotkeyAction::began);
    rig.pumpUntilPhase(DictationPhase::listening);
    rig.press(HotkeyAction::cancelled);
    rig.pumpUntilPhase(DictationPhase::idle);
    EXPECT_EQ(rig.typed.size(), 2u);
}

TEST(HoldToTalk, GoingAwayStopsWatchingTheKeyAndLateActionsDoNothing) {
    auto rig = std::make_unique<DesktopRig>();
    rig->results = {{segment("hello")}};
    const std::weak_ptr<int> watching = rig->watching;
    std::function<void(HotkeyAction)> callback = rig->onAction;
    rig->watching.reset();
    EXPECT_FALSE(watching.expired());
    rig->holdToTalk.reset();
    EXPECT_TRUE(watching.expired());
    // An action already on its way finds nothing to drive.
    callback(HotkeyAction::began);
    rig->executor->runUntilIdle();
    EXPECT_TRUE(rig->statuses.empty());
}

}  // namespace HoldToTalkTests
}  // namespace auren
