// The controller's side of the work queue's callbacks and the saved texts.
#include <exception>
#include <stop_token>
#include <utility>

#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

// A reading that has left the list is ignored before anything is recorded, so no activity is kept
// for an id without an entry. The message of an earlier failure is cleared here, so a new attempt
// does not show the old reason.
void ReadingController::started(const UUID& id) {
    ReadingEntry* found = state_->find(id);
    if (!found) return;
    found->state = ReadingEntry::State::rendering;
    found->message.reset();
    activity_.insert_or_assign(id, Activity::loading());
    save();
    changed();
}

// The activity is dropped even when the entry is gone, while the state changes only if the entry
// is still listed. The new state is saved before a waiting deletion is picked up, and `onEnded`
// comes last, after the feeds have been told.
void ReadingController::ended(const UUID& id, const ReadingWorkQueue::Outcome& outcome) {
    activity_.erase(id);
    if (ReadingEntry* found = state_->find(id)) {
        switch (outcome.kind) {
            case ReadingWorkQueue::Outcome::Kind::finished:
                // A making that returned without finishing the reading (its
                // entry was gone when it began, say) leaves it stopped.
                if (found->isActive()) found->state = ReadingEntry::State::stopped;
                break;
            case ReadingWorkQueue::Outcome::Kind::stopped:
                found->state = ReadingEntry::State::stopped;
                found->message.reset();
                break;
            case ReadingWorkQueue::Outcome::Kind::failed:
                found->state = ReadingEntry::State::failed;
                try {
                    // The stored exception is thrown again just to read its text, so `error` must
                    // hold one when the kind is `failed`. Something not derived from
                    // std::exception has no text to read and gets the fixed sentence.
                    std::rethrow_exception(outcome.error);
                } catch (const std::exception& error) {
                    found->message = error.what();
                } catch (...) {
                    found->message = "The reading could not be made.";
                }
                break;
        }
    }
    save();
    changed();
    refreshFiles();
    // `erase` both asks whether a deletion was waiting for this making and takes the id out, so
    // the deletion is started once. ReadingDeletions put the id there when it stopped the running
    // making.
    if (deletions_->whenStopped().erase(id) > 0) finishDeleteLater(id);
    feeds_->ended(id, entry(id));
    if (onEnded) onEnded(id);
}

// Unlike `ended`, this leaves the entry's state alone and saves nothing.
void ReadingController::abandonedEnded(const UUID& id) {
    activity_.erase(id);
    feeds_->ended(id, entry(id));
    refreshFiles();
    // While the app prepares to quit the deletion waits for the next launch.
    if (!preparedForQuit_ && deletions_->whenStopped().erase(id) > 0) finishDeleteLater(id);
    changed();
    if (onEnded) onEnded(id);
}

// The worker gets its own share of the store, the moved document and a copy of the id, so it does
// not reach into the controller.
Task<void> ReadingController::saveText(ReadableDocument document, ReadingEntry entry) {
    const std::shared_ptr<ReadingLibraryStore> store = store_;
    try {
        Task<void> saving = offload([store, document = std::move(document), id = entry.id](std::stop_token) {
            store->saveDocument(document, id);
        });
        co_await std::move(saving);
    } catch (const CancellationError&) {
        // Cancellation is passed on unchanged; without this earlier handler it could be reported
        // as a failed save.
        throw;
    } catch (const std::exception& error) {
        throw AurenError::io("The text to read could not be saved in " + store->folder() + ": " + error.what());
    }
}

Task<std::optional<ReadableDocument>> ReadingController::savedText(UUID id) {
    const std::shared_ptr<ReadingLibraryStore> store = store_;
    Task<std::optional<ReadableDocument>> reading =
        offload([store, id](std::stop_token) { return store->document(id); });
    co_return co_await std::move(reading);
}

Task<void> ReadingController::removeText(UUID id) {
    const std::shared_ptr<ReadingLibraryStore> store = store_;
    // Store and log are copied before the await, so the code that runs after it does not need the
    // controller. A failure is logged and goes no further, so callers cannot tell it from success.
    const Log log = log_;
    try {
        Task<void> removing = offload([store, id](std::stop_token) { store->removeDocument(id); });
        co_await std::move(removing);
    } catch (const std::exception& error) {
        log.error("A saved text could not be removed: %{public}s", {error.what()});
    }
}

}  // namespace auren

namespace auren {

void ReadingController::finishDeleteLater(const UUID& id) { deletions_->finishLater(id); }
void ReadingController::recheck() {
    reloadIfUnavailable();
    refreshFiles();
}

// A new read starts only if the first load is over, the index was unavailable, no reload is under
// way and the list is empty. `reloading_` is set before the launch, so a second `recheck` does not
// start another read.
void ReadingController::reloadIfUnavailable() {
    if (!state_->listLoaded || !state_->indexUnavailable || reloading_ || !state_->all.empty()) return;
    reloading_ = true;
    (void)launch(main_, reload(weak_from_this(), store_));
}

// The weak pointer lets the controller go away while the file is being read; the result is then
// dropped.
Task<void> ReadingController::reload(std::weak_ptr<ReadingController> weak, std::shared_ptr<ReadingLibraryStore> store) {
    Task<std::optional<ReadingLibraryStore::Loaded>> reading = readList(std::move(store), {});
    std::optional<ReadingLibraryStore::Loaded> loaded = co_await std::move(reading);
    const auto self = weak.lock();
    if (!self) co_return;
    // Cleared before the early returns below, so a read that found nothing usable can be tried
    // again at the next `recheck`.
    self->reloading_ = false;
    if (!loaded || loaded->unavailable) co_return;
    // Checked again because the list may have changed during the await; entries added meanwhile
    // must not be replaced by the loaded list.
    if (!self->state_->indexUnavailable || !self->state_->all.empty()) co_return;
    self->adopt(std::move(*loaded));
}

// An empty result means that the read threw, while a list whose index was unavailable comes back
// as a value with that flag set. `first` may be empty; otherwise it runs on the worker before the
// load.
Task<std::optional<ReadingLibraryStore::Loaded>> ReadingController::readList(std::shared_ptr<ReadingLibraryStore> store,
                                                                             std::function<void()> first) {
    std::optional<ReadingLibraryStore::Loaded> loaded;
    try {
        Task<ReadingLibraryStore::Loaded> reading = offload([store, first = std::move(first)](std::stop_token) {
            if (first) first();
            ReadingLibraryStore::Loaded found = store->load();
            // Temporaries are left alone when the loaded list is not writable.
            if (found.writable) store->sweepTemporaries();
            return found;
        });
        loaded = co_await std::move(reading);
    } catch (const std::exception&) {
        loaded.reset();
    }
    co_return loaded;
}

}  // namespace auren
