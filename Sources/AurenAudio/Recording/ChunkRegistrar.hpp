#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// Registers closed chunks with their archive on a serial queue of its own,
// one at a time and in the order they are handed, so that the chunk writer
// goes on with the next chunk while the last one is hashed and listed. At
// most one registration is under way: handing the next one waits for it.
// After a registration fails none later runs, and every later call throws
// that first failure on the caller's thread. The file layer's test hooks
// (AtomicFile's and ChunkFile's read hook) bound on the thread that makes
// the registrar hold for its registrations too.
class ChunkRegistrar {
public:
    explicit ChunkRegistrar(std::shared_ptr<SessionArchive> archive);
    // Waits for the registration under way, if any; one handed but not
    // begun is dropped.
    ~ChunkRegistrar();
    ChunkRegistrar(const ChunkRegistrar&) = delete;
    ChunkRegistrar& operator=(const ChunkRegistrar&) = delete;

    // Waits for the registration under way, throws an earlier failure, then
    // queues `chunk`'s registration and returns.
    void hand(AudioChunkRecord chunk);
    // Throws the first failure, if a registration failed.
    void rethrowFailure() const;
    // Waits for the registration under way, then throws the first failure.
    void drain();

private:
    void waitIdle(std::unique_lock<std::mutex>& lock);

    const std::shared_ptr<SessionArchive> archive_;
    const AtomicFile::CallerHooks hooks_;
    const std::optional<ChunkFile::ReadHook> readHook_;

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    bool busy_ = false;
    bool leaving_ = false;
    std::exception_ptr failure_;

    // Last: its thread is joined before the rest goes away.
    SerialQueue queue_{"ca.tavaro.auren.chunk-registrar"};
};

}  // namespace auren
