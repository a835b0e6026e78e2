#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenAppModel/Review/PlaybackEngine.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Session/LatestLoad.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewMicVolume.hpp"
#include "AurenMeeting/Workspace/Review/Playback/SessionAudioComposition.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// What the review's player works with.
struct ReviewPlayerServices {
    // The main executor, with the worker pool the composition is built on.
    std::shared_ptr<Executor> main;
    // Makes the engine of each loaded composition.
    PlaybackEngineFactory makeEngine;
    // Builds a session's playback off the main thread; empty:
    // SessionAudioComposition::makePlayback in `env`.
    std::function<SessionAudioComposition::Playback(const std::filesystem::path& session,
                                                    const SessionManifest& manifest, std::stop_token stop)>
        makePlayback;
    // The environment whose file layer the playback reads the session's echo
    // mask through (the review session's); required, and must outlive the
    // player.
    std::reference_wrapper<const SystemEnv> env;
};

// Plays the saved audio of the meeting a review window shows: loads its
// playback composition, keeps the playing position and state, seeks,
// changes speed, plays a list of clips one after another, and applies the
// microphone's volume plan. It shows nothing itself: after every change the
// window may show it calls onChange. For the main executor's thread only;
// held by a shared_ptr (every callback it hands out holds it weakly).
class ReviewPlayer : public std::enable_shared_from_this<ReviewPlayer> {
public:
    // Whether playback is possible; `unavailable` carries a sentence for the
    // user.
    class State {
    public:
        enum class Case { unavailable, loading, ready };

        static State unavailable(std::string text) { return State(Case::unavailable, std::move(text)); }
        static State loading() { return State(Case::loading, {}); }
        static State ready() { return State(Case::ready, {}); }

        Case kind() const noexcept { return kind_; }
        const std::string& text() const noexcept { return text_; }
        bool operator==(const State&) const = default;

    private:
        State(Case kind, std::string text) : kind_(kind), text_(std::move(text)) {}
        Case kind_;
        std::string text_;
    };

    // A clip to play: closed, in seconds.
    struct Clip {
        double lower = 0;
        double upper = 0;
        bool operator==(const Clip&) const = default;
    };

    static constexpr const char* audioDeletedText = "Audio deleted; playback is off.";
    static constexpr const char* unavailablePrefix = "Playback is off: ";
    // How close to the end a play toggle starts again from the beginning.
    static constexpr double restartWithin = 0.05;

    static std::shared_ptr<ReviewPlayer> make(ReviewPlayerServices services);

    ReviewPlayer(const ReviewPlayer&) = delete;
    ReviewPlayer& operator=(const ReviewPlayer&) = delete;

    // Starts (or starts again) loading the session's playback; with
    // `audioDeleted` playback is off and nothing is loaded.
    void load(const std::filesystem::path& session, const SessionManifest& manifest, bool audioDeleted);
    // Drops the engine and every pending operation; a ready player is
    // loading again (an unavailable one keeps its text). Calls nothing.
    void invalidate();

    void play(double from);
    // Moves to `to`, keeping the playing state.
    void seek(double to);
    // Plays each clip from its lower to its upper bound, one after another,
    // and pauses after the last. An empty list changes nothing.
    void play(const std::vector<Clip>& clips);
    void togglePlayPause();
    void pause();
    void setMicVolume(std::optional<ReviewMicVolume> plan);

    double rate() const noexcept { return rate_; }
    // Applies at once while playing; while paused at the next play.
    void setRate(double rate);
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    const State& state() const noexcept { return state_; }
    bool isPlaying() const noexcept { return isPlaying_; }
    double currentTime() const noexcept { return currentTime_; }
    double duration() const noexcept { return duration_; }
    // Whether an engine is installed (between installation and invalidation).
    bool hasEngine() const noexcept { return engine_ != nullptr; }
    // Whether a composition is being built for the latest load.
    bool isLoading() const noexcept { return loader_->isLoading(); }
    const std::optional<std::vector<SessionAudioComposition::Range>>& systemPlaced() const noexcept {
        return systemPlaced_;
    }
    const std::optional<std::int32_t>& micTrackID() const noexcept { return micTrackID_; }
    const std::optional<ReviewMicVolume>& micVolume() const noexcept { return micVolume_; }
    // Raised by every installation and every microphone-volume refresh: a
    // plan computed before the latest raise is not applied.
    std::uint64_t micRefreshGeneration() const noexcept { return micRefreshGeneration_; }
    std::uint64_t raiseMicRefreshGeneration() noexcept { return ++micRefreshGeneration_; }
    const std::optional<double>& stopAt() const noexcept { return stopAt_; }
    const std::deque<Clip>& pendingClips() const noexcept { return pendingClips_; }
    bool seeking() const noexcept { return seeking_; }
    std::uint64_t seekGeneration() const noexcept { return seekGeneration_; }

private:
    explicit ReviewPlayer(ReviewPlayerServices services);

    bool playable() const noexcept { return engine_ != nullptr && state_ == State::ready(); }
    double clamped(double time) const noexcept;
    void changed();
    void failed(const std::exception_ptr& error);
    void install(const SessionAudioComposition::Playback& playback);
    void start(double time);
    void move(double time);
    void clearClips();
    void tick(std::int64_t ticks);
    void statusChanged();

    const ReviewPlayerServices services_;
    State state_ = State::loading();
    bool isPlaying_ = false;
    double currentTime_ = 0;
    double duration_ = 0;
    double rate_ = 1.0;
    std::function<void()> onChange_;
    std::unique_ptr<PlaybackEngine> engine_;
    const std::shared_ptr<LatestLoad<SessionAudioComposition::Playback>> loader_;
    std::optional<std::int32_t> micTrackID_;
    std::optional<ReviewMicVolume> micVolume_;
    std::optional<std::vector<SessionAudioComposition::Range>> systemPlaced_;
    std::uint64_t micRefreshGeneration_ = 0;
    std::deque<Clip> pendingClips_;
    std::optional<double> stopAt_;
    std::uint64_t seekGeneration_ = 0;
    bool seeking_ = false;
};

}  // namespace auren
