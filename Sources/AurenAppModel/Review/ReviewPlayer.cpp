/*
 * Drives one playback engine at a time, from loading a composition to tearing the engine down.
 * load hands the build to the loader, install turns its result into an engine, and failed records
 * why there is none. Positions are seconds here and ticks at the engine. Each jump goes through
 * move, which marks the player as seeking until the newest seek completes; meanwhile engine ticks
 * are ignored. Otherwise ticks advance the shown position and step through the clips, with stopAt_
 * ending the one playing and pendingClips_ holding those after it.
 */
#include "AurenAppModel/Review/ReviewPlayer.hpp"

#include <cmath>
#include <exception>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/Review/Playback/PlaybackComposition.hpp"

namespace auren {

namespace {

const Log& reviewPlayerLog() {
    static const Log instance("review");
    return instance;
}

constexpr double reviewPlayerTicksPerSecond = static_cast<double>(PlaybackComposition::ticksPerSecond);

// Rounds to the nearest tick; a plain cast would drop a product just below a whole tick to the one
// before.
std::int64_t reviewPlayerTicks(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * reviewPlayerTicksPerSecond));
}

}  // namespace

// The constructor is private, so make_shared cannot reach it. Callbacks rely on weak_from_this,
// which needs an owning shared_ptr.
std::shared_ptr<ReviewPlayer> ReviewPlayer::make(ReviewPlayerServices services) {
    return std::shared_ptr<ReviewPlayer>(new ReviewPlayer(std::move(services)));
}

ReviewPlayer::ReviewPlayer(ReviewPlayerServices services)
    : services_(std::move(services)), loader_(LatestLoad<SessionAudioComposition::Playback>::make(services_.main)) {}

void ReviewPlayer::changed() {
    if (onChange_) onChange_();
}

// With a duration of 90, -3 gives 0, 120 gives 90 and infinity gives 0. A duration of 0 means the
// length is not known, so no upper bound applies.
double ReviewPlayer::clamped(double time) const noexcept {
    if (!std::isfinite(time)) return 0;
    time = std::max(time, 0.0);
    if (duration_ > 0) time = std::min(time, duration_);
    return time;
}

void ReviewPlayer::load(const std::filesystem::path& session, const SessionManifest& manifest, bool audioDeleted) {
    invalidate();
    if (audioDeleted) {
        state_ = State::unavailable(audioDeletedText);
        changed();
        return;
    }
    state_ = State::loading();
    changed();
    auto build = services_.makePlayback;
    if (!build) {
        // Captures the environment reference rather than the player, which the build must not
        // touch from another thread.
        build = [env = services_.env](const std::filesystem::path& folder, const SessionManifest& saved,
                                      std::stop_token stop) {
            return SessionAudioComposition::makePlayback(folder, saved, env.get(), stop);
        };
    }
    std::weak_ptr<ReviewPlayer> weak = weak_from_this();
    loader_->start(
        [build, session, manifest](std::stop_token stop) { return build(session, manifest, stop); },
        [weak](LatestLoad<SessionAudioComposition::Playback>::Outcome outcome) {
            const auto player = weak.lock();
            if (!player) return;
            if (auto* loaded = std::get_if<SessionAudioComposition::Playback>(&outcome)) {
                // install throws when no engine can be made; that ends in the same unavailable
                // state as a failed build.
                try {
                    player->install(*loaded);
                } catch (...) {
                    player->failed(std::current_exception());
                }
                return;
            }
            const std::exception_ptr error = std::get<std::exception_ptr>(outcome);
            // A cancelled build leaves the state as it is, since whatever cancelled it has already
            // set its own.
            if (isCancellation(error)) return;
            player->failed(error);
        });
}

void ReviewPlayer::failed(const std::exception_ptr& error) {
    reviewPlayerLog().error("Playback unavailable: %{public}s", {ProcessSpawner::logCategory(error)});
    engine_.reset();
    state_ = State::unavailable(unavailablePrefix + errorDescription(error));
    changed();
}

void ReviewPlayer::install(const SessionAudioComposition::Playback& playback) {
    micTrackID_ = playback.micTrackID;
    micVolume_ = playback.micVolume;
    systemPlaced_ = playback.systemPlaced;
    ++micRefreshGeneration_;
    // The microphone's plan applies only where there is a microphone track.
    SessionAudioComposition::Playback played = playback;
    if (!micTrackID_) played.micVolume.reset();

    std::weak_ptr<ReviewPlayer> weak = weak_from_this();
    const std::shared_ptr<Executor> main = services_.main;
    PlaybackEngine::Observers observers;
    // Ticks reach the player directly, so the engine must deliver them on the main executor's
    // thread; status changes are posted there first.
    observers.tick = [weak](std::int64_t ticks) {
        if (const auto player = weak.lock()) player->tick(ticks);
    };
    observers.statusChanged = [weak, main] {
        main->post([weak] {
            if (const auto player = weak.lock()) player->statusChanged();
        });
    };
    engine_ = services_.makeEngine(played, std::move(observers));
    if (!engine_) throw AurenError::unavailable("The audio output could not be opened.");
    // The speed outlives engines: one chosen before or during loading is handed to each new engine
    // here.
    engine_->setDefaultRate(rate_);

    const double length = playback.composition.duration();
    duration_ = std::isfinite(length) && length >= 0 ? length : 0;
    currentTime_ = 0;
    state_ = State::ready();
    changed();
}

