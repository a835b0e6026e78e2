#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Speakers/TurnEmbedding.hpp"
#include "AurenSpeakers/Voices/TurnRef.hpp"

namespace auren {

class CachedVoiceSampleExtractor;

// The turn voices one review worked out, kept in memory for the labelling
// run they were computed for, so that the review's voice-sample sync can be
// served from them instead of rendering the audio and running the embedding
// model a second time. Nothing of it is written to disk.
//
// The review's voice pass calls `begin`, then `store` once per track as each
// track's embeddings arrive, then `finish` with the same epoch (also when it
// stops early); `clear` forgets everything. A pass that `begin` or `clear`
// replaced can no longer store into or finish the cache: its epoch is old.
//
// A turn matches an entry when it is stored under the turn's ID and both its
// start and its end lie strictly within a microsecond of the entry's.
//
// Safe to share between threads: every member takes one mutex once and
// calls nothing while holding it.
class MeetingVoiceCache {
public:
    MeetingVoiceCache() = default;
    MeetingVoiceCache(const MeetingVoiceCache&) = delete;
    MeetingVoiceCache& operator=(const MeetingVoiceCache&) = delete;

    // Starts a pass over `session` for the labelling run `runID`: forgets the
    // earlier entries, marks the cache computing and releases every waiter of
    // an earlier pass. Returns the pass's epoch.
    std::int64_t begin(const std::filesystem::path& session, const std::string& runID);

    // Records what one track of the pass of `epoch` produced: one entry per
    // turn of `asked` (replacing an entry of the same ID), with its embedding
    // when `embeddings` has one (the first of a repeated turn ID). A turn
    // asked for without an embedding is still covered. Embeddings of turns
    // not asked for are dropped. Nothing changes when `epoch` is not current.
    void store(const std::vector<TurnEmbedding>& embeddings, const std::vector<TurnRef>& asked,
               const std::string& track, std::int64_t epoch);

    // Ends the pass of `epoch` and releases its waiters; nothing when
    // `epoch` is not current.
    void finish(std::int64_t epoch);

    // Forgets everything, ends any pass and releases every waiter.
    void clear();

    // Carries the entries over to the labelling run `to` when the cache holds
    // the run `from`: keeps only the entries that match one of `turns` (the
    // first of a repeated ID), renames the run, and returns true, even when no
    // entry survives. Otherwise changes nothing and returns false.
    bool moveRun(const std::string& from, const std::string& to, const std::vector<TurnRef>& turns);

    // Whether a pass of run `runID` asked for `turn`, with or without an
    // embedding.
    bool covers(const std::string& runID, const TurnRef& turn) const;
    bool isComputing() const;
    // The number of turns the cache holds an entry for.
    std::int64_t coveredTurns() const;
    // Turn ID to the cached embedding of each of `turns` that has one; empty
    // when the cache holds another run.
    std::map<std::string, TurnEmbedding> embeddings(const std::string& runID, const std::vector<TurnRef>& turns) const;

    // Returns once no pass is computing: at once when idle, else when the
    // pass finishes, is cleared or is replaced by a new one, or when `stop`
    // is requested. Never throws.
    void waitForPass(std::stop_token stop = {});
    // The number of callers inside `waitForPass`, blocked on a pass.
    std::int64_t waiting() const;

    // The absolute, lexically normal form of a folder path, without a
    // trailing separator: the form in which sessions are compared.
    static std::filesystem::path standardized(const std::filesystem::path& folder);

private:
    friend class CachedVoiceSampleExtractor;

    struct Entry {
        std::string track;  // "mic" or "system"
        double start = 0;   // the turn's times when the pass asked for it
        double end = 0;
        std::optional<TurnEmbedding> embedding;  // none: asked for, but not embedded
    };

    struct Storage {
        std::optional<std::filesystem::path> session;  // standardized
        std::optional<std::string> runID;
        std::map<std::string, Entry> entries;
        std::int64_t epoch = 0;
        bool computing = false;
        // Raised by every release of the waiters (begin, finish, clear).
        std::uint64_t wakes = 0;
        std::int64_t waiting = 0;
    };

    static bool matches(const Entry& entry, const TurnRef& turn);
    // The matching entry of `turn`; null when none.
    const Entry* entryMatching(const TurnRef& turn) const AUREN_REQUIRES(mutex_);
    void releaseWaiters() AUREN_REQUIRES(mutex_);

    // The whole answer to one extractor request: the cached embeddings of
    // `turns` in their order (skipping turns asked for but not embedded),
    // or nothing when the cache holds another run or session, or any turn is
    // uncovered, on another track or moved. Takes the lock.
    std::optional<std::vector<TurnEmbedding>> serve(const std::filesystem::path& session, const std::string& track,
                                                    const std::vector<TurnRef>& turns,
                                                    const std::optional<std::string>& headRunID) const;

    mutable Mutex mutex_;
    // Waited on with the MutexLock itself: the wait with a stop token has no
    // ConditionVariable form.
    std::condition_variable_any passEnded_;
    Storage storage_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
