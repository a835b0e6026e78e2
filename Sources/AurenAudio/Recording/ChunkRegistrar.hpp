#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// Registers closed chunks with their archive on a serial queue of its own,
// in the order they are handed, so that the chunk writer goes on with the
// next chunk while the last one is hashed and listed; the folders of the
// chunks are flushed first (the writer creates the files without waiting
// for their names to be durable). Handing never waits:
// the chunks handed while a registration is under way are registered
// together by the next one (SessionArchive::registerChunks, one manifest
// write for all of them). After a registration fails none later runs, and
// every later call throws that first failure on the caller's thread. The
// file layer's test hooks (AtomicFile's and ChunkFile's read hook) bound on
// the thread that makes the registrar hold for its registrations too.
class ChunkRegistrar {
public:
    explicit ChunkRegistrar(std::shared_ptr<SessionArchive> archive);
    // Waits for the registration under way, if any; chunks handed but not
    // yet taken by one are dropped.
    ~ChunkRegistrar();
    ChunkRegistrar(const ChunkRegistrar&) = delete;
    ChunkRegistrar& operator=(const ChunkRegistrar&) = delete;

    // Throws an earlier failure, else queues `chunk`'s registration and returns.
    void hand(AudioChunkRecord chunk);
    // Throws the first failure, if a registration failed.
    void rethrowFailure() const;
    // Waits until every chunk handed is registered, then throws the first
    // failure.
    void drain();

private:
    void registerHanded();

    const std::shared_ptr<SessionArchive> archive_;
    const AtomicFile::CallerHooks hooks_;
    const std::optional<ChunkFile::ReadHook> readHook_;

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<AudioChunkRecord> handed_;  // not yet taken by a registration
    bool busy_ = false;                     // a registration is queued or under way
    bool leaving_ = false;
    std::exception_ptr failure_;

    // Last: its thread is joined before the rest goes away.
    SerialQueue queue_{"ca.tavaro.auren.chunk-registrar"};
};

}  // namespace auren