// Needs an engine. If seek 6 follows seek 5 before it completes, the completion of 5 finds
// generation 6 and leaves seeking_ set; only that of 6 clears it.
void ReviewPlayer::move(double time) {
    const std::uint64_t generation = ++seekGeneration_;
    seeking_ = true;
    std::weak_ptr<ReviewPlayer> weak = weak_from_this();
    const std::shared_ptr<Executor> main = services_.main;
    engine_->seek(reviewPlayerTicks(time), [weak, main, generation](bool) {
        main->post([weak, generation] {
            const auto player = weak.lock();
            if (!player || !player->engine_ || player->seekGeneration_ != generation) return;
            player->seeking_ = false;
        });
    });
}

void ReviewPlayer::start(double time) {
    time = clamped(time);
    // Seeking is marked before playback starts, so a tick from the old position cannot overwrite
    // the time set below.
    move(time);
    engine_->play();
    currentTime_ = time;
    isPlaying_ = true;
    changed();
}

void ReviewPlayer::clearClips() {
    pendingClips_.clear();
    stopAt_.reset();
}

void ReviewPlayer::play(double from) {
    if (!playable()) return;
    clearClips();
    start(from);
}

void ReviewPlayer::seek(double to) {
    if (!playable()) return;
    clearClips();
    const double time = clamped(to);
    if (isPlaying_) {
        start(time);
        return;
    }
    move(time);
    currentTime_ = time;
    changed();
}

// For clips 2 to 5 and 8 to 9, playback starts at 2 with stopAt_ 5 and the second clip queued. The
// first tick at or past 5 sets stopAt_ to 9 and starts at 8; the first at or past 9 pauses.
void ReviewPlayer::play(const std::vector<Clip>& clips) {
    if (!playable() || clips.empty()) return;
    pendingClips_.assign(clips.begin() + 1, clips.end());
    stopAt_ = clips.front().upper;
    start(clips.front().lower);
}

void ReviewPlayer::togglePlayPause() {
    if (!playable()) return;
    if (isPlaying_) {
        pause();
        return;
    }
    clearClips();
    // With a duration of 90, a toggle at 89.97 starts over, while one at 89.9 resumes where it
    // stands.
    if (duration_ > 0 && currentTime_ >= duration_ - restartWithin) {
        start(0);
        return;
    }
    engine_->play();
    isPlaying_ = true;
    changed();
}

void ReviewPlayer::pause() {
    if (engine_) engine_->pause();
    // Forgets the clips too, so a later toggle plays on past the end of the interrupted clip.
    clearClips();
    if (isPlaying_) {
        isPlaying_ = false;
        changed();
    }
}

void ReviewPlayer::setRate(double rate) {
    rate_ = rate;
    if (!engine_) return;
    engine_->setDefaultRate(rate);
    // isPlaying_ is true for every status but paused, so the engine's own rate is tested as well;
    // at rate 0 only the default is changed.
    if (isPlaying_ && engine_->rate() != 0) engine_->setRate(rate);
}

void ReviewPlayer::setMicVolume(std::optional<ReviewMicVolume> plan) {
    if (plan == micVolume_) return;
    // A plan given while no engine is installed is dropped, not kept for later: install takes the
    // one that comes with the composition.
    if (!engine_) return;
    if (!micTrackID_) return;
    micVolume_ = std::move(plan);
    engine_->setMicVolume(micVolume_);
}

void ReviewPlayer::tick(std::int64_t ticks) {
    // After a jump from 8.9 to a clip from 2 to 5, a late tick of 8.9 would count as past 5 and
    // end the clip at once.
    if (!engine_ || seeking_) return;
    const double time = static_cast<double>(ticks) / reviewPlayerTicksPerSecond;
    if (std::isfinite(time)) currentTime_ = time;
    if (stopAt_ && time >= *stopAt_) {
        if (!pendingClips_.empty()) {
            const Clip next = pendingClips_.front();
            pendingClips_.pop_front();
            stopAt_ = next.upper;
            start(next.lower);
            return;
        }
        engine_->pause();
        stopAt_.reset();
    }
    isPlaying_ = engine_->status() != PlaybackEngine::Status::paused;
    changed();
}

void ReviewPlayer::statusChanged() {
    if (!engine_) return;
    const bool playing = engine_->status() != PlaybackEngine::Status::paused;
    // pause and start set isPlaying_ themselves, so the engine's report of the same change ends
    // here without a second notification.
    if (playing == isPlaying_) return;
    isPlaying_ = playing;
    if (!playing && !seeking_) {
        // The last tick may lie before the point where the engine stopped, so the position is read
        // afresh.
        const double time = static_cast<double>(engine_->currentTicks()) / reviewPlayerTicksPerSecond;
        if (std::isfinite(time)) currentTime_ = time;
    }
    changed();
}

void ReviewPlayer::invalidate() {
    loader_->cancel();
    if (engine_) engine_->pause();
    engine_.reset();
    pendingClips_.clear();
    stopAt_.reset();
    seeking_ = false;
    isPlaying_ = false;
    duration_ = 0;
    micTrackID_.reset();
    micVolume_.reset();
    systemPlaced_.reset();
    // Makes completions still on their way from the dropped engine stale, so they cannot end a
    // seek of the next one.
    ++seekGeneration_;
    if (state_ == State::ready()) state_ = State::loading();
}

}  // namespace auren
