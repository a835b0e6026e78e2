// Reading a session's event journal tolerantly and inspecting an interrupted
// session without changing anything.

#include "AurenStorage/Session/RecoveryInspection.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <limits>
#include <set>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Files/JournalLines.hpp"
#include "AurenStorage/Session/JournalLineCount.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

constexpr const char* notAFolder = "The session folder is missing or is not a regular folder.";

// ---- Chunks ------------------------------------------------------------------

enum class ChunkState { sound, missing, corrupt };

// Sorts a chunk into one of three states, cheapest test first: the path rule, the parent folder,
// the file's entry, and last the digest of its content. Failures become a state instead of an
// exception, so one bad chunk does not end the inspection.
ChunkState checkChunk(const AudioChunkRecord& chunk, const std::filesystem::path& folder, const SystemEnv& env) {
    // Tested before the disk is touched, so a path that breaks the rules is never opened.
    if (!SessionArchiveRules::validChunkPath(chunk.relativePath, chunk.track)) return ChunkState::corrupt;
    std::filesystem::path url;
    std::optional<AtomicFile::OpenParent> parent;
    try {
        url = SessionArchiveRules::chunkFile(chunk, folder);
        parent = AtomicFile::openParentIfPresent(url, env);
    } catch (const std::exception&) {
        return ChunkState::corrupt;
    }
    // Without its parent folder the file cannot exist, which counts as missing and not as corrupt.
    if (!parent) return ChunkState::missing;
    struct stat status {};
    if (::fstatat(parent->fd.get(), parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only ENOENT proves absence. Any other failure, such as a denied permission, leaves the
        // chunk unproven and so corrupt. A symbolic link is not followed, so a dangling one does
        // not count as missing.
        return errno == ENOENT ? ChunkState::missing : ChunkState::corrupt;
    }
    std::string digest;
    try {
        digest = ChunkFile::hash(url, false, {}, env);
    } catch (const std::exception&) {
        return ChunkState::corrupt;
    }
    // A record without a digest cannot be verified, so its chunk counts as corrupt even when the
    // file reads well.
    if (!chunk.sha256 || !SHA256::sameDigest(*chunk.sha256, digest)) return ChunkState::corrupt;
    return ChunkState::sound;
}

// Finds chunk files on disk that the manifest does not list. Each track is listed on its own, so a
// failure in one still leaves the other's findings.
std::vector<std::string> unindexedChunks(const std::filesystem::path& folder, const std::set<std::string>& indexed,
                                         const SystemEnv& env) {
    std::vector<std::string> found;
    for (const std::string track : {TrackName::microphone, TrackName::system}) {
        std::optional<std::vector<AtomicFile::FolderEntry>> entries;
        try {
            entries = AtomicFile::listFolder(folder / "audio" / track, env);
        } catch (const std::exception& error) {
            SessionArchiveRules::log().error("Cannot list the %{public}s chunks; none of them counts as unindexed: %{private}s",
                                             {track, error.what()});
        }
        if (!entries) continue;
        for (const auto& entry : *entries) {
            // Built in the form of a record's relativePath, since it is compared with those as
            // plain text.
            const std::string path = "audio/" + track + "/" + entry.name;
            if (SessionArchiveRules::validChunkPath(path, track) && !indexed.contains(path)) found.push_back(path);
        }
    }
    return found;
}

}  // namespace

EventJournal RecoveryInspection::readEvents(const std::filesystem::path& folder, const SystemEnv& env) {
    const auto bytes = readEventBytes(folder, env);
    return bytes ? decodeEvents(*bytes) : EventJournal{};
}

// Here the folder is already open, so the journal is named relative to the descriptor; an empty
// base path yields that relative name. No folder check follows, and an absent journal gives an
// empty one.
EventJournal RecoveryInspection::readEvents(int folder, const SystemEnv& env) {
    const auto bytes = AtomicFile::readIfPresent(folder, SessionPaths::events({}).string(),
                                                 SessionArchiveRules::journalByteLimit, env);
    return bytes ? decodeEvents(*bytes) : EventJournal{};
}

// Must agree with decodeEvents on which lines count, or the number shown here would differ from
// the one in a full report.
std::int64_t RecoveryInspection::countUnreadableLines(int folder, const SystemEnv& env) {
    const auto bytes = AtomicFile::readIfPresent(folder, SessionPaths::events({}).string(),
                                                 SessionArchiveRules::journalByteLimit, env);
    return bytes ? JournalLineCount::unreadableLines(*bytes) : 0;
}

JournalSnapshot RecoveryInspection::readEventSnapshot(const std::filesystem::path& folder, const SystemEnv& env) {
    JournalSnapshot snapshot;
    snapshot.bytes = readEventBytes(folder, env);
    // Decoded from the very bytes kept in the snapshot, so the two cannot disagree if the file
    // grows meanwhile.
    if (snapshot.bytes) snapshot.journal = decodeEvents(*snapshot.bytes);
    return snapshot;
}

