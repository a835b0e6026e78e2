/*
 * Turns a chord press into a spoken reading through a queue. A press reads the selection and
 * starts a task that adds it to the list and queues its id; advance() then takes the front id once
 * the player is free and starts a second task that plays it. The player's reports and the
 * controller's come back here and call advance() again, which is how the next reading gets its
 * turn. `waiting_`, `playing_` and `starting_` carry the state between these steps and are touched
 * on the main executor only.
 */
#include "AurenApp/Reading/ReadAloud.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "AurenContent/ReadingLibrary/ReadingSource.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenDesktop/Selection/SelectedTextError.hpp"

namespace auren {

namespace {

const Log readAloudLog{"reading"};

}  // namespace

// The player's callbacks are set here and not in the constructor, because a weak pointer to the
// object exists only once make_shared has returned. They hold it weakly since the request owns the
// player: a strong capture would form a cycle and neither would be freed.
std::shared_ptr<ReadAloud> ReadAloud::make(Request request) {
    auto made = std::make_shared<ReadAloud>(Private{}, std::move(request));
    const std::weak_ptr<ReadAloud> weak = made;
    ReadingPlayer& player = *made->request_.player;
    player.onEnded = [weak](const UUID& id) {
        if (const auto self = weak.lock()) self->ended(id);
    };
    player.onUnloaded = [weak](const UUID& id) {
        if (const auto self = weak.lock()) self->unloaded(id);
    };
    player.onFailure = [weak](const UUID& id, const std::string& message) {
        if (const auto self = weak.lock()) self->playbackFailed(id, message);
    };
    return made;
}

ReadAloud::~ReadAloud() {
    if (hotkey_) hotkey_->stop();
}

// ---- The setting and the chord ----

bool ReadAloud::isOn() const {
    try {
        const std::optional<nlohmann::json> value = request_.defaults.value(onKey);
        if (value && value->is_boolean()) return value->get<bool>();
    } catch (const std::exception&) {
        // An unreadable settings file counts as the default.
    }
    return true;
}

// The setting is written before start(), which reads it again through isOn() and registers nothing
// while it is off.
void ReadAloud::setOn(bool on) {
    try {
        request_.defaults.set(onKey, on);
    } catch (const std::exception&) {
        readAloudLog.error("Could not store %{public}s: %{public}s", {onKey, errorDescription(std::current_exception())});
    }
    if (on) {
        start();
        return;
    }
    if (hotkey_) hotkey_->stop();
    hotkey_.reset();
    problem_.reset();
    changed();
}

void ReadAloud::start() {
    // A failed registration leaves `hotkey_` null, so a later call tries again; with a chord held
    // the call does nothing.
    if (!isOn() || hotkey_) return;
    try {
        hotkey_ = request_.registerChord([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->pressed();
        });
        problem_.reset();
    } catch (const std::exception&) {
        hotkey_.reset();
        problem_ = errorDescription(std::current_exception());
    }
    changed();
}

bool ReadAloud::isActive() const {
    if (!waiting_.empty()) return true;
    // `playing_` alone is not enough: it is set before the player has loaded the reading, and the
    // player may since have been given another one.
    return playing_ && request_.player->entryID() == playing_;
}

void ReadAloud::stop() {
    // The queue is emptied before the player stops, so that an end reported from within that stop
    // finds nothing to start next.
    waiting_.clear();
    if (playing_ && request_.player->entryID() == playing_) request_.player->stop();
    playing_.reset();
    changed();
}

// ---- A press ----

void ReadAloud::pressed() {
    SelectedText selected;
    try {
        selected = request_.readSelection();
    } catch (const std::exception&) {
        notify(nothingTitle, errorDescription(std::current_exception()));
        return;
    }
    std::optional<ReadableDocument> document = ReadableDocument::selection(selected.text);
    if (!document) {
        notify(nothingTitle, SelectedTextError::noSelection(selected.app).what());
        return;
    }
    // Asked before the new reading is queued, so the title tells whether an earlier one is ahead
    // of it. The document is moved away on the next line, so its title has to be read here.
    notify(isActive() ? makingAfterTitle : makingTitle, document->title.value_or(std::string()));
    launch(request_.main, adding(weak_from_this(), std::move(*document), std::move(selected.app)));
}

Task<void> ReadAloud::adding(std::weak_ptr<ReadAloud> weak, ReadableDocument document, std::optional<std::string> app) {
    std::shared_ptr<ReadAloudList> readings;
    std::optional<std::string> voice;
    double speed = 1.0;
    {
        // The strong pointer lives only in this block, so the wait below does not keep the object
        // alive. What the task still needs is copied out first.
        const auto self = weak.lock();
        if (!self) co_return;
        readings = self->request_.readings;
        voice = self->request_.preferences.voice();
        speed = self->request_.preferences.speed();
    }
    std::optional<UUID> id;
    std::string failure;
    try {
        Task<UUID> added = readings->add(ReadingSource::selection(std::move(app)), std::move(voice), speed,
                                         std::move(document));
        id = co_await std::move(added);
    } catch (const std::exception&) {
        failure = errorDescription(std::current_exception());
    }
    // If the object went away during the wait, the reading stays in the list but is not queued.
    const auto self = weak.lock();
    if (!self) co_return;
    if (!id) {
        self->notify(notReadTitle, failure);
        co_return;
    }
    self->waiting_.push_back(*id);
    self->changed();
    self->advance();
}

// ---- The queue ----

void ReadAloud::advance() {
    ReadAloudList& readings = *request_.readings;
    // Each turn drops one dead entry or returns. With A stopped, B done and C being made in the
    // queue, the first turn drops A, the second starts B and returns, and C waits for a later
    // call.
    for (;;) {
        if (starting_ || request_.player->isPlaying()) return;
        if (waiting_.empty()) return;
        const UUID id = waiting_.front();
        const std::optional<ReadingEntry> entry = readings.entry(id);
        // A front reading still without its first part holds back the whole queue, even when a
        // later one could play, which keeps the order. A done reading that cannot play passes on,
        // so that the play attempt tells the user why.
        if (entry && entry->isActive() && !readings.canPlay(id)) return;
        waiting_.erase(waiting_.begin());
        if (entry && (entry->state == ReadingEntry::State::done || entry->isActive())) {
            playing_ = id;
            // Set before changed() and the launch: the player is not playing yet, and without the
            // flag another advance() in that gap would start a second reading.
            starting_ = true;
            changed();
            launch(request_.main, playing(weak_from_this(), id));
            return;
        }
        // Gone, failed or stopped: dropped without a notice.
        changed();
    }
}

Task<void> ReadAloud::playing(std::weak_ptr<ReadAloud> weak, UUID id) {
    std::shared_ptr<ReadAloudList> readings;
    std::shared_ptr<ReadingPlayer> player;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        readings = self->request_.readings;
        player = self->request_.player;
    }
    // Three outcomes: empty when play threw, false when the list could not play it, true when it
    // started.
    std::optional<bool> played;
    std::string failure;
    try {
        Task<bool> play = readings->play(id, std::nullopt, player);
        played = co_await std::move(play);
    } catch (const std::exception&) {
        failure = errorDescription(std::current_exception());
    }
    const auto self = weak.lock();
    if (!self) co_return;
    // Cleared before advance() below, which returns at once while it is set.
    self->starting_ = false;
    if (!played || !*played) {
        self->notify(notPlayedTitle, played ? std::string(fileMissing) : failure);
        self->clearPlaying(id);
    } else if (player->entryID() != id) {
        self->clearPlaying(id);
    }
    self->advance();
    self->changed();
}

