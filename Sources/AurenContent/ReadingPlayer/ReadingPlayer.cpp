/*
 * Controls the single loaded reading, whether it plays from a finished file or from parts still
 * being made, and turns what the playback reports into listener calls. User requests raise a
 * counter; a file opening that resumes after a wait compares it with the value it started with and
 * gives way when it has changed. Reports from a playback count only while that playback is the
 * loaded one. Coroutines and callbacks hold the player weakly and lock it only between waits. Ends
 * and failures go through unload(), which clears the state before it tells the listeners.
 */
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stop_token>
#include <utility>

#include "AurenContent/ReadingPlayback/ReadingPartFeed.hpp"
#include "AurenContent/ReadingPlayback/ReadingSegmentOutput.hpp"
#include "AurenContent/ReadingPlayer/ReadingFilePlayback.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

namespace {

constexpr std::chrono::milliseconds readingTickInterval{500};
// A seek stops this far before the end, so that some sound is heard.
constexpr double readingSeekEndMargin = 0.25;

}  // namespace

ReadingPlayer::ReadingPlayer(Request request)
    : main_(request.main),
      timer_(std::move(request.timer)),
      open_(std::move(request.open)),
      makeOutput_(std::move(request.makeOutput)),
      read_(std::move(request.read)) {}

std::shared_ptr<ReadingPlayer> ReadingPlayer::make(Request request) {
    return std::shared_ptr<ReadingPlayer>(new ReadingPlayer(std::move(request)));
}

// Does not go through unload(), which may call shared_from_this(): that throws once the last owner
// is gone. The file's listener is cleared before the stop, and no listener of the player is
// called.
ReadingPlayer::~ReadingPlayer() {
    cancelTicker();
    if (player_) {
        if (auto* file = dynamic_cast<ReadingFilePlayback*>(player_.get())) file->setListener({});
        player_->stop();
    }
}

bool ReadingPlayer::isPlaying() const { return player_ && player_->isPlaying(); }

std::optional<ReadingPlayer::Position> ReadingPlayer::position() const {
    if (!player_) return std::nullopt;
    return Position{player_->currentTime(), player_->duration(), player_->isDurationFinal()};
}

bool ReadingPlayer::isWaiting() const { return player_ && player_->isWaiting(); }

bool ReadingPlayer::playsParts() const { return dynamic_cast<PartQueuePlayback*>(player_.get()) != nullptr; }

bool ReadingPlayer::isTicking() const { return ticker_ && !ticker_->isFinished(); }

// A report whose weak pointer has expired arrives here as null and is refused, as is one from a
// playback already replaced.
bool ReadingPlayer::isLoaded(const std::shared_ptr<ReadingPlayback>& playback) const {
    return playback != nullptr && playback == player_ && entryID_.has_value();
}

void ReadingPlayer::changed() {
    // A copy is called, so a listener may replace or clear onChange while it runs.
    const auto listener = onChange;
    if (listener) listener();
}

bool ReadingPlayer::toggleLoaded(const UUID& id) {
    if (entryID_ != id || !player_) return false;
    // Counts as a request, so a file still being opened for another reading will not take over
    // afterwards.
    ++request_;
    // Keeps the player alive to the end of the call, even if a listener drops its last owner.
    const auto keep = shared_from_this();
    if (player_->isPlaying()) {
        player_->pause();
    } else if (!player_->play()) {
        fail(couldNotContinue);
        return true;
    }
    restartTicker();
    changed();
    return true;
}

double ReadingPlayer::clamped(const ReadingPlayback& playback, double time) {
    // A reading of 100 s can be sought up to 99.75 s. For one of 0.1 s the difference is negative
    // and becomes 0, which also keeps the upper bound of std::clamp from falling below the lower.
    const double last = std::max(playback.duration() - readingSeekEndMargin, 0.0);
    return std::clamp(time, 0.0, last);
}

bool ReadingPlayer::seek(const UUID& id, double time) {
    // The finite check comes before the clamp because std::clamp would let a NaN through.
    if (entryID_ != id || !player_ || !std::isfinite(time)) return false;
    ++request_;
    player_->seek(clamped(*player_, time));
    changed();
    return true;
}

Task<bool> ReadingPlayer::play(UUID id, std::optional<double> from, FileOpener file) {
    return playFile(weak_from_this(), id, from, std::move(file));
}

