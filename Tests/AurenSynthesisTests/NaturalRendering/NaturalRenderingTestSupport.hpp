#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenPocket/Synthesis/NaturalSpeechBackend.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechEvent.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechStats.hpp"
#include "AurenSynthesis/NaturalRendering/SpeechChunkChecker.hpp"
#include "AurenSynthesis/NaturalVoices/ParagraphFallback.hpp"

// Scripted collaborators of the natural-voice renderer: each answers from a
// queue the test fills, records what it was asked, and can hold a call until
// the test lets it go or the call's stop token is stopped.

namespace auren::NaturalSpeechEvents {

inline void PrintTo(const Checked& event, std::ostream* out) {
    *out << "checked(paragraph " << event.paragraph << ", take " << event.take << ", passed "
         << event.verdict.passed << ", rate " << event.verdict.wordErrorRate << ", words "
         << event.verdict.expectedWords << "/" << event.verdict.heardWords << ", " << event.seconds << " s)";
}
inline void PrintTo(const CheckUnavailable& event, std::ostream* out) {
    *out << "checkUnavailable(" << event.language << ")";
}
inline void PrintTo(const CheckFailed& event, std::ostream* out) {
    *out << "checkFailed(paragraph " << event.paragraph << ", " << event.reason << ")";
}
inline void PrintTo(const FellBack& event, std::ostream* out) {
    *out << "fellBack(paragraph " << event.paragraph << ", " << event.voice << ", " << event.reason << ")";
}
inline void PrintTo(const KeptNatural& event, std::ostream* out) {
    *out << "keptNatural(paragraph " << event.paragraph << ", " << event.voice << ", " << event.naturalErrorRate
         << ", " << (event.fallbackErrorRate ? std::to_string(*event.fallbackErrorRate) : "none") << ")";
}

}  // namespace auren::NaturalSpeechEvents

