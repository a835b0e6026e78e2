/*
 * Keeps the turn embeddings of one labelling run in memory behind a single mutex. Each pass gets
 * an epoch from `begin`, and `store` and `finish` compare it under the lock, so a pass that was
 * replaced has no effect. Waiters are released by raising a counter under the lock and notifying
 * after unlocking. Lookups check the run, and then each turn's ID and times, before an embedding
 * is copied out.
 */
#include "AurenMeeting/Workspace/Review/Voices/MeetingVoiceCache.hpp"

#include <cmath>
#include <system_error>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

// Times match when they differ by strictly less than a microsecond.
constexpr double voiceCacheTimeTolerance = 1e-6;

}  // namespace

// Symbolic links are not resolved, so two spellings of a folder that differ by a link count as
// different. With "/a" as the current directory, "x/../b/" becomes "/a/b".
std::filesystem::path MeetingVoiceCache::standardized(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) absolute = folder;
    // A bare root such as "/" has no relative path and is therefore left uncut below.
    std::filesystem::path normal = absolute.lexically_normal();
    // "/a/b/" is normalised to "/a/b/" (an empty last element); drop it.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

// Starts of 12.5 and 12.5000004 match, 12.5 and 12.50001 do not; a time that is not a number
// matches nothing.
bool MeetingVoiceCache::matches(const Entry& entry, const TurnRef& turn) {
    return std::fabs(entry.start - turn.start) < voiceCacheTimeTolerance &&
           std::fabs(entry.end - turn.end) < voiceCacheTimeTolerance;
}

// The pointer leads into the guarded map, so it may be used only while the lock is held. The track
// is not compared here; `serve` does that itself.
const MeetingVoiceCache::Entry* MeetingVoiceCache::entryMatching(const TurnRef& turn) const {
    const auto found = storage_.entries.find(turn.id);
    if (found == storage_.entries.end() || !matches(found->second, turn)) return nullptr;
    return &found->second;
}

void MeetingVoiceCache::releaseWaiters() {
    // Called with the lock held; the waiters are woken after unlocking.
    ++storage_.wakes;
}

std::int64_t MeetingVoiceCache::begin(const std::filesystem::path& session, const std::string& runID) {
    // Worked out before locking, because making the path absolute may ask the system for the
    // current directory.
    std::filesystem::path folder = standardized(session);
    std::int64_t epoch = 0;
    {
        MutexLock lock(mutex_);
        // From here on the epoch of any earlier pass is out of date.
        epoch = ++storage_.epoch;
        storage_.session = std::move(folder);
        storage_.runID = runID;
        storage_.entries.clear();
        storage_.computing = true;
        releaseWaiters();
    }
    passEnded_.notify_all();
    return epoch;
}

void MeetingVoiceCache::store(const std::vector<TurnEmbedding>& embeddings, const std::vector<TurnRef>& asked,
                              const std::string& track, std::int64_t epoch) {
    // Points into `embeddings`, which outlives the map; `try_emplace` keeps the first of a
    // repeated ID.
    std::map<std::string, const TurnEmbedding*> byTurn;
    for (const TurnEmbedding& embedding : embeddings) byTurn.try_emplace(embedding.turnID, &embedding);
    std::vector<std::pair<std::string, Entry>> entries;
    entries.reserve(asked.size());
    for (const TurnRef& ref : asked) {
        Entry entry{track, ref.start, ref.end, std::nullopt};
        if (const auto found = byTurn.find(ref.id); found != byTurn.end()) entry.embedding = *found->second;
        entries.emplace_back(ref.id, std::move(entry));
    }
    MutexLock lock(mutex_);
    // Checked under the same lock as the writes, so no `begin` or `clear` can come between the
    // test and the entries.
    if (epoch != storage_.epoch) return;
    // When `asked` repeats an ID, the times of the last one stay.
    for (auto& [id, entry] : entries) storage_.entries.insert_or_assign(id, std::move(entry));
}

void MeetingVoiceCache::finish(std::int64_t epoch) {
    {
        MutexLock lock(mutex_);
        // Nobody is left waiting by this return: the `begin` or `clear` that made the epoch old
        // has already released the waiters.
        if (epoch != storage_.epoch) return;
        storage_.computing = false;
        releaseWaiters();
    }
    passEnded_.notify_all();
}

