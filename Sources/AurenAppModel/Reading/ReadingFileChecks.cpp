/*
 * Compares finished readings with their files in passes that switch between the main executor and
 * workers. `refreshFiles` raises a flag and starts `run` if none is going, and `run` repeats
 * `checkFiles` until the flag stays down. Each pass copies the finished entries, reads their
 * statuses into `files_`, then hashes changed files and sorts the answers into `checksummed_` or
 * `unreadable_`. `fileProblem` and `finishedFile` answer from these records without touching the
 * disk. As the list can change during an await, `current` is asked before a result is applied to
 * an entry.
 */
#include "AurenAppModel/Reading/ReadingFileChecks.hpp"

#include <algorithm>
#include <exception>
#include <stop_token>
#include <utility>

#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

// Objects are created under a shared pointer because `refreshFiles` hands `shared_from_this` to
// its task.
std::shared_ptr<ReadingFileChecks> ReadingFileChecks::make(Request request) {
    return std::shared_ptr<ReadingFileChecks>(new ReadingFileChecks(std::move(request)));
}

ReadingFileChecks::ReadingFileChecks(Request request)
    : main_(request.main),
      state_(std::move(request.state)),
      writes_(std::move(request.writes)),
      changed_(std::move(request.changed)),
      status_(request.status ? std::move(request.status) : StatusStep(ReadingLibrary::fileStatus)),
      revalidate_(request.revalidate ? std::move(request.revalidate)
                                     : RevalidateStep([](const ReadingEntry& entry,
                                                         const ReadingLibrary::FileVersion& found,
                                                         const std::function<bool()>& isCancelled) {
                                           return ReadingLibrary::revalidate(entry, found, isCancelled);
                                       })) {}

void ReadingFileChecks::changed() const {
    if (changed_) changed_();
}

// The flag is raised before the running test, so a call during a pass is not lost: three calls in
// one pass lead to one more pass. If the executor is gone, `running_` is lowered again so that
// `isChecking` does not stay true.
void ReadingFileChecks::refreshFiles() {
    filesCheckAgain_ = true;
    if (running_) return;
    running_ = true;
    const std::shared_ptr<Executor> main = main_.lock();
    if (!main) {
        running_ = false;
        return;
    }
    (void)launch(main, run(shared_from_this()));
}

Task<void> ReadingFileChecks::run(std::shared_ptr<ReadingFileChecks> self) {
    while (self->filesCheckAgain_) {
        // Lowered before the pass, not after it, so that a request made while the pass waits
        // survives to the loop's next test.
        self->filesCheckAgain_ = false;
        Task<void> pass = checkFiles(self);
        co_await std::move(pass);
    }
    self->running_ = false;
}

// Tells whether a copied entry still describes the listed one: still there, still done, with the
// same output and recorded identity. A reading made anew or given a new identity during an await
// fails this, and the old result is not applied to it.
bool ReadingFileChecks::current(const ReadingEntry& snapshot) const {
    const ReadingEntry* now = state_->find(snapshot.id);
    return now && now->state == ReadingEntry::State::done && now->output == snapshot.output &&
           now->outputIdentity == snapshot.outputIdentity;
}

Task<void> ReadingFileChecks::checkFiles(std::shared_ptr<ReadingFileChecks> self) {
    // Statuses are matched to these copies by index, so the snapshot must keep its order for the
    // whole pass.
    std::vector<ReadingEntry> snapshot;
    for (const ReadingEntry& entry : self->state_->all)
        if (entry.state == ReadingEntry::State::done && entry.deletePending != true) snapshot.push_back(entry);

    std::vector<ReadingLibrary::FileStatus> statuses;
    try {
        Task<std::vector<ReadingLibrary::FileStatus>> reading =
            offload([snapshot, status = self->status_](std::stop_token) {
                std::vector<ReadingLibrary::FileStatus> found;
                for (const ReadingEntry& entry : snapshot) found.push_back(status(entry));
                return found;
            });
        statuses = co_await std::move(reading);
    } catch (const std::exception&) {
        statuses.clear();
    }

    // If reading the statuses failed, the list is empty: five entries and no statuses give zero
    // pairs. `files_` then becomes empty, no file problem is reported and nothing is hashed.
    const std::size_t pairs = std::min(snapshot.size(), statuses.size());
    std::unordered_map<UUID, ReadingLibrary::FileStatus> files;
    for (std::size_t index = 0; index < pairs; ++index)
        if (self->current(snapshot[index])) files.insert_or_assign(snapshot[index].id, statuses[index]);
    // The map is built afresh in each pass, so readings no longer done drop out. Listeners are
    // told only when something differs.
    if (files != self->files_) {
        self->files_ = std::move(files);
        self->changed();
    }

    for (std::size_t index = 0; index < pairs; ++index) {
        const ReadingEntry& entry = snapshot[index];
        const auto* changedFile = std::get_if<ReadingLibrary::FileStatus::Changed>(&statuses[index].state);
        // Without a recorded hash there is nothing to compare with, and a read-only entry could
        // not take the new identity.
        if (!changedFile || !entry.outputSHA256 || self->state_->readOnly.contains(entry.id)) continue;
        const ReadingLibrary::FileVersion found = changedFile->found;
        const auto compared = self->checksummed_.find(entry.id);
        // This very version has been hashed before. If the file changes again its version differs
        // and it is hashed once more.
        if (compared != self->checksummed_.end() && compared->second == found) continue;
        // Hashing an earlier file in this loop may have taken a while, so the entry is checked
        // again before work starts on it.
        if (!self->current(entry)) continue;

        // While the id is in this set, `fileProblem` answers `checking`. It is taken out after the
        // await whether the hash succeeded or threw.
        self->checksumming_.insert(entry.id);
        ReadingLibrary::Revalidation result{ReadingLibrary::Revalidation::Unknown{}};
        try {
            Task<ReadingLibrary::Revalidation> hashing =
                offload([entry, found, revalidate = self->revalidate_](std::stop_token token) {
                    return revalidate(entry, found, [token] { return token.stop_requested(); });
                });
            result = co_await std::move(hashing);
        } catch (const std::exception&) {
            result = ReadingLibrary::Revalidation{ReadingLibrary::Revalidation::Unknown{}};
        }
        self->checksumming_.erase(entry.id);

        if (const auto* same = std::get_if<ReadingLibrary::Revalidation::Same>(&result.answer)) {
            self->checksummed_.insert_or_assign(entry.id, found);
            self->unreadable_.erase(entry.id);
            if (self->current(entry)) {
                // The content is the recorded one, so the entry takes the identity of the file
                // found. `current` has just shown that the entry exists, so `find` is not null
                // here.
                self->state_->find(entry.id)->outputIdentity = same->identity;
                self->writes_->save();
                // `files_` still calls this file changed, and with its version now in
                // `checksummed_` the answer would be `gone`. Another pass reads the status against
                // the new identity.
                self->filesCheckAgain_ = true;
            } else {
                self->changed();
            }
        } else if (std::holds_alternative<ReadingLibrary::Revalidation::Different>(result.answer)) {
            // Remembering the version makes `fileProblem` answer `gone` and spares later passes
            // the same hash.
            self->checksummed_.insert_or_assign(entry.id, found);
            self->unreadable_.erase(entry.id);
            self->changed();
        } else {
            // Kept out of `checksummed_`, so the next pass that finds the file changed tries to
            // hash it again.
            self->unreadable_.insert_or_assign(entry.id, found);
            self->changed();
        }
    }
    self->prune();
}

