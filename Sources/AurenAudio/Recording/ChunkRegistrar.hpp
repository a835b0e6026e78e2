#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// Registers closed chunks with their archive for a session that nothing
// reads before it is finished (an import): on a serial queue of its own,
// each chunk handed is checked (SessionArchive::checkChunk: hashed and
// flushed) while the chunk writer goes on with the next one, and when the
// registrar is drained the chunks' folders are flushed and every chunk
// checked is listed, in the order handed, with one manifest write. Handing
// never waits. After a check or a listing fails nothing later is checked or
// listed (the chunks checked before a failed check are still listed), and
// every later call throws that first failure on the caller's thread.
// The folders are flushed through the file steps of `env`; the chunk reads
// go through the archive's read hook, and its own steps through its
// environment.
class ChunkRegistrar {
public:
    ChunkRegistrar(std::shared_ptr<SessionArchive> archive, const SystemEnv& env);
    // Waits for the check under way, if any; chunks handed but not checked
    // yet, and checked ones not listed, are dropped.
    ~ChunkRegistrar();
    ChunkRegistrar(const ChunkRegistrar&) = delete;
    ChunkRegistrar& operator=(const ChunkRegistrar&) = delete;

    // Throws an earlier failure, else queues `chunk`'s check and returns.
    void hand(AudioChunkRecord chunk);
    // Throws the first failure, if one happened.
    void rethrowFailure() const;
    // Waits until every chunk handed is checked and listed, then throws the
    // first failure.
    void drain();

private:
    // With `lock` (of mutex_) held: queues the work unless it is queued or
    // under way already; the lock is let go while it is queued. The analysis
    // cannot follow a lock let go and taken again through a reference: the
    // callers' holding of mutex_ is checked, the body is not.
    void startWork(MutexLock& lock) AUREN_REQUIRES(mutex_) AUREN_NO_THREAD_SAFETY_ANALYSIS;
    void work();
    void list();

    const std::shared_ptr<SessionArchive> archive_;
    const SystemEnv& env_;

    mutable Mutex mutex_;
    ConditionVariable idle_;
    std::vector<AudioChunkRecord> handed_ AUREN_GUARDED_BY(mutex_);  // not checked yet
    bool busy_ AUREN_GUARDED_BY(mutex_) = false;                     // work is queued or under way
    // drain() waits for the checked chunks to be listed
    bool listing_ AUREN_GUARDED_BY(mutex_) = false;
    bool leaving_ AUREN_GUARDED_BY(mutex_) = false;
    std::exception_ptr failure_ AUREN_GUARDED_BY(mutex_);

    // Checked and not listed yet; used by the queue's work only.
    std::vector<SessionArchive::CheckedChunk> checked_;

    // Last: its thread is joined before the rest goes away.
    SerialQueue queue_{"ca.tavaro.auren.chunk-registrar"};
};

}  // namespace auren
