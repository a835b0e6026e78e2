/*
 * Runs the real LocalSpeechEngine over a platform that a test scripts. fakePlatform wraps a shared
 * FakePlatformState in the callbacks of a SpeechPlatform, FakeEngine gives them to an engine, and
 * makeAnalyzer records each FakeAnalyzer in the state, where lastAnalyzer finds it. Results go
 * from the script through a SpeechResultQueue to nextResult; live input goes from the source given
 * to start, through a thread, into inputs(). Hooks run before the state's mutex is taken, so they
 * may block or read the state.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Engine/SpeechAnalyzer.hpp"
#include "AurenSpeech/Engine/SpeechPlatform.hpp"
#include "AurenSpeech/Engine/SpeechResultQueue.hpp"
#include "AurenAudio/Files/AudioFileDecoder.hpp"

namespace auren::testsupport {

// An analyzer whose results the test scripts. While started, it pulls the
// live input on its own thread (unless `holdInput` is set) and records what
// it gets; a test pushes results and ends them when it likes.
class FakeAnalyzer final : public SpeechAnalyzer {
public:
    // The input thread uses the members, so it must end before they go. Stopping comes first: it
    // wakes a held thread and tells the input source to give up, without which the join could wait
    // forever.
    ~FakeAnalyzer() override {
        cancelAndFinishNow();
        if (thread_.joinable()) thread_.join();
    }

    // Scripting.
    std::function<void(const std::vector<std::string>&)> onSetContext;
    // Runs on the caller's thread before the input thread exists, so a throw from here leaves
    // nothing started.
    std::function<void()> onStart;
    // Runs inside analyzeSequence on the caller's thread; what it throws reaches the engine as an
    // analyzer error.
    std::function<void(AudioFileDecoder&, std::stop_token)> onAnalyze;
    SpeechResultQueue results;
    std::optional<std::string> engineName;

    std::optional<std::string> engine() const override { return engineName; }

    // The hold is looked at between inputs. A thread already waiting in the source still records
    // the input it gets after the hold is set.
    void holdInput(bool hold) {
        {
            std::lock_guard lock(mutex_);
            hold_ = hold;
        }
        changed_.notify_all();
    }

    // What happened.
    std::vector<std::vector<std::string>> contexts() const {
        // Returns a copy made under the lock, so a test can look at it while the analyzer goes on
        // working.
        std::lock_guard lock(mutex_);
        return contexts_;
    }
    std::vector<AnalyzerInput> inputs() const {
        std::lock_guard lock(mutex_);
        return inputs_;
    }
    bool inputEnded() const {
        std::lock_guard lock(mutex_);
        return inputEnded_;
    }
    int cancellations() const { return cancellations_; }
    int finalizations() const { return finalizations_; }
    // True from start until finalization takes the thread away. An input thread that has run out
    // still counts as started, and so does a cancelled analyzer.
    bool started() const {
        std::lock_guard lock(mutex_);
        return thread_.joinable();
    }

    // Waits until the input thread has taken `count` inputs or the input ended.
    void waitForInputs(std::size_t count) const {
        std::unique_lock lock(mutex_);
        // The end of input also wakes the waiter, since a source with fewer than `count` inputs
        // would otherwise block it forever. Check the size of inputs() afterwards.
        changed_.wait(lock, [&] { return inputs_.size() >= count || inputEnded_; });
    }

    void setContext(const std::vector<std::string>& strings) override {
        {
            std::lock_guard lock(mutex_);
            contexts_.push_back(strings);
        }
        // Called after the strings are recorded and the lock is released, so the hook can call
        // contexts() without deadlock.
        if (onSetContext) onSetContext(strings);
    }

    void start(AnalyzerInputSource input) override {
        if (onStart) onStart();
        // Held while thread_ is assigned because started() reads it; the new thread waits for the
        // same mutex until start returns. Starting again before finalization would assign over a
        // joinable thread, which terminates the process.
        std::lock_guard lock(mutex_);
        thread_ = std::thread([this, input = std::move(input), token = stop_.get_token()] {
            while (true) {
                {
                    std::unique_lock lock(mutex_);
                    // Returns when the hold is lifted or a stop is requested. After a stop the
                    // loop still asks the source, with a stopped token, and leaves it to the
                    // source to report the end.
                    changed_.wait(lock, token, [&] { return !hold_; });
                }
                // Called without the lock because the source may block, and tests must be able to
                // read the records meanwhile.
                auto next = input(token);
                std::lock_guard lock(mutex_);
                if (!next) {
                    inputEnded_ = true;
                    changed_.notify_all();
                    return;
                }
                inputs_.push_back(std::move(*next));
                changed_.notify_all();
            }
        });
    }

    void analyzeSequence(AudioFileDecoder& file, std::stop_token token) override {
        if (onAnalyze) onAnalyze(file, token);
    }

    void finalizeAndFinishThroughEndOfInput() override {
        ++finalizations_;
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            // The thread is moved out under the lock but joined outside it: it needs this mutex to
            // record its last inputs, so joining with the lock held would deadlock.
            thread = std::move(thread_);
        }
        // Waits until the source has ended, so a held analyzer blocks here until the hold is
        // lifted or it is cancelled. Results end only afterwards, and those already queued stay
        // readable.
        if (thread.joinable()) thread.join();
        results.finish();
    }

    // Does not wait for the input thread, and may be called repeatedly: each call counts, so tests
    // look for at least one cancellation rather than exactly one.
    void cancelAndFinishNow() noexcept override {
        ++cancellations_;
        stop_.request_stop();
        results.cancel();
    }

    std::optional<SpeechResult> nextResult(std::stop_token token) override { return results.next(token); }

private:
    mutable std::mutex mutex_;
    // The _any kind is needed for waits that take a stop token; mutable lets the const
    // waitForInputs use it.
    mutable std::condition_variable_any changed_;
    bool hold_ = false;
    bool inputEnded_ = false;
    std::vector<std::vector<std::string>> contexts_;
    std::vector<AnalyzerInput> inputs_;
    std::atomic<int> cancellations_{0};
    std::atomic<int> finalizations_{0};
    // A stop cannot be taken back: input started after a cancellation gets a token that is already
    // stopped.
    std::stop_source stop_;
    std::thread thread_;
};

// A recognizer platform the test scripts: locale lists, availability, the
// asset inventory and the analyzers it makes. Shared with every function of
// the platform, which may outlive the engine call that used it.
struct FakePlatformState {
    // Guards the lists, flags and analyzers when platform callbacks read them from other threads.
    // The hooks are called without it.
    std::mutex mutex;
    std::vector<std::string> speechLocales{"en-US", "fr-FR"};
    std::vector<std::string> dictationLocales{"en-US", "fr-FR"};
    std::vector<std::string> installed{"en-US"};
    bool speechAvailable = true;
    // Called before a list or status answers (to stall it, say).
    std::function<void(std::stop_token)> beforeList;
    std::function<void(std::stop_token)> beforeStatus;
    std::optional<AssetInstallation> installation;  // what an installation request gives
    std::atomic<int> statusRequests{0};
    // Shared ownership keeps an analyzer readable for the test after the engine has let go of it.
    std::vector<std::shared_ptr<FakeAnalyzer>> analyzers;
    std::function<void(FakeAnalyzer&)> prepareAnalyzer;

    // Null until an analyzer has been made, which is how a test sees that the engine failed
    // earlier.
    std::shared_ptr<FakeAnalyzer> lastAnalyzer() {
        std::lock_guard lock(mutex);
        return analyzers.empty() ? nullptr : analyzers.back();
    }
};

inline SpeechPlatform fakePlatform(const std::shared_ptr<FakePlatformState>& state) {
    SpeechPlatform platform;
    platform.supportedLocales = [state](SpeechBackend backend, std::stop_token token) {
        // Outside the lock, so a stalled list does not block the other callbacks as well.
        if (state->beforeList) state->beforeList(token);
        std::lock_guard lock(state->mutex);
        return backend == SpeechBackend::speech ? state->speechLocales : state->dictationLocales;
    };
    // The backend is ignored: speech and dictation share one installed list.
    platform.installedLocales = [state](SpeechBackend, std::stop_token token) {
        if (state->beforeList) state->beforeList(token);
        std::lock_guard lock(state->mutex);
        return state->installed;
    };
    platform.isSpeechAvailable = [state] {
        std::lock_guard lock(state->mutex);
        return state->speechAvailable;
    };
    platform.supportedLocale = [state](SpeechBackend backend, const std::string& locale,
                                       std::stop_token) -> std::optional<std::string> {
        std::lock_guard lock(state->mutex);
        const auto& list = backend == SpeechBackend::speech ? state->speechLocales : state->dictationLocales;
        // The first entry of the same language wins, in list order, and is returned in the list's
        // own spelling. No hook runs here, so beforeList cannot stall this lookup.
        for (const auto& supported : list)
            if (DictationLanguage::sameLanguage(supported, locale)) return supported;
        return std::nullopt;
    };
    platform.assetStatus = [state](const Module& module, std::stop_token token) {
        // Counted before the hook, so a request that stalls or throws is counted too.
        ++state->statusRequests;
        if (state->beforeStatus) state->beforeStatus(token);
        std::lock_guard lock(state->mutex);
        // Compares exact text, unlike supportedLocale: with en-US installed, a module for en_US
        // would be reported as merely supported.
        for (const auto& locale : state->installed)
            if (locale == module.locale) return AssetInventoryStatus::installed;
        return AssetInventoryStatus::supported;
    };
    platform.assetInstallationRequest = [state](const Module&, std::stop_token) {
        std::lock_guard lock(state->mutex);
        return state->installation;
    };
    platform.makeAnalyzer = [state](const Module&) -> std::shared_ptr<SpeechAnalyzer> {
        auto analyzer = std::make_shared<FakeAnalyzer>();
        // The analyzer is scripted before it is recorded. Within this hook lastAnalyzer still
        // gives the previous one, and a throw leaves no record.
        if (state->prepareAnalyzer) state->prepareAnalyzer(*analyzer);
        std::lock_guard lock(state->mutex);
        state->analyzers.push_back(analyzer);
        return analyzer;
    };
    platform.makeInputConverter = [](const Module&) { return std::make_unique<AnalyzerInputConverter>(16000); };
    return platform;
}

// An engine over a fake platform, every platform call limited to `limit`.
struct FakeEngine {
    std::shared_ptr<FakePlatformState> state = std::make_shared<FakePlatformState>();
    std::shared_ptr<RecognizerLocaleCache> cache = std::make_shared<RecognizerLocaleCache>();
    SystemEnv env;  // the engine's; its wall clock dates the transcripts
    // Must stay the last member: members are built in declaration order, and the engine is built
    // from state, cache and env.
    LocalSpeechEngine engine;

    explicit FakeEngine(std::chrono::nanoseconds limit = std::chrono::seconds(5), SystemEnv given = {})
        : env(std::move(given)), engine(fakePlatform(state), cache, SpeechEngineLimits{limit, limit, limit}, env) {}
};

// Blocks until `token` is stopped: a platform call that never answers.
inline void stallUntilStopped(std::stop_token token) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // Nothing notifies and the predicate stays false, so only a stop ends the wait. A token
    // without a stop source would block forever.
    never.wait(lock, token, [] { return false; });
}

}  // namespace auren::testsupport
