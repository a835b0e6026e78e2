/*
 * Hands on a done reading's file through three coroutines, each built on the one before: `openIn`
 * verifies and opens it, `copyIn` copies from that descriptor, `chaptersIn` cuts chapters from
 * that copy. The public methods lock `self_` and pass the shared pointer on, so the object lives
 * until the work ends, even when its caller lets go of it. `self_` is set in `make`, which must
 * therefore have built the object.
 */
#include "AurenAppModel/Reading/ReadingFinishedFiles.hpp"

#include <exception>
#include <filesystem>
#include <stop_token>

#include "AurenContent/ReadingChapters/ReadingChapterFiles.hpp"
#include "AurenContent/ReadingLibrary/ReadingOutputStatus.hpp"
#include "AurenContent/ReadingLibrary/Sharing/ReadingSharing.hpp"
#include "AurenContent/ReadingPipeline/ReadingResumeVoice.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren {

namespace {

// The copy's UUID folder goes once the chapter files are made or failed;
// the caller does not wait for it.
struct ChapterCopyRemoval {
    // The copied file's path, not its folder's: the destructor takes the parent.
    std::string copy;
    SystemEnv env;
    // Not owned; must outlive this object.
    WorkerPool* workers;

    ChapterCopyRemoval(std::string copy, SystemEnv env, WorkerPool* workers)
        : copy(std::move(copy)), env(std::move(env)), workers(workers) {}
    // A copy would remove the same folder a second time.
    ChapterCopyRemoval(const ChapterCopyRemoval&) = delete;
    ChapterCopyRemoval& operator=(const ChapterCopyRemoval&) = delete;
    ~ChapterCopyRemoval() {
        // Captures copies, as the job may run after this object is gone.
        auto remove = [copy = copy, env = env](std::stop_token) {
            // For a copy at "/share/U/Book.m4b" the folder is "/share/U", removed as "U" under
            // "/share".
            const std::filesystem::path folder = std::filesystem::path(copy).parent_path();
            // The removal may run inside the destructor, where an escaping exception would end the
            // process.
            try {
                AtomicFile::removeTree({folder.filename().string()}, folder.parent_path(), env);
            } catch (const std::exception& error) {
                Log("reading").error("Could not remove a chapter files copy: %{public}s", {error.what()});
            }
        };
        // When `submit` answers false the removal runs here, and the destructor waits for it.
        if (!workers->submit(remove)) remove(std::stop_token());
    }
};

}  // namespace

std::shared_ptr<const ReadingFinishedFiles> ReadingFinishedFiles::make(Request request) {
    // The `Private` argument keeps other code from constructing one, while the constructor stays
    // public for `make_shared`.
    auto made = std::make_shared<ReadingFinishedFiles>(Private{}, std::move(request));
    made->self_ = made;
    return made;
}

Task<UniqueFD> ReadingFinishedFiles::open(ReadingEntry entry) const { return openIn(self_.lock(), std::move(entry)); }

Task<std::string> ReadingFinishedFiles::shareableCopy(ReadingEntry entry) const {
    return copyIn(self_.lock(), std::move(entry));
}

Task<std::string> ReadingFinishedFiles::makeChapterFiles(ReadingEntry entry, std::string folder) const {
    return chaptersIn(self_.lock(), std::move(entry), std::move(folder));
}

Task<UniqueFD> ReadingFinishedFiles::openIn(std::shared_ptr<const ReadingFinishedFiles> self, ReadingEntry entry) {
    const std::optional<std::string> output = entry.outputURL();
    // An entry that is not done, or has no path or identity, ends here without asking for a
    // refresh.
    if (entry.state != ReadingEntry::State::done || !output || !entry.outputIdentity) co_return UniqueFD();
    UniqueFD opened;
    try {
        Task<UniqueFD> opening = offload([path = *output, identity = *entry.outputIdentity](std::stop_token) {
            return ReadingLibrary::openVerified(path, identity);
        });
        opened = co_await std::move(opening);
    } catch (...) {
        // A failed opening counts the same as a file that is not the one made: the caller gets an
        // invalid descriptor, not the exception.
        opened = UniqueFD();
    }
    if (!opened && self->request_.refreshFiles) self->request_.refreshFiles();
    co_return opened;
}

Task<std::string> ReadingFinishedFiles::copyIn(std::shared_ptr<const ReadingFinishedFiles> self, ReadingEntry entry) {
    // Passes a copy of the entry, whose path is needed again below.
    Task<UniqueFD> opening = openIn(self, entry);
    UniqueFD opened = co_await std::move(opening);
    const std::optional<std::string> output = entry.outputURL();
    if (!opened || !output) throw AurenError::unavailable(notTheFileItMade);
    // An unset `sharingRoot` counts as no sharing folder.
    const std::optional<std::string> root = self->request_.sharingRoot ? self->request_.sharingRoot() : std::nullopt;
    if (!root) throw AurenError::unavailable("Readings cannot be shared from here.");
    // Shared with the job, so that the descriptor stays owned while the copying uses the bare
    // number from `get()`.
    auto source = std::make_shared<UniqueFD>(std::move(opened));
    // The path gives only the name, "Book.m4b" for "/Music/Book.m4b"; the content comes from the
    // descriptor, so a file put at that path meanwhile is not what gets copied.
    Task<std::string> copying =
        offload([source, name = std::filesystem::path(*output).filename().string(), root = *root,
                 env = self->env_](std::stop_token) {
            return ReadingLibrary::copyForSharing(
                env, ReadingLibrary::SharingCopy{source->get(), name, ReadingLibrary::sharingFolder(root), {}});
        });
    co_return co_await std::move(copying);
}

Task<std::string> ReadingFinishedFiles::chaptersIn(std::shared_ptr<const ReadingFinishedFiles> self,
                                                   ReadingEntry entry, std::string folder) {
    std::optional<ReadingManifest> manifest;
    if (entry.cache) {
        Task<std::optional<ReadingManifest>> reading =
            offload([cache = *entry.cache](std::stop_token) { return ReadingResumeVoice::manifest(cache); });
        manifest = co_await std::move(reading);
    }
    // Without a cache there is no manifest either, so that ends here too. The check also guards
    // the later use of `duration`.
    if (!manifest || !manifest->duration) throw AurenError::unavailable(chaptersNotKept);
    Task<std::string> copying = copyIn(self, entry);
    const std::string copy = co_await std::move(copying);
    WorkerPool* const own = co_await currentWorkers();
    // Declared before the cutting starts, so it is destroyed after it: the copy stays while the
    // chapters are made, and goes when they are done or an exception leaves this coroutine.
    const ChapterCopyRemoval removal(copy, self->env_, own ? own : &WorkerPool::current());
    ReadingChapterFiles::Request request;
    request.book = copy;
    request.title = entry.title;
    request.author = manifest->author;
    request.chapters = manifest->chapters;
    request.duration = *manifest->duration;
    request.destination = std::move(folder);
    request.timeout = ReadingChapterFiles::trackTimeout;
    Task<std::string> making = ReadingChapterFiles::makeOffMain(self->env_, std::move(request));
    co_return co_await std::move(making);
}

}  // namespace auren
