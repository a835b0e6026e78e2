/*
 * Carries a deletion from the user's request to the removal of the entry, through coroutines that
 * share the list state and its writes with the rest of the model. `removeIn` marks the entry and
 * saves the mark, then either leaves the id in `deleteWhenStopped_` for the end of a running
 * making or goes straight on to `finishIn`. `finishIn` has `cleanUp` delete the files on a worker
 * and then drops the entry or records why it stays. `deleting_` keeps two of these from working on
 * one id at once. Since the list can change at each await, entries are looked up again by id
 * afterwards.
 */
#include "AurenAppModel/Reading/ReadingDeletions.hpp"

#include <exception>
#include <filesystem>
#include <stop_token>
#include <utility>

#include "AurenAppModel/Reading/ReadingTrash.hpp"
#include "AurenContent/ReadingLibrary/ReadingLaunchPolicy.hpp"
#include "AurenContent/ReadingOutput/ReadingLocation.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

namespace {

constexpr std::string_view deletionsReadOnly =
    "This reading belongs to a list a newer Murmel saved; it is shown here but not changed.";

}  // namespace

// The constructor is private and the methods call `shared_from_this`, so objects have to be
// created here, under a shared pointer.
std::shared_ptr<ReadingDeletions> ReadingDeletions::make(Request request) {
    return std::shared_ptr<ReadingDeletions>(new ReadingDeletions(std::move(request)));
}

// Members are initialised in the order the class declares them. `trash_` comes after
// `environment_` and `env_`, so its default step can copy both; declaring it earlier would copy
// them before they exist.
ReadingDeletions::ReadingDeletions(Request request)
    : main_(std::move(request.main)),
      state_(std::move(request.state)),
      writes_(std::move(request.writes)),
      store_(std::move(request.store)),
      support_(std::move(request.support)),
      environment_(std::move(request.environment)),
      env_(request.env.get()),
      queue_(std::move(request.queue)),
      forget_(std::move(request.forget)),
      changed_(std::move(request.changed)),
      trash_(request.trash ? std::move(request.trash)
                           : ReadingLibrary::TrashStep([environment = environment_, env = env_](
                                                           const std::string& file, const std::string& original) {
                                 ReadingTrash::move(file, original, environment, env);
                             })) {}

void ReadingDeletions::changed() const {
    if (changed_) changed_();
}

// The coroutine is given a shared pointer to this object, which keeps it alive across the awaits
// even if the caller lets go.
Task<ReadingDeletions::DeleteOutcome> ReadingDeletions::remove(UUID id) { return removeIn(shared_from_this(), id); }

Task<ReadingDeletions::DeleteOutcome> ReadingDeletions::removeIn(std::shared_ptr<ReadingDeletions> self, UUID id) {
    ReadingListState& state = *self->state_;
    // Refused before any mark is set, so a read-only entry stays exactly as it was.
    if (state.readOnly.contains(id)) co_return DeleteOutcome::failed(std::string(deletionsReadOnly));
    Task<void> waiting = self->writes_->whileHeld();
    co_await std::move(waiting);
    ReadingEntry* found = state.find(id);
    // A second request for the same reading ends here as `done`, without a note. `deletePending`
    // is optional, and an unset one does not equal true.
    if (!found || found->deletePending == true || self->deleting_.contains(id)) co_return DeleteOutcome::done();
    // Set before the next await, so a request arriving during it already sees the mark.
    found->deletePending = true;
    self->changed();
    Task<void> holding = self->writes_->hold();
    co_await std::move(holding);
    if (state.writable) {
        Task<bool> writing = self->writes_->saved(false, true);
        const bool written = co_await std::move(writing);
        if (!written) {
            // The mark could not be saved, so it is taken back. The entry is looked up anew
            // because the earlier pointer may have become invalid during the awaits.
            if (ReadingEntry* marked = state.find(id)) marked->deletePending.reset();
            self->writes_->releaseWrites();
            self->writes_->save();
            self->changed();
            const ReadingEntry* again = state.find(id);
            // For an entry titled Dune and no notice, the text is “Dune” was not deleted: the
            // Reading list could not be saved. An entry that has gone meanwhile is called The
            // reading.
            co_return DeleteOutcome::failed("\u201C" + (again ? again->title : std::string("The reading")) +
                                            "\u201D was not deleted: " +
                                            (state.notice ? *state.notice
                                                          : std::string("the Reading list could not be saved.")));
        }
    }
    // Matches the `hold` above on the path where the mark was saved or the list is not writable;
    // the failing path releases for itself.
    self->writes_->releaseWrites();
    ReadingWorkQueue* const queue = self->queue_ ? self->queue_() : nullptr;
    if (queue && queue->running() == id) {
        // Inserted before `stop`, so the id is already there if the making ends during that call.
        // The files are left until then, though the caller gets `done` now.
        self->deleteWhenStopped_.insert(id);
        queue->stop(id);
        self->changed();
        co_return DeleteOutcome::done();
    }
    if (queue) queue->stop(id);
    self->changed();
    Task<DeleteOutcome> finishing = finishIn(self, id);
    DeleteOutcome outcome = co_await std::move(finishing);
    self->changed();
    co_return outcome;
}

