#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "AurenAppModel/Reading/ReadingListState.hpp"
#include "AurenAppModel/Reading/ReadingListWrites.hpp"
#include "AurenContent/ReadingLibrary/Deletion/ReadingLibraryDelete.hpp"
#include "AurenContent/ReadingLibrary/ReadingLibraryStore.hpp"
#include "AurenContent/ReadingQueue/ReadingWorkQueue.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// Deletes readings so that nothing stops half-way: the entry is marked and
// the mark saved, its making stopped, its files deleted off the main
// executor, and only then is it taken out and the list saved again. A
// reading being made is deleted once its making has ended; a deletion that
// cannot finish keeps the entry with the reason; a mark a crash left is
// finished at the next launch. Used on the main executor.
class ReadingDeletions : public std::enable_shared_from_this<ReadingDeletions> {
public:
    struct DeleteOutcome {
        enum class Kind { done, failed };

        Kind kind = Kind::done;
        // `done`: a note for the user, if any; `failed`: the message.
        std::optional<std::string> text;

        static DeleteOutcome done(std::optional<std::string> note = std::nullopt) { return {Kind::done, std::move(note)}; }
        static DeleteOutcome failed(std::string message) { return {Kind::failed, std::move(message)}; }

        bool operator==(const DeleteOutcome&) const = default;
    };

    struct Request {
        std::shared_ptr<Executor> main;
        std::shared_ptr<ReadingListState> state;
        std::shared_ptr<ReadingListWrites> writes;
        std::shared_ptr<ReadingLibraryStore> store;
        // The support folder and the environment whose AUREN_SUPPORT_DIR,
        // data folder and user the Readings folder and the Trash follow.
        std::string support;
        Environment environment;
        // Copied: it need only last the call.
        std::reference_wrapper<const SystemEnv> env;
        // The work queue; none once its owner is gone.
        std::function<ReadingWorkQueue*()> queue;
        // The reading's progress and file records are dropped.
        std::function<void(const UUID&)> forget;
        std::function<void()> changed;
        // Default: the freedesktop Trash of `environment`.
        ReadingLibrary::TrashStep trash{};
    };

    static std::shared_ptr<ReadingDeletions> make(Request request);
    ReadingDeletions(const ReadingDeletions&) = delete;
    ReadingDeletions& operator=(const ReadingDeletions&) = delete;

    // Deletes the reading: `done` (with a note, if any) when it is gone or
    // will go once its making stopped, or when there was nothing to do;
    // `failed` with the message when it stays.
    Task<DeleteOutcome> remove(UUID id);
    // Deletes a marked reading's files, then its entry.
    Task<DeleteOutcome> finish(UUID id);
    // `finish` in a task of its own, its failure or note put up as the notice.
    void finishLater(const UUID& id);

    // Readings deleted while being made, finished when the making ends.
    std::unordered_set<UUID>& whenStopped() noexcept { return deleteWhenStopped_; }
    bool isDeleting(const UUID& id) const { return deleting_.contains(id); }

private:
    explicit ReadingDeletions(Request request);

    static Task<DeleteOutcome> removeIn(std::shared_ptr<ReadingDeletions> self, UUID id);
    static Task<DeleteOutcome> finishIn(std::shared_ptr<ReadingDeletions> self, UUID id);
    static Task<void> finishLaterIn(std::shared_ptr<ReadingDeletions> self, UUID id);
    Task<ReadingLibrary::DeleteResult> cleanUp(ReadingEntry entry) const;
    void clearDeleteNotice(const UUID& id);
    void changed() const;

    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<ReadingListState> state_;
    const std::shared_ptr<ReadingListWrites> writes_;
    const std::shared_ptr<ReadingLibraryStore> store_;
    const std::string support_;
    const Environment environment_;
    const SystemEnv env_;
    const std::function<ReadingWorkQueue*()> queue_;
    const std::function<void(const UUID&)> forget_;
    const std::function<void()> changed_;
    const ReadingLibrary::TrashStep trash_;
    std::unordered_set<UUID> deleteWhenStopped_;
    std::unordered_set<UUID> deleting_;
    std::unordered_map<UUID, std::string> deleteNotices_;
};

}  // namespace auren