std::optional<std::string> RecoveryInspection::readEventBytes(const std::filesystem::path& folder, const SystemEnv& env) {
    if (folder.empty()) throw AurenError::invalidInput(notAFolder);
    // The folder is looked at only when the read finds no journal, so that
    // one that is missing or no folder is refused whatever the read met.
    std::optional<std::string> bytes;
    try {
        bytes = AtomicFile::readIfPresent(SessionPaths::events(folder), SessionArchiveRules::journalByteLimit, env);
    } catch (...) {
        if (!AtomicFile::isFolder(folder, env)) throw AurenError::invalidInput(notAFolder);
        throw;
    }
    // An absent journal inside a real folder is no error: the empty result goes back to the
    // caller.
    if (!bytes && !AtomicFile::isFolder(folder, env)) throw AurenError::invalidInput(notAFolder);
    return bytes;
}

EventJournal RecoveryInspection::decodeEvents(std::string_view bytes) {
    EventJournal journal;
    // The torn tail is never decoded.
    journal.tornTail = JournalLines::forEachLine(bytes, [&](std::string_view line) {
        // An empty line is skipped like any unreadable one, without a decode.
        std::optional<ArchiveEvent> event =
            line.empty() ? std::nullopt : AurenJSON::decodeIfValid<ArchiveEvent>(line);
        // Sequences may repeat but not fall, measured against the last line that counted. For 1,
        // 2, 2, 1, 3 the second 1 is skipped and 3 still counts, giving four events and one
        // unreadable line. The largest value is refused, so adding one to a counted sequence
        // cannot overflow. JournalLineCount applies the same test and must change together with
        // this one.
        const bool counts = event && !event->kind.empty() && event->sequence >= 1 &&
                            event->sequence != std::numeric_limits<std::int64_t>::max() &&
                            (journal.events.empty() || event->sequence >= journal.events.back().sequence);
        if (counts) {
            journal.events.push_back(std::move(*event));
        } else {
            ++journal.unreadableLines;
        }
    });
    return journal;
}

// Gathers the whole report even when the manifest cannot be read: that error is stored as text and
// the journal and chunk folders are still examined. Errors from reading the journal or the
// deletion record do reach the caller.
RecoveryReport RecoveryInspection::inspectRecovery(const std::filesystem::path& folder, const SystemEnv& env) {
    if (folder.empty()) throw AurenError::invalidInput("Archive path must be a file URL.");
    RecoveryReport report;
    try {
        report.manifest = SessionArchiveRules::readManifest(folder, env);
    } catch (const AurenError& error) {
        report.manifestError = std::string(AurenError::caseName(error.kind())) + ": " + error.message();
    } catch (const std::exception& error) {
        report.manifestError = error.what();
    }

    bool audioDeleted = false;
    // readEvents throws for a path that is no folder, so it is asked only for a real one;
    // otherwise the journal fields keep their defaults.
    if (AtomicFile::isFolder(folder, env)) {
        EventJournal journal = readEvents(folder, env);
        report.events = std::move(journal.events);
        report.tornFinalJournalLine = journal.tornTail;
        report.unreadableEventLines = journal.unreadableLines;
        // Without a readable manifest no ID is known, and the record is then accepted without
        // comparing sessions.
        audioDeleted = AudioDeletedRecord::isDeleted(
            folder, report.manifest ? std::optional(report.manifest->id) : std::nullopt, env);
    }

    std::set<std::string> indexed;
    if (report.manifest) {
        for (const auto& chunk : report.manifest->chunks) {
            // Added whatever the chunk's state, so a corrupt file is not reported as unindexed
            // too.
            indexed.insert(chunk.relativePath);
            switch (checkChunk(chunk, folder, env)) {
                case ChunkState::sound:
                    break;
                case ChunkState::missing:
                    // After a deletion, absent audio is expected and not reported; a chunk file
                    // that remains but fails its check still is.
                    if (!audioDeleted) report.missingChunks.push_back(chunk.relativePath);
                    break;
                case ChunkState::corrupt:
                    report.corruptChunks.push_back(chunk.relativePath);
                    break;
            }
        }
    }
    // With no manifest the set is empty, so every validly named chunk file found is listed as
    // unindexed.
    report.unindexedChunks = unindexedChunks(folder, indexed, env);

    // Sorting makes the report independent of manifest order and of the order in which folders are
    // listed.
    std::sort(report.missingChunks.begin(), report.missingChunks.end());
    std::sort(report.corruptChunks.begin(), report.corruptChunks.end());
    std::sort(report.unindexedChunks.begin(), report.unindexedChunks.end());
    return report;
}

}  // namespace auren
