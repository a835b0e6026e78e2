/*
 * Loads, checks and replaces a session's screen/context.json and builds the paths around it.
 * Reading goes from the whole to the parts: file size, schema version, owner and totals, then one
 * pass over the keyframes and their lines. A change goes through `update`, which holds the speaker
 * lock from the identity check to the write. The checks run on reading and not on writing, so a
 * function passed to `update` must itself keep the record within the limits.
 */
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"

#include <cmath>
#include <map>
#include <set>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::ScreenContextStore {

namespace {

constexpr const char* fileName = "screen/context.json";
constexpr const char* invalidKeyframeID = "Invalid screen keyframe ID.";
constexpr const char* foreignOrFull = "Screen context belongs to another session or has too many frames.";
constexpr const char* invalidTimes = "Screen context has invalid times or text.";
constexpr const char* invalidBounds = "Screen context has invalid text bounds.";

// The ID becomes a file name in `image`, so besides parsing as a UUID it must pass the archive's
// character test.
bool validKeyframeID(const std::string& id) {
    return UUID::parse(id).has_value() && SessionArchive::validToken(id);
}

bool unitFraction(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// Text length is counted in user-perceived characters, not bytes. The four box values are checked
// one by one; the sum of x and width is not limited.
void checkLine(const ScreenTextLine& line) {
    const bool valid = Graphemes::count(line.text) <= maximumLineCharacters && std::isfinite(line.confidence) &&
                       line.confidence >= 0 && line.confidence <= 1 && unitFraction(line.x) &&
                       unitFraction(line.y) && unitFraction(line.width) && unitFraction(line.height);
    if (!valid) throw AurenError::invalidInput(invalidBounds);
}

// Keeps two orders at once: starts never go back over the whole list, and keyframes of one display
// do not overlap. With display 1 at [0, 10] and then display 2 at [5, 8], a next keyframe of
// display 1 may start at 10 but not at 9.
void checkKeyframes(const std::vector<ScreenKeyframe>& frames) {
    double previousStart = 0;
    std::set<std::string> seen;
    // The last end per display; keyframes without a display share one key.
    std::map<std::optional<std::uint32_t>, double> lastEnds;
    for (const auto& frame : frames) {
        if (!validKeyframeID(frame.id)) throw AurenError::invalidInput(invalidKeyframeID);
        const std::optional<std::uint32_t> key =
            frame.display ? std::optional<std::uint32_t>(frame.display->id) : std::nullopt;
        const auto last = lastEnds.find(key);
        // A display seen for the first time may start at 0 or later, which also rules out negative
        // times.
        const double earliest = last == lastEnds.end() ? 0 : last->second;
        const bool valid =
            seen.insert(frame.id).second && std::isfinite(frame.start) && std::isfinite(frame.end) &&
            frame.start >= earliest && frame.start >= previousStart && frame.start <= frame.end &&
            (!frame.display || (frame.display->number >= 1 && frame.display->number <= maximumDisplays)) &&
            (!frame.bytes || (*frame.bytes >= 0 && *frame.bytes <= maximumImageBytes)) &&
            (!frame.lines || frame.lines->size() <= maximumLines);
        if (!valid) throw AurenError::invalidInput(invalidTimes);
        if (frame.lines) {
            for (const auto& line : *frame.lines) checkLine(line);
        }
        lastEnds[key] = frame.end;
        previousStart = frame.start;
    }
}

}  // namespace

std::filesystem::path directory(const std::filesystem::path& session) { return session / "screen"; }

std::filesystem::path manifest(const std::filesystem::path& session) { return directory(session) / "context.json"; }

std::filesystem::path image(const std::string& id, const std::filesystem::path& session) {
    // Checked before the ID enters the path, so a refused one never reaches the file system.
    if (!validKeyframeID(id)) throw AurenError::invalidInput(invalidKeyframeID);
    return directory(session) / (id + ".jpg");
}

std::optional<ScreenContextRecord> read(const std::filesystem::path& session, const std::string& sessionID,
                                        const SystemEnv& env) {
    const auto bytes = AtomicFile::readIfPresent(manifest(session), maximumFileBytes, env);
    if (!bytes) return std::nullopt;
    auto record = SchemaVersion::decode<ScreenContextRecord>(*bytes, schemaVersion, fileName,
                                                             SchemaVersion::DamageMessage::detailed);
    // The stored total is held to its range only; it is not compared with the sum of the
    // keyframes' own sizes.
    if (record.sessionID != sessionID || static_cast<std::int64_t>(record.frames.size()) > maximumFrames ||
        record.imageBytes < 0 || record.imageBytes > maximumTotalImageBytes) {
        throw AurenError::invalidInput(foreignOrFull);
    }
    checkKeyframes(record.frames);
    return record;
}

ReviewContext readForReview(const std::filesystem::path& session, const std::string& sessionID,
                            const std::function<std::vector<std::string>()>& knownTerms, const SystemEnv& env) {
    // The record is read first and outside the try block, so its errors reach the caller and
    // `knownTerms` is then not called.
    ReviewContext context{read(session, sessionID, env), std::nullopt};
    try {
        // On failure the field stays absent, which a caller can tell from a list that came back
        // empty.
        context.knownTerms = knownTerms();
    } catch (...) {
        // Without terms the review offers every on-screen word.
    }
    return context;
}

void write(const ScreenContextRecord& record, const std::filesystem::path& session, const SystemEnv& env) {
    // The folder has to exist before the file can be written into it.
    AtomicFile::ensurePrivateDirectory(directory(session), env);
    AtomicFile::writeJSON(record, manifest(session), 0600, env);
}

ScreenContextRecord update(const std::filesystem::path& session, const std::string& sessionID,
                           const std::function<void(ScreenContextRecord&)>& body, const SystemEnv& env) {
    // The lock spans the read and the write: with a gap between them, two callers could start from
    // the same record and the later write would drop the earlier change.
    return SessionArchive::withSpeakerLock(session, lockTimeout, env, [&] {
        if (SessionArchive::readManifest(session, env).id != sessionID) {
            throw AurenError::invalidInput("Screen context session identity mismatch.");
        }
        // Asked on each update before `body` runs, so a capture that is still adding keyframes is
        // refused once the deletion is recorded.
        if (AudioDeletedRecord::isDeleted(session, sessionID, env)) {
            throw AurenError::unavailable("Screen evidence was deleted with this meeting's audio.");
        }
        // Fills the first member by position, so `sessionID` must stay first in
        // ScreenContextRecord.
        ScreenContextRecord record = read(session, sessionID, env).value_or(ScreenContextRecord{sessionID});
        body(record);
        write(record, session, env);
        return record;
    });
}

}  // namespace auren::ScreenContextStore
