// Reopening a recording session as its writer and recovering an interrupted
// session.

#include "AurenStorage/Session/SessionRecovery.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Files/JournalLines.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

constexpr std::int64_t noSequenceLeft = std::numeric_limits<std::int64_t>::max();

// Unlocks the writer lock (when still held) on every way out.
struct WriterLockGuard {
    UniqueFD& lock;
    const SystemEnv& env;
    ~WriterLockGuard() {
        if (lock) SessionLockFile::unlockAndClose(std::move(lock), env);
    }
};

std::int64_t nextSequence(const std::vector<ArchiveEvent>& events) {
    // The journal reader never counts the largest sequence, so this cannot overflow.
    assert((events.empty() || events.back().sequence < noSequenceLeft) && "the journal holds no largest sequence");
    return events.empty() ? 1 : events.back().sequence + 1;
}

// The whole text as a number, in the decimal forms a chunk writer records;
// an optional leading "+" is accepted, white space is not.
template <class Number>
std::optional<Number> parseWhole(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> detail(const ArchiveEvent& event, const std::string& key) {
    const auto found = event.details.find(key);
    if (found == event.details.end()) return std::nullopt;
    return found->second;
}

// An unindexed chunk file that can be listed, and the repair that made its
// header account for all its audio when its writer never finished it.
struct RecoveredChunk {
    AudioChunkRecord record;
    std::optional<ChunkRepair> repair;
};

// The manifest record of an unindexed chunk file, from the "chunkOpened"
// event that named it and from reading the file (repaired first when its
// header claims fewer frames than it holds); nothing when the event or the
// file does not allow it to be listed.
std::optional<RecoveredChunk> recoveredChunk(const std::string& path, const ArchiveEvent* opened,
                                               const std::filesystem::path& folder,
                                               const std::vector<AudioChunkRecord>& listed, const SystemEnv& env) {
    if (opened == nullptr) return std::nullopt;
    const auto track = detail(*opened, "track");
    if (!track || !SessionArchiveRules::validChunkPath(path, *track)) return std::nullopt;
    const auto startText = detail(*opened, "start");
    const auto rateText = detail(*opened, "sampleRate");
    const auto channelsText = detail(*opened, "channels");
    const auto start = startText ? parseWhole<double>(*startText) : std::nullopt;
    if (!start || !std::isfinite(*start) || *start < 0) return std::nullopt;
    const auto sampleRate = rateText ? parseWhole<double>(*rateText) : std::nullopt;
    if (!sampleRate || !std::isfinite(*sampleRate) || *sampleRate <= 0) return std::nullopt;
    const auto channels = channelsText ? parseWhole<std::int64_t>(*channelsText) : std::nullopt;
    if (!channels || *channels <= 0) return std::nullopt;

    const std::string name = path.substr(path.rfind('/') + 1);
    AudioChunkRecord record;
    record.id = "recovered-" + *track + "-" + name.substr(0, name.size() - 4);
    record.track = *track;
    record.relativePath = path;
    record.start = *start;
    record.sampleRate = *sampleRate;
    record.channels = *channels;
    // A one-frame stand-in until the file is read, so that the path comes
    // from the chunk rule like every other chunk path.
    record.end = std::nextafter(*start, std::numeric_limits<double>::infinity());
    record.frameCount = 1;

    ChunkReading reading;
    std::optional<ChunkRepair> repair;
    try {
        const auto url = SessionArchiveRules::chunkFile(record, folder);
        if (AtomicFile::entryType(url, env) != S_IFREG) return std::nullopt;
        repair = ChunkFile::repair(url, *sampleRate, *channels, env);
        reading = ChunkFile::read(url, true, {}, env);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (reading.frames < 1 || reading.sampleRate != *sampleRate || reading.channels != *channels) return std::nullopt;
    const double end = *start + static_cast<double>(reading.frames) / *sampleRate;
    if (!std::isfinite(end) || !(end > *start)) return std::nullopt;

    record.end = end;
    record.frameCount = reading.frames;
    record.sha256 = reading.sha256;
    if (std::any_of(listed.begin(), listed.end(), [&](const AudioChunkRecord& chunk) { return chunk.id == record.id; })) {
        record.id = newUUIDString();
    }
    return RecoveredChunk{std::move(record), repair};
}

// What became of the unindexed chunks, in the order they were processed.
struct UnindexedOutcome {
    std::vector<std::string> recovered;
    std::vector<std::string> unrecovered;
    std::vector<RecoveredChunk> repaired;
};

// Adds the unindexed chunks of the report that can be listed to `updated`.
UnindexedOutcome recoverUnindexed(const RecoveryReport& report, const std::filesystem::path& folder,
                                  SessionManifest& updated, const SystemEnv& env) {
    // The chunk writer names every file it opens; a later event for the same path wins.
    std::map<std::string, const ArchiveEvent*> opened;
    for (const auto& event : report.events) {
        if (event.kind != MeetingEventKind::chunkOpened) continue;
        if (const auto path = detail(event, "relativePath")) opened[*path] = &event;
    }
    UnindexedOutcome outcome;
    for (const auto& path : report.unindexedChunks) {
        const auto found = opened.find(path);
        auto chunk =
            recoveredChunk(path, found == opened.end() ? nullptr : found->second, folder, updated.chunks, env);
        if (chunk) {
            if (chunk->repair) outcome.repaired.push_back(*chunk);
            updated.chunks.push_back(std::move(chunk->record));
            outcome.recovered.push_back(path);
        } else {
            outcome.unrecovered.push_back(path);
        }
    }
    return outcome;
}

// The journal entry of a chunk whose header recovery repaired: how many
// seconds of audio its header did not account for.
ArchiveEvent repairEvent(std::int64_t sequence, const AudioChunkRecord& record, const ChunkRepair& repair,
                         const SystemEnv& env) {
    ArchiveEvent event;
    event.sequence = sequence;
    event.at = env.wallNow();
    event.kind = MeetingEventKind::chunkRepaired;
    const double seconds = static_cast<double>(repair.frames - repair.claimedFrames) / repair.sampleRate;
    event.details = {{"relativePath", record.relativePath},
                     {"track", record.track},
                     {"frames", std::to_string(repair.frames)},
                     {"seconds", NumberText::describe(seconds)}};
    return event;
}

}  // namespace

std::shared_ptr<SessionArchive> SessionRecovery::open(const std::filesystem::path& folder, const SystemEnv& env) {
    SessionArchive::requireSafeLayout(folder, env);
    UniqueFD lock = SessionArchive::acquireLock(folder, SessionArchive::writerLockRetry, env);
    const WriterLockGuard guard{lock, env};

    SessionManifest manifest = SessionArchiveRules::readManifest(folder, env);
    if (manifest.status != ArchiveStatus::recording) {
        throw AurenError::invalidInput("Only a recording archive can be reopened.");
    }
    const RecoveryReport report = SessionArchive::inspectRecovery(folder, env);
    if (report.manifestError || report.tornFinalJournalLine) {
        throw AurenError::incomplete("Repair the journal before reopening this archive.");
    }
    return SessionArchive::resume(
        SessionArchive::Existing{folder, std::move(manifest), std::move(lock), nextSequence(report.events), false, env});
}

RecoveryReport SessionRecovery::recover(const std::filesystem::path& folder, const SystemEnv& env) {
    SessionArchive::requireMaintenanceLayout(folder, env);
    const auto lease = SessionArchiveLocks::acquireProcessingLease(folder, std::chrono::seconds(1), env);
    struct Release {
        ProcessingLease& lease;
        ~Release() { lease.release(); }
    } release{*lease};
    return SessionArchive::recover(folder, *lease, env);
}

RecoveryReport SessionRecovery::recover(const std::filesystem::path& folder, ProcessingLease& lease,
                                        const SystemEnv& env) {
    SessionArchive::requireMaintenanceLayout(folder, env);
    return lease.withUse(folder, [&] {
        UniqueFD lock = SessionArchive::acquireLock(folder, SessionArchive::writerLockRetry, env);
        const WriterLockGuard guard{lock, env};

        const RecoveryReport report = SessionArchive::inspectRecovery(folder, env);
        if (!report.manifest) throw AurenError::incomplete("Cannot recover an archive without a valid manifest.");
        if (!report.missingChunks.empty() || !report.corruptChunks.empty()) {
            throw AurenError::incomplete("Finalized audio is missing or corrupt; recovery did not change the archive.");
        }

        const SessionManifest& before = *report.manifest;
        SessionManifest updated = before;
        auto [recovered, unrecovered, repaired] = recoverUnindexed(report, folder, updated, env);

        const bool wasLive = before.status == ArchiveStatus::recording || before.status == ArchiveStatus::processing;
        if (wasLive) updated.status = ArchiveStatus::interrupted;
        if (!wasLive && recovered.empty() && !report.tornFinalJournalLine) {
            AtomicFile::syncDirectory(folder, env);
        } else {
            const auto journal = SessionPaths::events(folder);
            if (report.tornFinalJournalLine &&
                !JournalLines::repairTornTail(journal, folder / ("events.before-recovery-" + newUUIDString() + ".jsonl"),
                                              SessionArchiveRules::journalByteLimit, env) &&
                !AtomicFile::entryType(journal, env)) {
                throw AurenError::incomplete("The event journal disappeared during recovery.");
            }

            // The repaired chunks' entries come first, in one append with the recovery's own.
            std::int64_t sequence = nextSequence(report.events);
            std::string lines;
            for (const auto& chunk : repaired) {
                if (sequence == noSequenceLeft) break;
                lines += AurenJSON::line(repairEvent(sequence++, chunk.record, *chunk.repair, env));
                SessionArchive::log().notice("Repaired the unfinished chunk %{public}s: %{public}s frames",
                                             {chunk.record.relativePath, std::to_string(chunk.repair->frames)});
            }

            ArchiveEvent event;
            event.sequence = sequence;
            event.at = env.wallNow();
            event.kind = MeetingEventKind::archiveRecovered;
            event.details = {{"chunks", joined(recovered, ",")},
                             {"unrecovered", joined(unrecovered, ",")},
                             {"previousStatus", before.status}};
            // A recovery cut off after its event is completed without writing it twice.
            const bool repeated = repaired.empty() && !report.tornFinalJournalLine && !report.events.empty() &&
                                  report.events.back().kind == MeetingEventKind::archiveRecovered &&
                                  report.events.back().details == event.details;
            if (event.sequence != noSequenceLeft && !repeated) lines += AurenJSON::line(event);
            if (!lines.empty()) AtomicFile::append(lines, journal, 0600, true, env);
            AtomicFile::write(AurenJSON::encode(updated, true), SessionPaths::manifest(folder), 0600, env);
            SessionArchive::log().notice("Recovered session %{public}s (was %{public}s): %{public}s chunks recovered, "
                         "%{public}s left unrecovered",
                         {before.id, before.status, std::to_string(recovered.size()),
                          std::to_string(unrecovered.size())});
        }

        RecoveryReport after = SessionArchive::inspectRecovery(folder, env);
        std::sort(unrecovered.begin(), unrecovered.end());
        after.unrecoveredChunks = std::move(unrecovered);
        return after;
    });
}

}  // namespace auren
