#include "AurenAudio/Recording/ChunkRegistrar.hpp"

#include <filesystem>
#include <set>
#include <utility>

#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren {

ChunkRegistrar::ChunkRegistrar(std::shared_ptr<SessionArchive> archive, const SystemEnv& env)
    : archive_(std::move(archive)), env_(env) {}

ChunkRegistrar::~ChunkRegistrar() {
    MutexLock lock(mutex_);
    leaving_ = true;
}

void ChunkRegistrar::hand(AudioChunkRecord chunk) {
    MutexLock lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    handed_.push_back(std::move(chunk));
    startWork(lock);
}

void ChunkRegistrar::startWork(MutexLock& lock) {
    if (busy_) return;  // the work under way takes what is new next
    busy_ = true;
    lock.unlock();
    queue_.async([this] { work(); });
    lock.lock();
}

// Checks what was handed, batch after batch, and lists the checked chunks
// once drain() asks for it, until nothing is left to do, something failed
// or the registrar is going away.
void ChunkRegistrar::work() {
    for (;;) {
        std::vector<AudioChunkRecord> batch;
        bool listing = false;
        {
            MutexLock lock(mutex_);
            if (!leaving_ && !failure_) {
                batch.swap(handed_);
                listing = listing_ && !checked_.empty();
            }
            if (batch.empty() && !listing) {
                handed_.clear();
                busy_ = false;
                idle_.notifyAll();
                return;
            }
        }
        std::exception_ptr failure;
        try {
            for (const AudioChunkRecord& chunk : batch) checked_.push_back(archive_->checkChunk(chunk));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure || listing) {
            try {
                list();
            } catch (...) {
                // A failed check is the first failure even when listing the
                // chunks checked before it fails too.
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) {
            // Carried to the writer's thread, a cancellation as much as any error.
            MutexLock lock(mutex_);
            failure_ = failure;
        }
    }
}

// Lists the checked chunks, once the folders their files are in are flushed
// (the chunk writer makes the files without flushing their folder).
void ChunkRegistrar::list() {
    std::vector<SessionArchive::CheckedChunk> chunks;
    chunks.swap(checked_);
    if (chunks.empty()) return;
    std::set<std::filesystem::path> folders;
    for (const SessionArchive::CheckedChunk& chunk : chunks) {
        folders.insert((archive_->directory() / chunk.record().relativePath).parent_path());
    }
    for (const std::filesystem::path& folder : folders) AtomicFile::syncDirectory(folder, env_);
    archive_->listChunks(chunks);
}

void ChunkRegistrar::rethrowFailure() const {
    MutexLock lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
}

void ChunkRegistrar::drain() {
    MutexLock lock(mutex_);
    if (!failure_) {
        listing_ = true;
        startWork(lock);
        while (busy_) idle_.wait(lock);
        listing_ = false;
    }
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace auren
