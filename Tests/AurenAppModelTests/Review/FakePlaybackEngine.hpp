/*
 * Stands in for the audio engine in the player's tests, with no sound and no clock of its own.
 * Engines from factory() write what they are told into a FakeEngineRecord that the test owns and
 * can read after they are gone. In the other direction the test plays the engine's part through
 * the record: tick(), pausedByItself() and completeSeeks() call the observers and completions the
 * player handed over. The record has to outlive the factory and its engines, which hold only a
 * reference to it.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Review/PlaybackEngine.hpp"
#include "AurenMeeting/Workspace/Review/Playback/PlaybackComposition.hpp"

namespace auren::apptests {

// What the fake engines of one test did and were told, kept beyond each
// engine's life. Times in seconds.
struct FakeEngineRecord {
    // Only ever counts up, while `alive` falls again with each engine destroyed. Together they
    // show whether an engine was replaced and whether the old one was let go.
    int made = 0;
    int alive = 0;
    // The plan given at creation. A later setMicVolume() leaves it alone and shows only in
    // `calls`.
    std::optional<ReviewMicVolume> madeWithPlan;
    PlaybackEngine::Observers observers;
    std::vector<std::string> calls;  // "play", "pause", "seek 1.5", "rate 2", "mix none"/"mix plan"
    std::vector<std::function<void(bool)>> seekCompletions;
    PlaybackEngine::Status status = PlaybackEngine::Status::paused;
    double time = 0;
    double rate = 0;
    double defaultRate = 1;

    // Reports a tick at `seconds` as the engine's periodic timer would.
    void tick(double seconds) {
        // Set before the observer runs, so that currentTicks() asked from inside it agrees with
        // the tick reported.
        time = seconds;
        if (observers.tick) observers.tick(std::llround(seconds * PlaybackComposition::ticksPerSecond));
    }
    // The engine paused on its own (the end of the composition).
    void pausedByItself(double seconds) {
        time = seconds;
        status = PlaybackEngine::Status::paused;
        rate = 0;
        // Called last, when status and rate already tell of the pause. Nothing is added to
        // `calls`, which keeps this apart from a pause the player asked for.
        if (observers.statusChanged) observers.statusChanged();
    }
    // Completes the seeks asked so far, oldest first.
    void completeSeeks() {
        // Taken out before any is called, because a completion may ask for another seek and so add
        // to the list being walked. Such a seek waits for the next completeSeeks().
        auto completions = std::move(seekCompletions);
        seekCompletions.clear();
        for (auto& completion : completions) completion(true);
    }
};

class FakePlaybackEngine final : public PlaybackEngine {
public:
    // Starts paused at zero whatever the engine before it did. The calls, the waiting completions
    // and the default rate in the record carry over.
    FakePlaybackEngine(FakeEngineRecord& record, const SessionAudioComposition::Playback& playback,
                       Observers observers)
        : record_(record) {
        ++record_.made;
        ++record_.alive;
        record_.madeWithPlan = playback.micVolume;
        record_.observers = std::move(observers);
        record_.status = Status::paused;
        record_.time = 0;
        record_.rate = 0;
    }
    ~FakePlaybackEngine() override {
        --record_.alive;
        // Drops the callbacks with the engine, so a later tick() finds none and does nothing.
        record_.observers = {};
    }

    // Takes effect at once and reports no status change. The speed comes from the default rate, so
    // a setDefaultRate() made while paused shows here.
    void play() override {
        record_.calls.push_back("play");
        record_.status = Status::playing;
        record_.rate = record_.defaultRate;
    }
    void pause() override {
        record_.calls.push_back("pause");
        record_.status = Status::paused;
        record_.rate = 0;
    }
    Status status() const override { return record_.status; }
    double rate() const override { return record_.rate; }
    // Changes the speed only: a paused engine stays paused by its status.
    void setRate(double rate) override {
        record_.calls.push_back("rate " + text(rate));
        record_.rate = rate;
    }
    void setDefaultRate(double rate) override { record_.defaultRate = rate; }
    std::int64_t currentTicks() const override {
        return std::llround(record_.time * PlaybackComposition::ticksPerSecond);
    }
    // The time moves at once, but the completion waits until the test calls completeSeeks(), so a
    // test can look at the state in between.
    void seek(std::int64_t ticks, std::function<void(bool finished)> completion) override {
        record_.time = static_cast<double>(ticks) / PlaybackComposition::ticksPerSecond;
        record_.calls.push_back("seek " + text(record_.time));
        record_.seekCompletions.push_back(std::move(completion));
    }
    void setMicVolume(std::optional<ReviewMicVolume> plan) override {
        record_.calls.push_back(plan ? "mix plan" : "mix none");
    }

    static PlaybackEngineFactory factory(FakeEngineRecord& record) {
        return [&record](const SessionAudioComposition::Playback& playback, Observers observers) {
            return std::make_unique<FakePlaybackEngine>(record, playback, std::move(observers));
        };
    }

    static std::string text(double value) {
        // to_string writes six decimals: 1.5 comes as "1.500000" and ends as "1.5", and 2 goes by
        // way of "2." to "2". The point stops the stripping, so the zeros of 100 stay.
        std::string written = std::to_string(value);
        while (!written.empty() && written.back() == '0') written.pop_back();
        if (!written.empty() && written.back() == '.') written.pop_back();
        return written;
    }

private:
    FakeEngineRecord& record_;
};

}  // namespace auren::apptests