Task<OpenedPlayback> ReadingPlayer::openOnMain(std::shared_ptr<Executor> main, Open open, UniqueFD descriptor) {
    // A non-mutable lambda cannot move out of what it captured by value; through the pointer it
    // can still hand the descriptor over to open.
    auto fd = std::make_shared<UniqueFD>(std::move(descriptor));
    Task<OpenedPlayback> opening =
        runOn(std::move(main), [open = std::move(open), fd] { return open(std::move(*fd)); });
    co_return co_await std::move(opening);
}

// Static, with a weak pointer, so a pending opening does not keep the player alive. The player is
// looked up again after each wait, and everything the next wait needs is copied out first.
Task<bool> ReadingPlayer::playFile(std::weak_ptr<ReadingPlayer> weak, UUID id, std::optional<double> from,
                                   FileOpener file) {
    std::uint64_t asked = 0;
    {
        const auto self = weak.lock();
        if (!self) co_return false;
        // No file is opened when the loaded reading can serve the request. A time that is not
        // finite is refused by seek(), so the file is opened afresh and the seek further down is
        // skipped.
        if (from ? self->seek(id, *from) : self->toggleLoaded(id)) co_return true;
        // If this makes the counter 5 and a pause during the wait makes it 6, the comparisons
        // below see 6 against 5 and drop this request.
        asked = ++self->request_;
    }
    Task<UniqueFD> opening = file();
    UniqueFD descriptor = co_await std::move(opening);
    std::shared_ptr<Executor> main;
    Open open;
    {
        const auto self = weak.lock();
        if (!self) co_return true;
        const bool movedOn = self->request_ != asked;
        // No file is reported as false only while the request is current; a superseded one has
        // nothing to tell the user and gives true.
        if (!descriptor.valid()) co_return movedOn;
        if (movedOn) co_return true;
        main = self->main_.lock();
        if (!main) co_return true;
        open = self->open_;
    }
    OpenedPlayback opened;
    try {
        Task<OpenedPlayback> loading = openOnMain(std::move(main), std::move(open), std::move(descriptor));
        opened = co_await std::move(loading);
    } catch (...) {
        const auto self = weak.lock();
        // An error that belongs to a superseded request is swallowed, so it cannot show up over
        // what the user chose since.
        if (!self || self->request_ != asked) co_return true;
        throw;
    }
    const auto self = weak.lock();
    const std::shared_ptr<ReadingPlayback> playback = opened.playback;
    if (playback == nullptr) {
        if (!self || self->request_ != asked) co_return true;
        throw AurenError::unavailable(couldNotStart);
    }
    if (!self || self->request_ != asked) {
        // This playback was never loaded, so unload() would not reach it; it has to be stopped
        // here.
        playback->stop();
        co_return true;
    }
    // The old reading goes silent before the new one starts. unload() leaves the counter alone,
    // and player_ and entryID_ are set only once play() has succeeded, so a refused start leaves
    // nothing loaded.
    self->unload();
    self->listenTo(playback);
    if (from && std::isfinite(*from)) playback->seek(clamped(*playback, *from));
    if (!playback->play()) {
        if (auto* filePlayback = dynamic_cast<ReadingFilePlayback*>(playback.get())) filePlayback->setListener({});
        playback->stop();
        throw AurenError::unavailable(couldNotStart);
    }
    self->player_ = playback;
    self->entryID_ = id;
    self->restartTicker();
    self->changed();
    co_return true;
}

void ReadingPlayer::play(const UUID& id, std::shared_ptr<ReadingPartFeed> feed, FileOpener finishedFile) {
    if (toggleLoaded(id)) return;
    ++request_;
    const auto keep = shared_from_this();
    // Runs before anything that can throw, so the previous reading is gone even when this one
    // fails to start.
    unload();
    const auto main = main_.lock();
    if (!main) throw AurenError::unavailable(couldNotStart);
    const std::shared_ptr<PartQueuePlayback> parts =
        PartQueuePlayback::make({main, std::move(feed), makeOutput_(), read_});
    const std::weak_ptr<ReadingPlayer> weak = weak_from_this();
    // The callbacks are stored in the playback itself, so a strong pointer to it in them would be
    // a cycle that never frees it.
    const std::weak_ptr<ReadingPlayback> held = std::static_pointer_cast<ReadingPlayback>(parts);
    parts->onEnd = [weak, held](const PartQueuePlayback::End& end) {
        if (const auto self = weak.lock()) self->partsEnded(held, end);
    };
    parts->onHandoff = [weak, held, id, file = std::move(finishedFile)](double place) {
        if (const auto self = weak.lock()) self->partsHandedOff(held, id, place, file);
    };
    parts->onChange = [weak] {
        if (const auto self = weak.lock()) {
            // The queue can fall silent or sound again by itself, so the ticker is matched to its
            // state at each change. Before player_ is set below, this only cancels.
            self->restartTicker();
            self->changed();
        }
    };
    if (!parts->play()) {
        parts->stop();
        throw AurenError::unavailable(couldNotStart);
    }
    player_ = parts;
    entryID_ = id;
    restartTicker();
    changed();
}