void MeetingVoiceCache::clear() {
    // Declared outside the locked block so that the old entries are destroyed after the mutex is
    // released.
    std::map<std::string, Entry> forgotten;
    {
        MutexLock lock(mutex_);
        ++storage_.epoch;
        storage_.session.reset();
        storage_.runID.reset();
        forgotten.swap(storage_.entries);
        storage_.computing = false;
        releaseWaiters();
    }
    passEnded_.notify_all();
}

// Epoch, session and computing state stay as they are, so a pass still under way can go on
// storing, and its entries then count for the run `to`.
bool MeetingVoiceCache::moveRun(const std::string& from, const std::string& to, const std::vector<TurnRef>& turns) {
    std::map<std::string, const TurnRef*> kept;
    for (const TurnRef& turn : turns) kept.try_emplace(turn.id, &turn);
    MutexLock lock(mutex_);
    if (!storage_.runID || *storage_.runID != from) return false;
    storage_.runID = to;
    std::erase_if(storage_.entries, [&](const auto& item) {
        const auto found = kept.find(item.first);
        return found == kept.end() || !matches(item.second, *found->second);
    });
    return true;
}

bool MeetingVoiceCache::covers(const std::string& runID, const TurnRef& turn) const {
    MutexLock lock(mutex_);
    return storage_.runID && *storage_.runID == runID && entryMatching(turn) != nullptr;
}

bool MeetingVoiceCache::isComputing() const {
    MutexLock lock(mutex_);
    return storage_.computing;
}

std::int64_t MeetingVoiceCache::coveredTurns() const {
    MutexLock lock(mutex_);
    return static_cast<std::int64_t>(storage_.entries.size());
}

std::map<std::string, TurnEmbedding> MeetingVoiceCache::embeddings(const std::string& runID,
                                                                   const std::vector<TurnRef>& turns) const {
    // Holds copies, since pointers to the entries would not be valid once the lock is gone.
    std::map<std::string, TurnEmbedding> found;
    MutexLock lock(mutex_);
    if (!storage_.runID || *storage_.runID != runID) return found;
    for (const TurnRef& turn : turns) {
        const Entry* entry = entryMatching(turn);
        if (entry != nullptr && entry->embedding) found.try_emplace(turn.id, *entry->embedding);
    }
    return found;
}

void MeetingVoiceCache::waitForPass(std::stop_token stop) {
    MutexLock lock(mutex_);
    if (!storage_.computing) return;
    // Waiting for a change of the counter, not for `computing` to turn false, lets a waiter go
    // even when `begin` has started the next pass before it wakes.
    const std::uint64_t seen = storage_.wakes;
    ++storage_.waiting;
    // The condition is read by the wait, with the lock held.
    passEnded_.wait(lock, stop, [&]() AUREN_NO_THREAD_SAFETY_ANALYSIS { return storage_.wakes != seen; });
    // The wait takes the lock again before it returns, also on a stop, so this change is guarded
    // too.
    --storage_.waiting;
}

std::int64_t MeetingVoiceCache::waiting() const {
    MutexLock lock(mutex_);
    return storage_.waiting;
}

// All or nothing: if one of three turns was asked for but not embedded, two embeddings are
// returned; if one has moved by more than the tolerance, the whole request is refused.
std::optional<std::vector<TurnEmbedding>> MeetingVoiceCache::serve(const std::filesystem::path& session,
                                                                   const std::string& track,
                                                                   const std::vector<TurnRef>& turns,
                                                                   const std::optional<std::string>& headRunID) const {
    const std::filesystem::path folder = standardized(session);
    MutexLock lock(mutex_);
    if (!storage_.runID || !headRunID || *storage_.runID != *headRunID) return std::nullopt;
    if (!storage_.session || *storage_.session != folder) return std::nullopt;
    std::vector<TurnEmbedding> served;
    for (const TurnRef& turn : turns) {
        const Entry* entry = entryMatching(turn);
        if (entry == nullptr || entry->track != track) return std::nullopt;
        if (entry->embedding) served.push_back(*entry->embedding);
    }
    return served;
}

}  // namespace auren
