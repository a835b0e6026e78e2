// Reading a session's event journal tolerantly and inspecting an interrupted
// session without changing anything.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <set>

#include "AurenCore/AurenError.hpp"
#include "AurenStorage/AtomicFile.hpp"
#include "AurenStorage/ChunkFile.hpp"
#include "AurenStorage/SchemaVersion.hpp"
#include "AurenStorage/SessionArchive.hpp"
#include "AurenStorage/SessionPaths.hpp"

namespace auren {

namespace {

constexpr const char* notAFolder = "The session folder is missing or is not a regular folder.";

// A failed lookup gives the same answer as a file or an absent entry, so callers cannot tell these
// cases apart.
bool isFolder(const std::filesystem::path& url) {
    try {
        return AtomicFile::entryType(url) == S_IFDIR;
    } catch (const std::exception&) {
        return false;
    }
}

// Changes ASCII letters only and ignores the locale, which is enough for hexadecimal digits: "9AF"
// becomes "9af".
std::string lowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// ---- The audio-deleted record ------------------------------------------------
//
// Whether the session's audio was deleted: audio-deleted.json exists and is
// usable. An unusable record (damaged, another session's, not a regular
// file, too large) is logged and counts as absent; a newer record and
// input/output failures pass through. The same answer the session deletion
// code gives; the inspection needs nothing more of the record.

struct AudioDeletedMark {
    std::int64_t schemaVersion = 1;
    std::optional<std::string> sessionID{};
    Date deletedAt{};
    std::int64_t chunkCount = 0;
    double seconds = 0;
};

// Only sessionID may be absent; the other four are read as required members.
void fromJSON(const JSONReader& reader, AudioDeletedMark& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.sessionID = reader.optional<std::string>("sessionID");
    value.deletedAt = reader.required<Date>("deletedAt");
    value.chunkCount = reader.required<std::int64_t>("chunkCount");
    value.seconds = reader.required<double>("seconds");
}

// True for a usable record, false for none; an unusable one throws.
bool readAudioDeletedMark(const std::filesystem::path& session, const std::optional<std::string>& sessionID) {
    constexpr const char* name = "audio-deleted.json";
    const auto bytes = AtomicFile::readIfPresent(SessionPaths::audioDeleted(session), 1'048'576);
    if (!bytes) return false;
    // The version is checked before the full decode, so a record of a newer schema is reported as
    // such and not as damage caused by fields that changed.
    if (const auto version = SchemaVersion::probe(*bytes)) SchemaVersion::check(*version, 1, name);
    const auto mark = AtomicFile::decode<AudioDeletedMark>(*bytes, name);
    // The finiteness test is needed beside the sign test: NaN < 0 is false, so NaN would otherwise
    // pass as a length.
    if (mark.chunkCount < 0 || !std::isfinite(mark.seconds) || mark.seconds < 0) {
        throw AurenError::invalidInput(std::string(name) + " is damaged or was not written by Murmel.");
    }
    // Compared only when both sides name a session. When the manifest could not be read, the
    // caller has no id and the record is accepted without this check.
    if (sessionID && mark.sessionID && *sessionID != *mark.sessionID) {
        throw AurenError::invalidInput(std::string(name) + " belongs to another session.");
    }
    return true;
}

bool audioWasDeleted(const std::filesystem::path& session, const std::optional<std::string>& sessionID) {
    try {
        return readAudioDeletedMark(session, sessionID);
    } catch (const AurenError& error) {
        // Only invalidInput means an unusable record. Any other kind is rethrown and so ends the
        // whole inspection, because answering false there would list deleted chunks as missing.
        if (error.kind() != AurenError::Kind::invalidInput) throw;
        SessionArchive::log().error("audio-deleted.json is unusable and ignored: %{private}s", {error.message()});
        return false;
    }
}

// ---- Chunks ------------------------------------------------------------------

enum class ChunkState { sound, missing, corrupt };

// Sorts a manifest entry by the cheapest test first: path rule, parent folder, directory entry,
// then the hash of the whole file. Missing means that the folder or the entry is absent; any other
// failure counts as corrupt, so no exception from these steps stops the inspection.
ChunkState checkChunk(const AudioChunkRecord& chunk, const std::filesystem::path& folder) {
    // The path comes from the manifest, so it must pass the rule before a file location is built
    // from it.
    if (!SessionArchive::validChunkPath(chunk.relativePath, chunk.track)) return ChunkState::corrupt;
    std::filesystem::path url;
    std::optional<AtomicFile::OpenParent> parent;
    try {
        url = SessionArchive::chunkFile(chunk, folder);
        parent = AtomicFile::openParentIfPresent(url);
    } catch (const std::exception&) {
        return ChunkState::corrupt;
    }
    if (!parent) return ChunkState::missing;
    struct stat status {};
    // Looks the name up in the parent folder already opened and does not follow a link, so a
    // dangling link counts as present and goes on to the hash. Only the success of the call
    // matters; the status itself is not read.
    if (::fstatat(parent->fd.get(), parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? ChunkState::missing : ChunkState::corrupt;
    }
    std::string digest;
    try {
        digest = ChunkFile::hash(url, false);
    } catch (const std::exception&) {
        return ChunkState::corrupt;
    }
    // A chunk without a recorded hash cannot be confirmed and counts as corrupt. Only the recorded
    // side is lowercased, so the comparison relies on ChunkFile::hash giving lower-case digits.
    if (!chunk.sha256 || lowercased(*chunk.sha256) != digest) return ChunkState::corrupt;
    return ChunkState::sound;
}

// Rebuilds each path in the form the manifest uses, such as "audio/mic/a.caf", so that it can be
// compared with `indexed` as plain text. Files whose names break the chunk path rule are left out.
std::vector<std::string> unindexedChunks(const std::filesystem::path& folder, const std::set<std::string>& indexed) {
    std::vector<std::string> found;
    for (const std::string track : {"mic", "system"}) {
        std::optional<std::vector<AtomicFile::FolderEntry>> entries;
        try {
            // A track folder that cannot be listed is treated like an absent one and adds nothing.
            entries = AtomicFile::listFolder(folder / "audio" / track);
        } catch (const std::exception&) {
        }
        if (!entries) continue;
        for (const auto& entry : *entries) {
            const std::string path = "audio/" + track + "/" + entry.name;
            if (SessionArchive::validChunkPath(path, track) && !indexed.contains(path)) found.push_back(path);
        }
    }
    return found;
}

}  // namespace

// A missing session folder throws, but a missing or empty journal gives an empty result with no
// torn tail.
EventJournal SessionArchive::readEvents(const std::filesystem::path& folder) {
    if (folder.empty() || !isFolder(folder)) throw AurenError::invalidInput(notAFolder);
    const auto bytes = AtomicFile::readIfPresent(SessionPaths::events(folder), journalByteLimit);
    EventJournal journal;
    if (!bytes || bytes->empty()) return journal;

    const std::string_view data(*bytes);
    const auto lastLineFeed = data.rfind('\n');
    // For "a\nb" the last line feed is at 1 and the last byte at 2, so the tail is torn; for
    // "a\nb\n" both are 3. The bytes are not empty here, so size() - 1 cannot wrap.
    journal.tornTail = lastLineFeed != data.size() - 1;
    // The loop below needs at least one line feed: with npos as its bound, begin would wrap to 0
    // and it would never end.
    if (lastLineFeed == std::string_view::npos) return journal;

    // Every piece before the last line feed is a line; the piece after it is
    // the torn tail, which is never decoded.
    std::size_t begin = 0;
    // With "a\nb\nc" the last line feed is at 3: lines start at 0 and 2, then begin becomes 4 and
    // the loop stops before "c".
    while (begin <= lastLineFeed) {
        const auto end = data.find('\n', begin);
        const std::string_view line = data.substr(begin, end - begin);
        begin = end + 1;
        std::optional<ArchiveEvent> event;
        try {
            event = AurenJSON::decode<ArchiveEvent>(line);
        } catch (const std::exception&) {
        }
        // Sequences may repeat or skip but not fall below the last one kept: 1, 2, 2, 5, 4 keeps
        // four events and counts the 4 as unreadable. The largest value is refused, so adding one
        // to a kept sequence cannot overflow.
        const bool counts = event && !event->kind.empty() && event->sequence >= 1 &&
                            event->sequence != std::numeric_limits<std::int64_t>::max() &&
                            (journal.events.empty() || event->sequence >= journal.events.back().sequence);
        if (counts) {
            journal.events.push_back(std::move(*event));
        } else {
            ++journal.unreadableLines;
        }
    }
    return journal;
}

// Collects what can be learned even without a readable manifest, whose failure becomes text in the
// report. Errors from the journal or the audio-deleted record are not caught and reach the caller.
RecoveryReport SessionArchive::inspectRecovery(const std::filesystem::path& folder) {
    if (folder.empty()) throw AurenError::invalidInput("Archive path must be a file URL.");
    RecoveryReport report;
    try {
        report.manifest = readManifest(folder);
    } catch (const AurenError& error) {
        report.manifestError = std::string(AurenError::caseName(error.kind())) + ": " + error.message();
    } catch (const std::exception& error) {
        report.manifestError = error.what();
    }

    bool audioDeleted = false;
    // readEvents throws for a missing folder; this test lets the inspection still return a report.
    if (isFolder(folder)) {
        EventJournal journal = readEvents(folder);
        report.events = std::move(journal.events);
        report.tornFinalJournalLine = journal.tornTail;
        report.unreadableEventLines = journal.unreadableLines;
        audioDeleted = audioWasDeleted(folder, report.manifest ? std::optional(report.manifest->id) : std::nullopt);
    }

    std::set<std::string> indexed;
    if (report.manifest) {
        for (const auto& chunk : report.manifest->chunks) {
            // Indexed before it is checked, so a corrupt chunk is not listed a second time as
            // unindexed.
            indexed.insert(chunk.relativePath);
            switch (checkChunk(chunk, folder)) {
                case ChunkState::sound:
                    break;
                case ChunkState::missing:
                    // Deleted audio explains an absent chunk, but not one that is present and
                    // fails its check.
                    if (!audioDeleted) report.missingChunks.push_back(chunk.relativePath);
                    break;
                case ChunkState::corrupt:
                    report.corruptChunks.push_back(chunk.relativePath);
                    break;
            }
        }
    }
    // Without a manifest `indexed` is empty, so every validly named chunk file found is listed
    // here.
    report.unindexedChunks = unindexedChunks(folder, indexed);

    // Sorting makes the report independent of manifest and folder listing order.
    std::sort(report.missingChunks.begin(), report.missingChunks.end());
    std::sort(report.corruptChunks.begin(), report.corruptChunks.end());
    std::sort(report.unindexedChunks.begin(), report.unindexedChunks.end());
    return report;
}

}  // namespace auren
