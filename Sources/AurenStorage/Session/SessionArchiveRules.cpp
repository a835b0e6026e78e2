// The rules every reader and writer of a session shares: identifiers, chunk
// paths and records, the checked manifest reader and the clock text.

#include "AurenStorage/Session/SessionArchiveRules.hpp"

#include <sys/stat.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

// Shared by each refusal in readManifestBytes, so an empty folder path, a wrong entry type and a
// missing manifest read the same to the caller.
constexpr const char* notRegularPath = "Archive or manifest is not a regular path.";

// Compares against ASCII ranges, so the locale has no say. Neither "." nor "/" passes, which keeps
// a token from being ".." or from adding a path component.
bool isTokenByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}


}  // namespace

bool SessionArchiveRules::validToken(std::string_view value) noexcept {
    if (value.empty()) return false;
    for (const char c : value) {
        if (!isTokenByte(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// For "audio/mic/a1.caf" the slashes are at 5 and 9, giving "audio", "mic" and "a1.caf"; the token
// checked last is "a1". An absolute path has an empty first piece and fails the "audio"
// comparison.
bool SessionArchiveRules::validChunkPath(std::string_view path, std::string_view track) noexcept {
    // Split at every slash, keeping empty pieces: exactly three pieces.
    const auto first = path.find('/');
    if (first == std::string_view::npos) return false;
    const auto second = path.find('/', first + 1);
    if (second == std::string_view::npos || path.find('/', second + 1) != std::string_view::npos) return false;
    const std::string_view folder = path.substr(0, first);
    const std::string_view trackPiece = path.substr(first + 1, second - first - 1);
    const std::string_view file = path.substr(second + 1);
    constexpr std::string_view extension = ".caf";
    if (folder != "audio" || trackPiece != track || !file.ends_with(extension)) return false;
    // A file named just ".caf" gets this far and leaves an empty stem, which validToken refuses.
    return validToken(file.substr(0, file.size() - extension.size()));
}

// Looks at one record alone; uniqueness across a manifest is checked in decodeManifest. The track
// is tested before the path, so the path's middle piece can only be one of the two known names.
bool SessionArchiveRules::validChunk(const AudioChunkRecord& chunk) noexcept {
    return validToken(chunk.id) && (chunk.track == TrackName::microphone || chunk.track == TrackName::system) &&
           validChunkPath(chunk.relativePath, chunk.track) && std::isfinite(chunk.start) && chunk.start >= 0 &&
           std::isfinite(chunk.end) && chunk.start < chunk.end && std::isfinite(chunk.sampleRate) &&
           chunk.sampleRate > 0 && chunk.channels >= 1 && chunk.frameCount >= 1;
}

std::filesystem::path SessionArchiveRules::chunkFile(const AudioChunkRecord& chunk, const std::filesystem::path& session) {
    if (!validChunk(chunk)) throw AurenError::invalidInput("Invalid or duplicate audio chunk metadata.");
    // The check above must come first: operator/ drops `session` when its right side is absolute,
    // and ".." pieces would climb out of the folder.
    return session / chunk.relativePath;
}

SessionManifest SessionArchiveRules::readManifest(const std::filesystem::path& folder, const SystemEnv& env) {
    return decodeManifest(folder, readManifestBytes(folder, env));
}

ManifestSnapshot SessionArchiveRules::readManifestSnapshot(const std::filesystem::path& folder, const SystemEnv& env) {
    ManifestSnapshot snapshot;
    snapshot.bytes = readManifestBytes(folder, env);
    // Decodes the bytes just stored instead of reading again, so the snapshot's two halves agree
    // even if the file is replaced meanwhile.
    snapshot.manifest = decodeManifest(folder, snapshot.bytes);
    return snapshot;
}

std::string SessionArchiveRules::readManifestBytes(const std::filesystem::path& folder, const SystemEnv& env) {
    if (folder.empty()) throw AurenError::invalidInput(notRegularPath);
    const auto url = SessionPaths::manifest(folder);
    // The read itself reaches only a regular file in a folder, no link
    // followed; the two entries are looked at only once it fails, so that a
    // folder or manifest of another type or missing is refused in the same
    // words whatever the read met.
    std::optional<std::string> bytes;
    try {
        bytes = AtomicFile::readIfPresent(url, manifestByteLimit, env);
    } catch (...) {
        if (AtomicFile::entryTypeIfKnown(folder, env) != S_IFDIR || AtomicFile::entryTypeIfKnown(url, env) != S_IFREG) {
            throw AurenError::invalidInput(notRegularPath);
        }
        // Both entries have the right type, so the cause lies elsewhere; the bare throw passes on
        // the original exception with its type and message.
        throw;
    }
    if (!bytes) throw AurenError::invalidInput(notRegularPath);
    // Dereferencing the optional gives an lvalue, so without the move the return would copy up to
    // 256 MiB.
    return std::move(*bytes);
}

SessionManifest SessionArchiveRules::decodeManifest(const std::filesystem::path& folder, std::string_view bytes) {
    SessionManifest manifest =
        AtomicFile::decode<SessionManifest>(bytes, AtomicFile::displayName(SessionPaths::manifest(folder)));

    const auto refuse = [] { throw AurenError::invalidInput("Unsupported or mismatched session manifest."); };
    // The ID is checked before the folder comparison below, so the rename advice is only built
    // from a valid token.
    if (manifest.schemaVersion != 1 || !validToken(manifest.id)) refuse();
    if (AtomicFile::displayName(folder) != SessionPaths::folderName(manifest.id)) {
        // A folder copied or renamed under another name: what its name must be.
        throw AurenError::invalidInput("The folder " + shownInput(AtomicFile::displayName(folder)) +
                                       " holds session " + shownInput(manifest.id) +
                                       ", and a session's folder must be named after its ID: rename it " +
                                       shownInput(SessionPaths::folderName(manifest.id)) + ".");
    }
    if (manifest.name.empty() || manifest.locale.empty() || manifest.status.empty()) refuse();
    std::unordered_set<std::string> ids;
    std::unordered_set<std::string> paths;
    for (const auto& chunk : manifest.chunks) {
        // insert().second is false when the value is already in the set, so the second chunk with
        // the same ID or path ends the read.
        if (!ids.insert(chunk.id).second || !paths.insert(chunk.relativePath).second) refuse();
    }
    for (const auto& chunk : manifest.chunks) {
        if (!validChunk(chunk)) refuse();
    }
    return manifest;
}

std::string SessionArchiveRules::timestamp(double seconds) {
    // Seconds times 1000 must fit a long long. The bound is about 2^63 / 1000; the next double
    // below it, 9223372036854774, still gives a product under 2^63, so llround stays in range.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9'223'372'036'854'776.0) return "??:??:??.???";
    // Rounding happens once, before the split, so carries reach every field: 59.9996 becomes 60000
    // ms and prints "00:01:00.000", not a seconds field of 60.
    const long long ms = std::llround(seconds * 1000);
    char text[64];
    // Hours are not wrapped and may take more than two digits: 360000 seconds prints
    // "100:00:00.000". The bound above keeps them to 13 digits, well within the buffer.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3'600'000, (ms / 60'000) % 60,
                  (ms / 1000) % 60, ms % 1000);
    return text;
}

const std::set<std::string>& SessionArchiveRules::immediateSyncKinds() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::set<std::string> kinds{MeetingEventKind::captureStopped, MeetingEventKind::archiveRecovered,
                                             MeetingEventKind::transcriptRebuilt};
    return kinds;
}

const Log& SessionArchiveRules::log() { return AtomicFile::log(); }

}  // namespace auren