void ReadingPlayer::partsEnded(const std::weak_ptr<ReadingPlayback>& parts, const PartQueuePlayback::End& end) {
    const auto playback = parts.lock();
    switch (end.kind) {
        case PartQueuePlayback::End::Kind::finished:
            ended(playback, std::nullopt);
            return;
        case PartQueuePlayback::End::Kind::stopped:
            // The null check matters: with nothing loaded, an expired pointer would compare equal
            // to the empty player_.
            if (playback != nullptr && playback == player_) unload();
            return;
        case PartQueuePlayback::End::Kind::failed:
            if (isLoaded(playback)) fail(end.message);
            return;
    }
}

void ReadingPlayer::partsHandedOff(const std::weak_ptr<ReadingPlayback>& parts, const UUID& id, double place,
                                   const FileOpener& file) {
    const auto playback = parts.lock();
    // Only the loaded queue may start a handover; one already replaced is ignored.
    if (playback == nullptr || playback != player_) return;
    const auto main = main_.lock();
    if (!main) return;
    launch(main, handOff(weak_from_this(), parts, id, place, file));
}

// Opens the finished file while the parts stay loaded, then swaps the two. It checks which
// playback is loaded instead of the request counter, so a pause or seek during the opening does
// not cancel the handover, while an unload or another reading does.
Task<void> ReadingPlayer::handOff(std::weak_ptr<ReadingPlayer> weak, std::weak_ptr<ReadingPlayback> parts, UUID id,
                                  double place, FileOpener file) {
    // Whether the parts' playback is still the loaded one, for `id`.
    const auto stillLoaded = [&weak, &parts, &id] {
        const auto self = weak.lock();
        const auto playback = parts.lock();
        return self && playback && self->player_ == playback && self->entryID_ == id;
    };
    Task<UniqueFD> opening = file();
    UniqueFD descriptor = co_await std::move(opening);
    std::shared_ptr<Executor> main;
    Open open;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        if (!descriptor.valid()) {
            // A missing file fails the reading only if the parts are still loaded; otherwise the
            // result concerns nobody.
            if (stillLoaded()) self->fail(finishedFileUnopened);
            co_return;
        }
        main = self->main_.lock();
        open = self->open_;
    }
    if (!main) co_return;
    OpenedPlayback opened;
    bool failed = false;
    try {
        Task<OpenedPlayback> loading = openOnMain(std::move(main), std::move(open), std::move(descriptor));
        opened = co_await std::move(loading);
    } catch (...) {
        // Only noted here, so that an error and an empty result share the one failure path below.
        failed = true;
    }
    const auto self = weak.lock();
    if (!self) {
        if (opened.playback) opened.playback->stop();
        co_return;
    }
    if (failed || opened.playback == nullptr) {
        if (stillLoaded()) self->fail(finishedFileUnopened);
        co_return;
    }
    const std::shared_ptr<ReadingPlayback> finished = opened.playback;
    if (!stillLoaded()) {
        finished->stop();
        co_return;
    }
    const auto queue = std::dynamic_pointer_cast<PartQueuePlayback>(parts.lock());
    // Both are read before the queue is stopped, so they describe it as the user last heard it.
    // The place given at the start of the handover serves only when the queue has none.
    const bool wasPlaying = queue->isPlaying();
    const std::optional<double> handed = queue->handoverPlace();
    queue->stop();
    self->listenTo(finished);
    finished->seek(handed.value_or(place));
    // Swapped without unload(): entryID_ stays, and onUnloaded is not called, so listeners see one
    // reading going on.
    self->player_ = finished;
    // A reading paused during the opening stays paused in the file; the refusal of play() matters
    // only when sound was running.
    if (wasPlaying && !finished->play()) {
        self->fail(couldNotContinue);
        co_return;
    }
    self->restartTicker();
    self->changed();
}

