// Transcript revisions and the pointer naming the current one: publication
// with its pending marker, revisions kept beside the current one, the
// reader's answer, and the legacy layout (no pointer, plain exports).

#include "AurenStorage/Session/SessionArchiveTranscripts.hpp"

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/BesideWork.hpp"
#include "AurenStorage/Files/StagedWrite.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/TranscriptPointer.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

namespace {

constexpr std::int64_t existingRevisionLimit = 268'435'456;
constexpr std::int64_t legacyRevisionLimit = 67'108'864;
constexpr const char* pointerName = "transcripts/current.json";
constexpr const char* markerName = "transcripts/current.pending";
constexpr const char* revisionExists = "Transcript revision already exists.";

// A revision's bytes, its file left to the save.
SessionArchive::StagedRevision encodedRevision(const Transcript& transcript) {
    return {AurenJSON::encode(transcript, true), {}, {}};
}

// The pointer to `transcriptID`, dated by `env`'s wall clock.
std::string pointerBytes(const std::string& transcriptID, const SystemEnv& env) {
    return AurenJSON::encode(TranscriptPointer{1, transcriptID, env.wallNow()}, true);
}

void requireValidID(const Transcript& transcript) {
    if (!TranscriptPointer::validTranscriptID(transcript.id)) throw AurenError::invalidInput("Invalid transcript ID.");
}


// What the newest-revision choice reads of a revision file.
struct Header {
    std::string id;
    Date createdAt{};
};

constexpr auto sessionArchiveTranscriptsHeaderReadFields = AUREN_JSON_FIELDS(Header, id, createdAt);

void fromJSON(const JSONReader& reader, Header& out) {
    JSONFields::decode(reader, out, sessionArchiveTranscriptsHeaderReadFields);
}

}  // namespace

SessionArchive::StagedRevision SessionArchive::stageRevision(const Transcript& transcript,
                                                             const std::filesystem::path& directory,
                                                             std::string bytes, const SystemEnv& env) {
    StagedRevision staged{std::move(bytes), {}, {}};
    try {
        requireValidID(transcript);
        staged.url = SessionPaths::transcript(transcript.id, directory);
        staged.file.write.emplace(AtomicFile::StagedWrite::prepare(staged.bytes, staged.url, 0600, true, env));
    } catch (...) {
        staged.file.error = std::current_exception();
    }
    return staged;
}

void SessionArchive::saveTranscript(const Transcript& transcript, bool writeLegacyExports) {
    saveTranscript(transcript, writeLegacyExports, [&transcript] { return encodedRevision(transcript); });
}

void SessionArchive::saveTranscript(const Transcript& transcript, bool writeLegacyExports,
                                    const std::function<StagedRevision()>& staged) {
    MutexLock lock(mutex_);
    saveTranscriptLocked(transcript, writeLegacyExports, staged, nullptr);
}

std::exception_ptr SessionArchive::saveTranscriptThenStatus(const Transcript& transcript, const std::string& status) {
    MutexLock lock(mutex_);
    return saveTranscriptLocked(transcript, false, [&transcript] { return encodedRevision(transcript); }, &status);
}

