#include "AurenAudio/Recording/ChunkRegistrar.hpp"

#include <utility>

namespace auren {

namespace {

std::optional<ChunkFile::ReadHook> boundReadHook() {
    const ChunkFile::ReadHook* bound = ChunkFile::ReadHookScope::current();
    if (bound == nullptr) return std::nullopt;
    return *bound;
}

}  // namespace

ChunkRegistrar::ChunkRegistrar(std::shared_ptr<SessionArchive> archive)
    : archive_(std::move(archive)), readHook_(boundReadHook()) {}

ChunkRegistrar::~ChunkRegistrar() {
    std::lock_guard lock(mutex_);
    leaving_ = true;
}

void ChunkRegistrar::waitIdle(std::unique_lock<std::mutex>& lock) {
    idle_.wait(lock, [this] { return !busy_; });
}

void ChunkRegistrar::hand(AudioChunkRecord chunk) {
    {
        std::unique_lock lock(mutex_);
        waitIdle(lock);
        if (failure_) std::rethrow_exception(failure_);
        busy_ = true;
    }
    queue_.async(hooks_.bind([this, chunk = std::move(chunk)] {
        std::exception_ptr failure;
        bool run = false;
        {
            std::lock_guard lock(mutex_);
            run = !leaving_;
        }
        if (run) {
            try {
                std::optional<ChunkFile::ReadHookScope> reading;
                if (readHook_) reading.emplace(*readHook_);
                archive_->registerChunk(chunk);
            } catch (...) {
                // Carried to the writer's thread, a cancellation as much as any error.
                failure = std::current_exception();
            }
        }
        {
            std::lock_guard lock(mutex_);
            if (failure && !failure_) failure_ = failure;
            busy_ = false;
        }
        idle_.notify_all();
    }));
}

void ChunkRegistrar::rethrowFailure() const {
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
}

void ChunkRegistrar::drain() {
    std::unique_lock lock(mutex_);
    waitIdle(lock);
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace auren
