/*
 * Holds the Reading list's state and joins its store, the helpers for writes, deletions and file
 * checks, and the queue that makes readings. start loads the list once, and adopt puts it in
 * place, resumes unfinished readings and carries on pending deletions. Adding, retrying and taking
 * back a quit each change the entries, save them and only then enqueue work. The helpers' and
 * queue's callbacks hold the controller weakly, so one that arrives late does nothing.
 */
#include "AurenAppModel/Reading/ReadingController.hpp"

#include <algorithm>
#include <exception>
#include <stop_token>
#include <utility>

#include "AurenContent/ReadingLibrary/ReadingLaunchPolicy.hpp"
#include "AurenContent/ReadingLibrary/Sharing/ReadingSharing.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenSynthesis/Voices/ReadingSpeed.hpp"

namespace auren {

namespace {

// The queue's work for one reading: the maker given, else the
// controller's own making, run while the controller lives.
Task<void> readingControllerWork(std::weak_ptr<ReadingController> weak, ReadingWorkQueue::Work work, UUID id) {
    // Only looks whether the controller still exists and takes no strong reference, so waiting for
    // the work does not keep it alive.
    if (weak.expired()) co_return;
    if (!work) throw AurenError::unavailable("This build of Murmel cannot make readings.");
    Task<void> making = work(id);
    co_await std::move(making);
}

}  // namespace

std::shared_ptr<ReadingController> ReadingController::make(Request request) {
    // Taken out before the request is handed on; the constructor does not read these members, and
    // wire needs them afterwards.
    Seams seams{std::move(request.saveList), std::move(request.awaitSave), std::move(request.trash),
                std::move(request.fileStatus), std::move(request.revalidate)};
    std::shared_ptr<ReadingController> controller(new ReadingController(std::move(request)));
    wire(controller, std::move(seams));
    return controller;
}

// A separate step after construction, because the callbacks need a weak reference and none can be
// had before a shared pointer owns the controller.
void ReadingController::wire(const std::shared_ptr<ReadingController>& controller, Seams seams) {
    const std::weak_ptr<ReadingController> weak = controller;
    if (!seams.saveList) {
        // Captures the store and not the controller, so the store stays alive for as long as this
        // function does.
        seams.saveList = [store = controller->store_](const std::vector<ReadingEntry>& entries, bool growing) {
            store->save(entries, growing);
        };
    }
    // Made first, since the deletions and the file checks below are both given this object.
    controller->writes_ = ReadingListWrites::make(ReadingListWrites::Request{
        .main = controller->main_,
        .state = controller->state_,
        .saveList = std::move(seams.saveList),
        .awaitSave = std::move(seams.awaitSave),
        .changed =
            [weak] {
                if (const auto self = weak.lock()) self->changed();
            },
    });
    controller->deletions_ = ReadingDeletions::make(ReadingDeletions::Request{
        .main = controller->main_,
        .state = controller->state_,
        .writes = controller->writes_,
        .store = controller->store_,
        .support = controller->support_,
        .environment = controller->environment_,
        .env = controller->env_,
        .queue = [weak]() -> ReadingWorkQueue* {
            // The strong reference ends with this call, so the returned pointer is good only while
            // something else keeps the controller alive. Null means that the controller is gone.
            const auto self = weak.lock();
            return self ? &self->queue() : nullptr;
        },
        .forget =
            [weak](const UUID& id) {
                // files_ is set further down in wire; this callback reads it when it runs, so it
                // must not run before wiring is done.
                if (const auto self = weak.lock()) {
                    self->activity_.erase(id);
                    self->files_->forget(id);
                }
            },
        .changed =
            [weak] {
                if (const auto self = weak.lock()) self->changed();
            },
        .trash = std::move(seams.trash),
    });
    controller->files_ = ReadingFileChecks::make(ReadingFileChecks::Request{
        .main = controller->main_,
        .state = controller->state_,
        .writes = controller->writes_,
        .changed =
            [weak] {
                if (const auto self = weak.lock()) self->changed();
            },
        .status = std::move(seams.fileStatus),
        .revalidate = std::move(seams.revalidate),
    });
    controller->finished_ = ReadingFinishedFiles::make(ReadingFinishedFiles::Request{
        .env = controller->env_,
        .sharingRoot = controller->sharingRoot_,
        .refreshFiles =
            [weak] {
                if (const auto self = weak.lock()) self->refreshFiles();
            },
    });
}

// support is copied and not moved, because the store's initialiser reads request.support again at
// the end. env_ and environment_ must be declared before sharingRoot_, and env_ before store_,
// since those initialisers read the members.
ReadingController::ReadingController(Request request)
    : main_(std::move(request.main)),
      env_(request.env.get()),
      environment_(std::move(request.environment)),
      support_(request.support),
      preferences_(std::move(request.preferences)),
      pronunciations_(std::move(request.pronunciations)),
      work_(std::move(request.work)),
      renderer_(std::move(request.renderer)),
      installedNaturalVoices_(std::move(request.installedNaturalVoices)),
      interfaceLanguages_(std::move(request.interfaceLanguages)),
      sharingRoot_(request.sharingRoot ? std::move(request.sharingRoot)
                                       : std::function<std::optional<std::string>()>(
                                             [env = env_, environment = environment_]() -> std::optional<std::string> {
                                                 return ReadingLibrary::sharingRoot(environment, env);
                                             })),
      webPage_(std::move(request.webPage)),
      store_(std::make_shared<ReadingLibraryStore>(request.support + "/ReadingLibrary", env_)) {}

void ReadingController::changed() const {
    if (onChange) onChange();
}

void ReadingController::start() {
    if (started_) return;
    started_ = true;
    // The load gets the store, sharing root and environment directly and the controller only
    // weakly, so reading the list does not depend on the controller staying alive.
    loading_ = launch(main_, load(weak_from_this(), store_, sharingRoot_, env_));
}

Task<void> ReadingController::load(std::weak_ptr<ReadingController> weak, std::shared_ptr<ReadingLibraryStore> store,
                                   std::function<std::optional<std::string>()> sharingRoot, SystemEnv env) {
    Task<std::optional<ReadingLibraryStore::Loaded>> reading =
        readList(std::move(store), [sharingRoot = std::move(sharingRoot), env] {
            try {
                if (const std::optional<std::string> root = sharingRoot ? sharingRoot() : std::nullopt) {
                    ReadingLibrary::sweepSharingFolders(env, *root);
                }
            } catch (const std::exception&) {
                // The sharing copies of ended processes stay until the next start.
            }
        });
    std::optional<ReadingLibraryStore::Loaded> loaded = co_await std::move(reading);
    const auto self = weak.lock();
    if (!self) co_return;
    // No result becomes an empty list with the unreadable notice, marked unwritable and
    // unavailable, so addIn refuses new readings and asks for a reload.
    if (!loaded) loaded = ReadingLibraryStore::Loaded{{}, std::string(unreadable), false, true};
    self->adopt(std::move(*loaded));
}

void ReadingController::adopt(ReadingLibraryStore::Loaded loaded) {
    ReadingListState& state = *state_;
    state.listLoaded = true;
    state.notice = loaded.notice;
    state.writable = loaded.writable;
    state.indexUnavailable = loaded.unavailable;
    // Cleared first, so no id of an earlier adoption stays. In an unwritable list every loaded id
    // is then added, which makes retry refuse it.
    state.readOnly.clear();
    if (!loaded.writable) {
        for (const ReadingEntry& entry : loaded.entries) state.readOnly.insert(entry.id);
    }
    ReadingLibrary::LaunchPlan plan = ReadingLibrary::launchPlan(loaded);
    std::vector<ReadingEntry> all = std::move(plan.entries);
    // Pending deletions stay in the full list until they are finished; entries() leaves out those
    // marked deletePending.
    all.insert(all.end(), plan.deletions.begin(), plan.deletions.end());
    // Newest first. The sort is stable, so entries with the same time keep their order and a tie
    // alone does not make the list differ from the loaded one below.
    std::stable_sort(all.begin(), all.end(),
                     [](const ReadingEntry& left, const ReadingEntry& right) { return left.created > right.created; });
    state.all = std::move(all);
    if (state.all != loaded.entries) save();
    for (const UUID& id : plan.resume) queue().enqueue(id);
    for (const ReadingEntry& pending : plan.deletions) finishDeleteLater(pending.id);
    refreshFiles();
    changed();
}

std::vector<ReadingEntry> ReadingController::entries() const {
    std::vector<ReadingEntry> shown;
    for (const ReadingEntry& entry : state_->all)
        if (entry.deletePending != true) shown.push_back(entry);
    return shown;
}

// Also finds an entry whose deletion is pending, which entries() hides.
std::optional<ReadingEntry> ReadingController::entry(const UUID& id) const {
    for (const ReadingEntry& entry : state_->all)
        if (entry.id == id) return entry;
    return std::nullopt;
}

std::optional<std::string> ReadingController::runningTitle() const {
    // Reads queue_ directly, because queue() would create the queue just to learn that nothing
    // runs.
    if (!queue_ || !queue_->running()) return std::nullopt;
    const std::optional<ReadingEntry> running = entry(*queue_->running());
    if (!running) return std::nullopt;
    return running->title;
}

Task<UUID> ReadingController::add(ReadingSource source, std::optional<std::string> voice, double speed,
                                  std::optional<ReadableDocument> document) {
    // Passes a strong reference into the coroutine, so the controller lives until the addition has
    // succeeded or failed.
    return addIn(shared_from_this(), std::move(source), std::move(voice), speed, std::move(document));
}

Task<UUID> ReadingController::addIn(std::shared_ptr<ReadingController> self, ReadingSource source,
                                    std::optional<std::string> voice, double speed,
                                    std::optional<ReadableDocument> document) {
    ReadingListState& state = *self->state_;
    if (!state.listLoaded) throw AurenError::unavailable(std::string(stillReading));
    if (!state.writable) {
        // This call fails whatever the reload brings; the caller has to add the reading again.
        self->reloadIfUnavailable();
        throw AurenError::unavailable("New readings are not made while the Reading list cannot be saved" +
                                      (state.notice ? ": " + *state.notice : std::string(".")));
    }
    const UUID id = UUID::random();
    ReadingEntry made = ReadingEntry::make(id, self->env_.wallNow(), std::move(source), std::move(voice),
                                           ReadingSpeed::clamped(speed));
    made.folder = self->preferences_.folder();
    made.folderIsDefault = self->preferences_.isDefaultFolder();
    // The text is saved before the entry joins the list, so an error here leaves the list as it
    // was.
    if (document) {
        Task<void> saving = self->saveText(*document, made);
        co_await std::move(saving);
    }
    // Both outcomes of the write below end this hold with one releaseWrites call.
    Task<void> holding = self->writes_->hold();
    co_await std::move(holding);
    state.all.insert(state.all.begin(), made);
    // Marks the id only while its first write is undecided; it is erased as soon as the result is
    // known.
    state.pendingAdditions.insert(id);
    Task<bool> writing = self->writes_->saved(true, true);
    const bool ok = co_await std::move(writing);
    state.pendingAdditions.erase(id);
    if (ok) {
        self->writes_->releaseWrites();
        self->changed();
        self->queue().enqueue(id);
        co_return id;
    }
    // The reason now: the list's next write, started below, may succeed and
    // clear the notice before the text is removed.
    const std::string why = state.notice ? *state.notice : std::string("the Reading list could not be saved.");
    // Removed by id and not from the front, because the list may have changed while the write was
    // awaited.
    std::erase_if(state.all, [&](const ReadingEntry& entry) { return entry.id == id; });
    self->writes_->releaseWrites();
    self->save();
    if (document) {
        Task<void> removing = self->removeText(id);
        co_await std::move(removing);
    }
    self->changed();
    throw AurenError::io("The reading was not added: " + why);
}

std::optional<std::string> ReadingController::retry(const UUID& id) {
    if (state_->readOnly.contains(id)) return std::string(readOnlyAnswer);
    ReadingEntry* found = state_->find(id);
    // Only a failed or stopped reading is queued again. An unknown id or another state gives
    // nullopt, just as a successful retry does, so only a refusal for a read-only entry returns
    // text.
    if (!found || (found->state != ReadingEntry::State::failed && found->state != ReadingEntry::State::stopped)) {
        return std::nullopt;
    }
    found->state = ReadingEntry::State::queued;
    found->message.reset();
    save();
    changed();
    queue().enqueue(id);
    return std::nullopt;
}

ReadingWorkQueue& ReadingController::queue() {
    // Built on first use. The callbacks set below are weak because the controller owns the queue,
    // and a strong reference in them would form a cycle that keeps both alive.
    if (queue_) return *queue_;
    const std::weak_ptr<ReadingController> weak = weak_from_this();
    ReadingWorkQueue::Work work = work_;
    // Work given in the request goes before the renderer. With neither, `work` stays empty and
    // readingControllerWork fails each reading with its message.
    if (!work && renderer_) work = [weak](UUID id) { return makeReading(weak, id); };
    queue_ = ReadingWorkQueue::make(main_, [weak, work = std::move(work)](UUID id) {
        return readingControllerWork(weak, work, id);
    });
    queue_->onStart = [weak](const UUID& id) {
        if (const auto self = weak.lock()) self->started(id);
    };
    queue_->onEnd = [weak](const UUID& id, const ReadingWorkQueue::Outcome& outcome) {
        if (const auto self = weak.lock()) self->ended(id, outcome);
    };
    queue_->onAbandonedEnd = [weak](const UUID& id) {
        if (const auto self = weak.lock()) self->abandonedEnded(id);
    };
    return *queue_;
}

bool ReadingController::prepareForQuit(bool keep) {
    // The entries get their quit state and are written before the queue shuts down, so this write
    // does not depend on how the running work ends.
    state_->all = ReadingLibrary::forQuit(std::move(state_->all), keep);
    const bool written = saveNow();
    // False means that a writable list could not be written. An unwritable list gives true even
    // though nothing was saved, so it does not count as a failure.
    const bool ok = state_->writable ? written : true;
    queue().shutDown();
    activity_.clear();
    preparedForQuit_ = true;
    return ok;
}

void ReadingController::quitCancelled() {
    // Acts only after prepareForQuit; clearing the flag makes a second call do nothing.
    if (!preparedForQuit_) return;
    preparedForQuit_ = false;
    ReadingLibrary::Relaunch relaunch = ReadingLibrary::afterLaunch(state_->all);
    // Undoes the shutDown of prepareForQuit, and must come before the enqueue calls at the end.
    queue().reopen();
    state_->all = std::move(relaunch.entries);
    const std::optional<UUID> running = queue().running();
    std::vector<UUID> finished;
    // Collected first, because the next loop erases from the set walked here. With A and B waiting
    // and A still running, only B is finished now and A stays in the set.
    for (const UUID& id : deletions_->whenStopped())
        if (id != running) finished.push_back(id);
    for (const UUID& id : finished) {
        deletions_->whenStopped().erase(id);
        finishDeleteLater(id);
    }
    save();
    for (const UUID& id : relaunch.resume) queue().enqueue(id);
    changed();
}

}  // namespace auren