// A hash that ends after its reading left the list can put the id back after `forget`; such
// leftovers are removed here. `files_` needs no pruning because each pass replaces it.
void ReadingFileChecks::prune() {
    std::unordered_set<UUID> listed;
    for (const ReadingEntry& entry : state_->all) listed.insert(entry.id);
    std::erase_if(checksummed_, [&](const auto& item) { return !listed.contains(item.first); });
    std::erase_if(unreadable_, [&](const auto& item) { return !listed.contains(item.first); });
}

// `checksumming_` is not touched, because the pass that put the id there takes it out itself.
void ReadingFileChecks::forget(const UUID& id) {
    files_.erase(id);
    checksummed_.erase(id);
    unreadable_.erase(id);
}

// The order of the tests decides the answer. A running hash comes before an earlier read failure,
// so a retry shows as `checking`, and a failure counts only for the version it was recorded for.
std::optional<ReadingFileChecks::FileProblem> ReadingFileChecks::fileProblem(const ReadingEntry& entry) const {
    if (entry.state != ReadingEntry::State::done) return std::nullopt;
    const auto known = files_.find(entry.id);
    if (known == files_.end()) return std::nullopt;
    const ReadingLibrary::FileStatus& status = known->second;
    if (std::holds_alternative<ReadingLibrary::FileStatus::Available>(status.state)) return std::nullopt;
    if (const auto* unavailable = std::get_if<ReadingLibrary::FileStatus::Unavailable>(&status.state)) {
        return FileProblem::unavailable(unavailable->text);
    }
    if (std::holds_alternative<ReadingLibrary::FileStatus::Missing>(status.state)) return FileProblem::gone();
    const ReadingLibrary::FileVersion& found = std::get<ReadingLibrary::FileStatus::Changed>(status.state).found;
    if (checksumming_.contains(entry.id)) return FileProblem::checking();
    const auto unreadable = unreadable_.find(entry.id);
    if (unreadable != unreadable_.end() && unreadable->second == found) {
        return FileProblem::unavailable(std::string(unreadableReason));
    }
    // A pass can hash this file, so it counts as `gone` only once this version was compared and,
    // without a matching content, is still listed as changed. Until then the answer is `checking`.
    if (entry.outputSHA256 && !state_->readOnly.contains(entry.id)) {
        const auto compared = checksummed_.find(entry.id);
        return compared != checksummed_.end() && compared->second == found ? FileProblem::gone()
                                                                          : FileProblem::checking();
    }
    // With no recorded hash, or in a read-only entry, no comparison will follow, so a changed file
    // counts as `gone` at once.
    return FileProblem::gone();
}

// Needs a done reading, an output URL and a status of `Available` from a pass; otherwise there is
// no file to offer. The size is passed on as found and may be empty.
std::optional<ReadingFileChecks::FinishedFile> ReadingFileChecks::finishedFile(const ReadingEntry& entry) const {
    if (entry.state != ReadingEntry::State::done) return std::nullopt;
    const std::optional<std::string> url = entry.outputURL();
    if (!url) return std::nullopt;
    const auto known = files_.find(entry.id);
    if (known == files_.end()) return std::nullopt;
    const auto* available = std::get_if<ReadingLibrary::FileStatus::Available>(&known->second.state);
    if (!available) return std::nullopt;
    return FinishedFile{*url, available->size};
}

}  // namespace auren