namespace auren {

inline void PrintTo(const NaturalSpeechStats& stats, std::ostream* out) {
    *out << "{paragraphs " << stats.paragraphs << ", audio " << stats.audioSeconds << ", synthesis "
         << stats.synthesisSeconds << ", check " << stats.checkSeconds << ", rerenders " << stats.rerenders
         << ", fallbacks " << stats.fallbacks << ", kept " << stats.keptNatural << "}";
}

namespace NaturalRenderingTestSupport {

// How a scripted call ends.
enum class Ending {
    answer,        // at once, with the step's answer
    waitForStop,   // once its stop token is stopped, with CancellationError
    waitForRelease // once the test calls release(), with the step's answer
};

// What a scripted call was asked and how it goes on.
class CallGate {
public:
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // Holds the calling worker as `ending` asks.
    void hold(Ending ending, const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        if (ending == Ending::waitForStop) {
            changed_.wait(lock, stop, [] { return false; });
            throw CancellationError();
        }
        if (ending == Ending::waitForRelease) changed_.wait(lock, [this] { return released_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool released_ = false;
};

// A take: the samples, or a failure with a sentence.
struct TakeStep {
    std::vector<float> samples;
    std::optional<std::string> error;
    Ending ending = Ending::answer;
};

// Audio the tests tell apart by its value.
inline std::vector<float> tone(float value, std::size_t count = 2400) { return std::vector<float>(count, value); }

inline TakeStep take(std::vector<float> samples, Ending ending = Ending::answer) {
    return TakeStep{std::move(samples), std::nullopt, ending};
}
inline TakeStep silentTake() { return take({}); }
inline TakeStep failingTake(std::string sentence) { return TakeStep{{}, std::move(sentence), Ending::answer}; }

class ScriptedBackend final : public NaturalSpeechBackend {
public:
    struct Call {
        std::string text;
        std::string voice;
        std::uint64_t seed = 0;
    };

    void add(TakeStep step) {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
    }

    // Unscripted calls answer with 2400 samples of 0.1.
    std::vector<float> synthesize(const std::string& text, const NaturalVoice& voice, std::uint64_t seed,
                                  std::stop_token stop) override {
        TakeStep step = take(tone(0.1F));
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(Call{text, voice.id(), seed});
            if (!steps_.empty()) {
                step = std::move(steps_.front());
                steps_.pop_front();
            }
        }
        gate.hold(step.ending, stop);
        if (step.error) throw AurenError::unavailable(*step.error);
        return step.samples;
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t callCount() const { return calls().size(); }
    std::vector<std::uint64_t> seeds() const {
        std::vector<std::uint64_t> seeds;
        for (const Call& call : calls()) seeds.push_back(call.seed);
        return seeds;
    }

    CallGate gate;

private:
    mutable std::mutex mutex_;
    std::deque<TakeStep> steps_;
    std::vector<Call> calls_;
};

// A hearing: a transcript, the answer that the language cannot be checked,
// or a failure with a sentence.
struct HearingStep {
    std::optional<std::string> transcript;
    std::optional<std::string> error;
    Ending ending = Ending::answer;
};

inline HearingStep heard(std::string text) { return HearingStep{std::move(text), std::nullopt, Ending::answer}; }
inline HearingStep cannotCheck() { return HearingStep{std::nullopt, std::nullopt, Ending::answer}; }
inline HearingStep checkError(std::string sentence) {
    return HearingStep{std::nullopt, std::move(sentence), Ending::answer};
}

class ScriptedChecker final : public SpeechChunkChecker {
public:
    struct Call {
        float firstSample = 0;
        std::size_t count = 0;
        double sampleRate = 0;
        std::string language;
    };

    void add(HearingStep step) {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
    }

    // An unscripted call fails.
    std::optional<std::string> transcript(std::span<const float> samples, double sampleRate,
                                          std::string_view language, std::stop_token stop) override {
        HearingStep step = checkError("Nothing was scripted for this hearing.");
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(Call{samples.empty() ? 0.0F : samples[0], samples.size(), sampleRate,
                                  std::string(language)});
            if (!steps_.empty()) {
                step = std::move(steps_.front());
                steps_.pop_front();
            }
        }
        gate.hold(step.ending, stop);
        if (step.error) throw AurenError::unavailable(*step.error);
        return step.transcript;
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t callCount() const { return calls().size(); }

    CallGate gate;

private:
    mutable std::mutex mutex_;
    std::deque<HearingStep> steps_;
    std::vector<Call> calls_;
};

// Reads every paragraph as "Kal" with 2400 samples of 0.9, unless told
// other samples; proposes "flite:kal".
class ScriptedFallback final : public ParagraphFallback {
public:
    struct Call {
        std::string text;
        std::optional<std::string> voice;
        std::string language;
        double sampleRate = 0;
    };

    std::optional<std::string> defaultVoice(std::string_view language) const override {
        return language == "fr" ? std::optional<std::string>("espeak-ng:fr") : std::optional<std::string>("flite:kal");
    }

    Read samples(const std::string& text, const std::optional<std::string>& voice, std::string_view language,
                 double sampleRate, std::stop_token) const override {
        std::lock_guard lock(mutex_);
        calls_.push_back(Call{text, voice, std::string(language), sampleRate});
        if (error) throw AurenError::unavailable(*error);
        return Read{reading, "Kal"};
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::vector<float> reading = tone(0.9F);
    // Set: every reading fails with this sentence.
    std::optional<std::string> error;

private:
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

// The executor a render runs on, pumped by the test's thread, with the
// worker pool its blocking calls go to (declared first: it goes last).
struct MainThread {
    WorkerPool pool{8, "render-test"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(pool);

    template <class T>
    LaunchedTask<T> start(Task<T> task) {
        return launch(main, std::move(task));
    }

    // Waits for as long as the render makes progress: a real model's decode
    // takes longer on a busy machine, not forever.
    template <class Done>
    bool pumpUntil(Done done) {
        return testsupport::pumpWhileWorking(*main, done);
    }

    // Runs the task to its end; its error passes on.
    template <class T>
    T run(Task<T> task) {
        const LaunchedTask<T> running = start(std::move(task));
        EXPECT_TRUE(pumpUntil([&] { return running.isFinished(); }));
        return running.get();
    }

    // The error a task ends with; none when it succeeds.
    template <class T>
    std::exception_ptr failure(Task<T> task) {
        try {
            static_cast<void>(run(std::move(task)));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

// The sentence of an error, or "success".
inline std::string sentenceOf(const std::exception_ptr& error) {
    if (!error) return "success";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    }
}

}  // namespace NaturalRenderingTestSupport
}  // namespace auren