void ReadAloud::clearPlaying(const UUID& id) {
    if (playing_ == id) playing_.reset();
}

// ---- Reports of the player and the controller ----

void ReadAloud::ended(const UUID& id) {
    // Clears only a matching id, but advances after any reading's end, since one started elsewhere
    // also kept the queue waiting.
    clearPlaying(id);
    advance();
    changed();
}

void ReadAloud::unloaded(const UUID& id) {
    if (playing_ != id) return;
    playing_.reset();
    const std::optional<ReadingEntry> entry = request_.readings->entry(id);
    if (entry && entry->state == ReadingEntry::State::failed) {
        notify(notReadTitle, entry->message.value_or(makingFailed));
    }
    changed();
    // Deferred: the player is still inside its unload.
    request_.main->post([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->advance();
    });
}

void ReadAloud::playbackFailed(const UUID& id, const std::string& message) {
    // Failures of readings started elsewhere are not told here. `playing_` stays set; the end or
    // unload report clears it.
    if (playing_ != id) return;
    const std::optional<ReadingEntry> entry = request_.readings->entry(id);
    // A making that failed is told by the unload or the end of its making.
    if (entry && entry->state == ReadingEntry::State::failed) return;
    notify(notPlayedTitle, message);
}

void ReadAloud::readingEnded(const UUID& id) {
    if (std::find(waiting_.begin(), waiting_.end(), id) == waiting_.end()) return;
    const std::optional<ReadingEntry> entry = request_.readings->entry(id);
    if (entry && (entry->state == ReadingEntry::State::failed || entry->state == ReadingEntry::State::stopped)) {
        // A stopped reading leaves the queue silently, a failed one with a notice. One that is
        // done stays queued for advance() to play.
        std::erase(waiting_, id);
        if (entry->state == ReadingEntry::State::failed) notify(notReadTitle, entry->message.value_or(makingFailed));
        changed();
    }
    advance();
}

void ReadAloud::readingProgressed(const UUID& id) {
    // Only the front can unblock the queue, so progress of a later reading changes nothing.
    if (!waiting_.empty() && waiting_.front() == id) advance();
}

// ---- Telling ----

void ReadAloud::notify(const std::string& title, const std::string& text) const {
    if (request_.notify) request_.notify(title, text);
}

void ReadAloud::changed() const {
    if (onChange) onChange();
}

}  // namespace auren