// Does nothing for a playback that is not a file player. The listener holds weak pointers, so the
// file player does not own itself through it, and the one to the playback lets a late report be
// matched against what is loaded.
void ReadingPlayer::listenTo(const std::shared_ptr<ReadingPlayback>& playback) {
    auto* file = dynamic_cast<ReadingFilePlayback*>(playback.get());
    if (file == nullptr) return;
    const std::weak_ptr<ReadingPlayer> weak = weak_from_this();
    const std::weak_ptr<Executor> main = main_;
    const std::weak_ptr<ReadingPlayback> held = playback;
    // Reports may come on any thread: each goes on to the main executor.
    file->setListener(ReadingFilePlayback::Listener{
        .finished =
            [weak, main, held](bool successfully) {
                if (const auto executor = main.lock()) {
                    executor->post([weak, held, successfully] {
                        if (const auto self = weak.lock()) self->fileFinished(held, successfully);
                    });
                }
            },
        .decodeError =
            [weak, main, held](std::optional<std::string> description) {
                if (const auto executor = main.lock()) {
                    executor->post([weak, held, description = std::move(description)] {
                        if (const auto self = weak.lock()) self->fileDecodeError(held, description);
                    });
                }
            },
    });
}

// When a decoding error has already failed the reading, the unload has cleared player_, so a
// following report of an early stop is dropped in ended() and the user sees one message.
void ReadingPlayer::fileFinished(const std::weak_ptr<ReadingPlayback>& file, bool successfully) {
    ended(file.lock(), successfully ? std::nullopt : std::optional<std::string>(stoppedUndecodable));
}

void ReadingPlayer::fileDecodeError(const std::weak_ptr<ReadingPlayback>& file,
                                    const std::optional<std::string>& description) {
    if (!isLoaded(file.lock())) return;
    fail(description ? "The audio could not be decoded: " + *description : "The audio could not be decoded.");
}

void ReadingPlayer::ended(const std::shared_ptr<ReadingPlayback>& playback, const std::optional<std::string>& failure) {
    if (!isLoaded(playback)) return;
    if (failure) {
        fail(*failure);
        return;
    }
    // Copied before unload() empties entryID_. Listeners thus hear onChange and onUnloaded first
    // and onEnded last, when another reading can be started.
    const UUID id = *entryID_;
    const auto keep = shared_from_this();
    unload();
    const auto listener = onEnded;
    if (listener) listener(id);
}

// onFailure runs while the reading is still loaded, then unload() reports the change, and onError
// comes last. Without a loaded reading only onError is called.
void ReadingPlayer::fail(const std::string& message) {
    const auto keep = shared_from_this();
    if (entryID_) {
        const auto listener = onFailure;
        if (listener) listener(*entryID_, message);
    }
    unload();
    const auto listener = onError;
    if (listener) listener(message);
}

void ReadingPlayer::unload() {
    cancelTicker();
    // The members are emptied before the playback is stopped and the listeners run, so a call that
    // comes back in here finds nothing loaded and each reading is reported once.
    if (const std::shared_ptr<ReadingPlayback> playback = std::exchange(player_, nullptr)) {
        if (auto* file = dynamic_cast<ReadingFilePlayback*>(playback.get())) file->setListener({});
        playback->stop();
    }
    if (const std::optional<UUID> id = std::exchange(entryID_, std::nullopt)) {
        const auto keep = shared_from_this();
        changed();
        const auto listener = onUnloaded;
        if (listener) listener(*id);
    }
}

void ReadingPlayer::pause() {
    // Raised even when nothing plays: a pause during the opening of a file keeps that file from
    // starting.
    ++request_;
    if (player_ && player_->isPlaying()) {
        player_->pause();
        cancelTicker();
        changed();
    }
}

void ReadingPlayer::stop() {
    ++request_;
    unload();
}

void ReadingPlayer::cancelTicker() {
    if (ticker_) ticker_->cancel();
    ticker_.reset();
}

void ReadingPlayer::restartTicker() {
    // At most one ticker runs. Restarting also begins a full interval anew, and a paused or
    // missing playback is left without one.
    cancelTicker();
    if (!player_ || !player_->isPlaying() || !timer_) return;
    const auto main = main_.lock();
    if (!main) return;
    ticker_ = launch(main, tickLoop(weak_from_this(), timer_));
}

Task<void> ReadingPlayer::tickLoop(std::weak_ptr<ReadingPlayer> weak, std::shared_ptr<TaskTimer> timer) {
    const std::stop_token token = co_await currentToken();
    while (!token.stop_requested()) {
        // A sleep cut short is not an error: the checks below decide.
        co_await sleepFor(timer, readingTickInterval);
        // Locked only after the sleep and released at the end of each pass, so a sleeping ticker
        // does not keep the player alive. The token is checked again because the ticker may have
        // been cancelled or replaced meanwhile.
        const auto self = weak.lock();
        if (!self || token.stop_requested() || !self->player_ || !self->player_->isPlaying()) co_return;
        self->changed();
    }
}

}  // namespace auren