std::exception_ptr SessionArchive::saveTranscriptLocked(const Transcript& transcript, bool writeLegacyExports,
                                                        const std::function<StagedRevision()>& staged,
                                                        const std::string* status) {
    requireOpen();
    requireValidID(transcript);
    const auto revisionURL = SessionPaths::transcript(transcript.id, directory_);
    const auto pointerURL = SessionPaths::transcriptPointer(directory_);
    const auto markerURL = SessionPaths::pendingTranscript(directory_);

    // The files of the save but its revision, in the order they are
    // published: the marker (a new save only), the legacy exports, the
    // pointer. The marker holds the pointer's bytes.
    const SystemEnv& env = env_;
    const std::string pointer = pointerBytes(transcript.id, env);
    std::map<std::string, std::string> exports;
    if (writeLegacyExports) exports = SessionArchive::legacyExports(transcript, manifest_.name);
    const auto othersOf = [&](bool fresh) {
        std::vector<AtomicFile::PlannedWrite> files;
        if (fresh) files.push_back({pointer, markerURL, 0600, false});
        for (const char* key : {"txt", "md"}) {
            const auto found = exports.find(key);
            if (found != exports.end()) files.push_back({found->second, SessionPaths::exportFile(key, directory_), 0600});
        }
        files.push_back({pointer, pointerURL, 0600});
        return files;
    };
    // The manifest a status set after the save writes, staged last.
    std::optional<SessionManifest> updated;
    std::string manifestBytes;
    if (status != nullptr && !status->empty()) {
        updated = manifest_;
        updated->status = *status;
        manifestBytes = AurenJSON::encode(*updated, true);
    }
    const auto withManifest = [&](std::vector<AtomicFile::PlannedWrite> files) {
        if (updated) files.push_back({manifestBytes, SessionPaths::manifest(directory_), 0600});
        return files;
    };

    // Every file is written and flushed under a temporary name first, their
    // flushes side by side; then each is published and its folder flushed in
    // turn, so nothing is named before it is durable and a failure stops the
    // save where it stopped it when each file was written in turn. What was
    // not published by then is removed. When no revision lies where this one
    // goes, the files of a new save are written beside while the revision is
    // had, since `staged` may wait for it.
    const std::vector<AtomicFile::PlannedWrite> early = withManifest(othersOf(true));
    // Joined however the save ends; what it prepared is then removed.
    std::optional<BesideWork<std::vector<AtomicFile::PreparedWrite>>> earlyWrites;
    std::error_code absent;
    if (!std::filesystem::exists(revisionURL, absent) && !absent)
        earlyWrites.emplace([&early, &env] { return AtomicFile::prepareSideBySide(early, env); });
    StagedRevision made = staged();
    const std::string& revision = made.bytes;
    // Only a file staged where this save puts its revision stands in for it.
    const bool stagedHere = (made.file.write || made.file.error) && made.url == revisionURL;

    std::vector<AtomicFile::PreparedWrite> prepared;
    if (const auto existing = AtomicFile::readIfPresent(revisionURL, existingRevisionLimit, env)) {
        // A repeated save: it may only finish an earlier save of this very
        // transcript that was cut off after its revision was written.
        TranscriptPointer::read(pointerURL, pointerName, env);
        if (*existing != revision) throw AurenError::invalidInput(revisionExists);
        const auto pending = TranscriptPointer::read(markerURL, markerName, env);
        if (!pending || pending->transcriptID != transcript.id) throw AurenError::invalidInput(revisionExists);
        AtomicFile::syncDirectory(SessionPaths::transcripts(directory_), env);
        prepared = AtomicFile::prepareSideBySide(withManifest(othersOf(false)), env);
    } else {
        // A new save: the marker and the revision first.
        std::vector<AtomicFile::PreparedWrite> others =
            earlyWrites ? earlyWrites->take() : AtomicFile::prepareSideBySide(early, env);
        // The revision, published after the marker: the file staged for it,
        // or its bytes written now.
        std::vector<AtomicFile::PreparedWrite> written;
        if (!stagedHere) written = AtomicFile::prepareSideBySide({{revision, revisionURL, 0600, true}}, env);
        prepared.reserve(others.size() + 1);
        prepared.push_back(std::move(others.front()));
        prepared.push_back(stagedHere ? std::move(made.file) : std::move(written.front()));
        for (std::size_t index = 1; index < others.size(); ++index) prepared.push_back(std::move(others[index]));
    }
    const std::size_t saved = updated ? prepared.size() - 1 : prepared.size();
    for (std::size_t index = 0; index < saved; ++index) {
        if (prepared[index].error) std::rethrow_exception(prepared[index].error);
        prepared[index].write->publishDurably();
    }
    try {
        AtomicFile::removeTree({"transcripts", "current.pending"}, directory_, env);
    } catch (const std::exception& error) {
        SessionArchive::log().error("Cannot remove transcripts/current.pending: %{public}s", {error.what()});
    }
    if (status == nullptr) return nullptr;

    // The status, as setStatus sets it.
    try {
        if (status->empty()) throw AurenError::invalidInput("Status is empty.");
        writeManifestBy([&manifest = prepared.back()] {
            if (manifest.error) std::rethrow_exception(manifest.error);
            manifest.write->publishDurably();
        });
        manifest_ = std::move(*updated);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void SessionArchive::saveTranscriptRevision(const Transcript& transcript) {
    MutexLock lock(mutex_);
    requireOpen();
    requireValidID(transcript);
    const auto pointerURL = SessionPaths::transcriptPointer(directory_);
    if (!TranscriptPointer::read(pointerURL, pointerName, env_)) {
        // A session of the legacy layout: pin the revision that counts now
        // before another one appears beside it.
        const auto newest = SessionArchive::legacyCurrentTranscriptID(directory_, env_);
        if (!newest) {
            throw AurenError::invalidInput("This session has no current transcript to keep another revision beside.");
        }
        AtomicFile::write(pointerBytes(*newest, env_), pointerURL, 0600, env_);
    }
    AtomicFile::create(AurenJSON::encode(transcript, true), SessionPaths::transcript(transcript.id, directory_), 0600,
                       env_);
}

std::optional<std::string> SessionArchiveTranscripts::currentTranscriptID(const std::filesystem::path& folder,
                                                                        const SystemEnv& env) {
    if (folder.empty() || AtomicFile::entryTypeIfKnown(folder, env) != S_IFDIR) {
        throw AurenError::invalidInput("The session folder is missing or is not a regular folder.");
    }
    const auto pointer = TranscriptPointer::read(SessionPaths::transcriptPointer(folder), pointerName, env);
    if (!pointer) return SessionArchive::legacyCurrentTranscriptID(folder, env);
    if (AtomicFile::entryTypeIfKnown(SessionPaths::transcript(pointer->transcriptID, folder), env) != S_IFREG) {
        throw AurenError::incomplete("transcripts/current.json names a transcript revision that is missing.");
    }
    return pointer->transcriptID;
}

std::optional<std::string> SessionArchiveTranscripts::legacyCurrentTranscriptID(const std::filesystem::path& folder,
                                                                              const SystemEnv& env) {
    const auto transcripts = SessionPaths::transcripts(folder);
    if (AtomicFile::entryTypeIfKnown(transcripts, env) != S_IFDIR) return std::nullopt;
    const auto entries = AtomicFile::listFolder(transcripts, env);
    if (!entries) return std::nullopt;

    std::optional<Header> best;
    long long count = 0;
    for (const auto& entry : *entries) {
        if (!entry.name.ends_with(".json")) continue;
        const std::string stem = entry.name.substr(0, entry.name.size() - 5);
        if (!TranscriptPointer::validTranscriptID(stem)) continue;
        std::optional<Header> header;
        try {
            const auto bytes = AtomicFile::readIfPresent(transcripts / entry.name, legacyRevisionLimit, env);
            if (!bytes) continue;
            header = AtomicFile::decode<Header>(*bytes, entry.name);
        } catch (const std::exception&) {
            // An unreadable revision cannot be the newest readable one.
            continue;
        }
        if (header->id != stem) continue;
        ++count;
        if (!best || header->createdAt > best->createdAt ||
            (header->createdAt == best->createdAt && header->id > best->id)) {
            best = std::move(header);
        }
    }
    if (count >= 2) {
        SessionArchive::log().error("Archive has %{public}ld transcripts and no current pointer; using the newest",
                    {std::to_string(count)});
    }
    if (!best) return std::nullopt;
    return best->id;
}

std::map<std::string, std::string> SessionArchiveTranscripts::legacyExports(const Transcript& transcript,
                                                                 const std::string& name) {
    std::string markdown = "# " + name + "\n\n";
    for (const auto& segment : transcript.segments) {
        if (segment.removed) continue;
        markdown += "### [" + SessionArchiveRules::timestamp(segment.start) + "\xE2\x80\x93" + SessionArchiveRules::timestamp(segment.end) + "] Source: " +
                    segment.track.value_or("unknown source") + "\n\n";
        if (segment.speakerID) markdown += "Speaker label (not verified identity): " + *segment.speakerID + "\n\n";
        markdown += segment.text + "\n\n";
    }
    return {{"txt", transcript.text() + "\n"}, {"md", std::move(markdown)}};
}

}  // namespace auren
