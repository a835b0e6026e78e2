#include "AurenAudio/Recording/ChunkRegistrar.hpp"

#include <filesystem>
#include <set>
#include <utility>

#include "AurenStorage/Files/AtomicFile.hpp"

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

void ChunkRegistrar::hand(AudioChunkRecord chunk) {
    {
        std::lock_guard lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
        handed_.push_back(std::move(chunk));
        if (busy_) return;  // the registration under way takes it next
        busy_ = true;
    }
    queue_.async(hooks_.bind([this] { registerHanded(); }));
}

// Registers what was handed, batch after batch, until nothing is left, a
// registration fails or the registrar is going away.
void ChunkRegistrar::registerHanded() {
    std::optional<ChunkFile::ReadHookScope> reading;
    if (readHook_) reading.emplace(*readHook_);
    std::vector<AudioChunkRecord> batch;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            batch.clear();
            if (!leaving_ && !failure_) batch.swap(handed_);
            if (batch.empty()) {
                handed_.clear();
                busy_ = false;
                idle_.notify_all();
                return;
            }
        }
        try {
            // The writer created these chunks without flushing their folder.
            std::set<std::filesystem::path> folders;
            for (const AudioChunkRecord& chunk : batch) {
                folders.insert((archive_->directory() / chunk.relativePath).parent_path());
            }
            for (const std::filesystem::path& folder : folders) AtomicFile::syncDirectory(folder);
            archive_->registerChunks(batch);
        } catch (...) {
            // Carried to the writer's thread, a cancellation as much as any error.
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
    }
}

void ChunkRegistrar::rethrowFailure() const {
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
}

void ChunkRegistrar::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace auren