Task<ReadingDeletions::DeleteOutcome> ReadingDeletions::finish(UUID id) { return finishIn(shared_from_this(), id); }

Task<ReadingDeletions::DeleteOutcome> ReadingDeletions::finishIn(std::shared_ptr<ReadingDeletions> self, UUID id) {
    ReadingListState& state = *self->state_;
    const ReadingEntry* found = state.find(id);
    if (!found) co_return DeleteOutcome::done();
    // `insert` reports false when another deletion already has this id; that one then carries on
    // alone.
    if (!self->deleting_.insert(id).second) co_return DeleteOutcome::done();
    // A copy, because the pointer into the list may not survive the await below.
    const ReadingEntry entry = *found;
    if (self->forget_) self->forget_(id);
    Task<ReadingLibrary::DeleteResult> cleaning = self->cleanUp(entry);
    const ReadingLibrary::DeleteResult result = co_await std::move(cleaning);
    if (result.problem) {
        // A failed deletion keeps the entry, with the problem and the place of any file set aside
        // written into it. Taking the id out of `deleting_` afterwards lets the user try again.
        if (ReadingEntry* kept = state.find(id)) {
            *kept = ReadingLibrary::afterFailedDelete(*kept, *result.problem, result.aside);
        }
        self->writes_->save();
        self->deleting_.erase(id);
        co_return DeleteOutcome::failed(*result.problem);
    }
    std::erase_if(state.all, [&](const ReadingEntry& gone) { return gone.id == id; });
    // Called a second time to drop whatever was recorded about the id while the files were being
    // deleted.
    if (self->forget_) self->forget_(id);
    self->writes_->save();
    self->clearDeleteNotice(id);
    self->deleting_.erase(id);
    co_return DeleteOutcome::done(result.note);
}

void ReadingDeletions::finishLater(const UUID& id) {
    (void)launch(main_, finishLaterIn(shared_from_this(), id));
}

// Nobody waits for this outcome, so it goes into the shared notice. A failure's text is also
// remembered by id, so a later successful deletion can take that notice down; a note is not
// remembered and stays up.
Task<void> ReadingDeletions::finishLaterIn(std::shared_ptr<ReadingDeletions> self, UUID id) {
    Task<DeleteOutcome> finishing = finishIn(self, id);
    const DeleteOutcome outcome = co_await std::move(finishing);
    if (outcome.kind == DeleteOutcome::Kind::failed) {
        self->state_->notice = outcome.text;
        self->deleteNotices_.insert_or_assign(id, *outcome.text);
    } else if (outcome.text) {
        self->state_->notice = outcome.text;
    }
    self->changed();
}

// The worker gets copies of all it needs and does not touch this object. An AUREN_SUPPORT_DIR that
// is unset or empty gives no named folder.
Task<ReadingLibrary::DeleteResult> ReadingDeletions::cleanUp(ReadingEntry entry) const {
    Task<ReadingLibrary::DeleteResult> cleaning =
        offload([entry = std::move(entry), store = store_, support = support_, environment = environment_,
                 env = env_, trash = trash_](std::stop_token token) {
            std::string root;
            try {
                const auto configured = environment.find("AUREN_SUPPORT_DIR");
                std::optional<std::string> named;
                if (configured != environment.end() && !configured->second.empty()) named = configured->second;
                root = ReadingOutput::readingsRoot(env, support, named, false);
                // With a root of /data/Auren/Readings, /data/Auren must exist. If it does not, the
                // deletion is reported as failed before any file is looked for, so the entry stays
                // and keeps its `outputAside`.
                const std::string parent = std::filesystem::path(root).parent_path().string();
                if (!ReadingOutput::exists(parent)) throw AurenError::unavailable(parent + " is not available.");
            } catch (const std::exception& error) {
                return ReadingLibrary::DeleteResult{
                    "Its rendered parts could not be found: " + std::string(error.what()) + " Try Delete again.",
                    entry.outputAside, std::nullopt};
            }
            return ReadingLibrary::deleteFiles(
                env, ReadingLibrary::DeleteRequest{entry, root, *store, trash,
                                                   [token] { return token.stop_requested(); }});
        });
    co_return co_await std::move(cleaning);
}

void ReadingDeletions::clearDeleteNotice(const UUID& id) {
    const auto found = deleteNotices_.find(id);
    if (found == deleteNotices_.end()) return;
    // The notice is cleared only if it still shows this deletion's text; one put up later by
    // something else is left in place.
    if (state_->notice == found->second) state_->notice.reset();
    deleteNotices_.erase(found);
}

}  // namespace auren
