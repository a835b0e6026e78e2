/*
 * Keeps a session's echo analysis as a JSON record plus a frames file that the record names by
 * digest, and returns it only while it fits the session. `write` stores the frames, then the
 * record, then deletes older frames files, all under the speaker lock. `current` compares
 * versions, session and audio before it loads the mask, and can throw. `usable` and the session
 * form of `identity` go through `usableWithIdentity`, which logs such errors and returns nothing.
 * Reading takes no lock here; the digest shows whether a frames file belongs to the record.
 */
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Session/AudioFingerprint.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::EchoMaskStore {

namespace {

const Log& echoStoreLog() {
    static const Log log("postprocess");
    return log;
}

const std::string echoRecordName = "echo/mask.json";

std::string echoStoreDigest(std::string_view bytes) { return SHA256::hex(bytes); }

// The analysis version a record declares, read by the rule the record's own
// decoding reads it with (a whole number such as 3.0 is 3).
std::optional<std::int64_t> echoAnalysisVersionProbe(std::string_view data) {
    try {
        const nlohmann::json document = AurenJSON::parse(data);
        // Damaged data gives nothing here, not an error; the full decoding in `current` then deals
        // with it.
        if (!document.is_object()) return std::nullopt;
        return AurenJSON::orNothing([&] { return JSONReader(document).required<std::int64_t>("analysisVersion"); });
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool echoStoreHasTrack(const SessionManifest& manifest, std::string_view track) {
    return std::any_of(manifest.chunks.begin(), manifest.chunks.end(),
                       [&](const auto& chunk) { return chunk.track == track; });
}

std::int64_t echoStoreCount(const AcousticEchoMask& mask, AcousticEchoMask::FrameClass frameClass) {
    // The mask stores its classes as raw bytes, so the enum value is compared in that form.
    const auto raw = static_cast<std::uint8_t>(frameClass);
    return std::count(mask.classes().begin(), mask.classes().end(), raw);
}

// The mask of an echo record when its frames file is there and matches.
std::optional<AcousticEchoMask> echoStoredMask(const std::filesystem::path& session, const EchoMaskRecord& record,
                                               const SystemEnv& env) {
    if (!record.frames) return std::nullopt;
    const auto url = framesURL(session, record.frames->sha256);
    if (!url) return std::nullopt;
    const auto data = AtomicFile::readIfPresent(*url, framesByteLimit, env);
    if (!data) return std::nullopt;
    // The file name carries just the first 16 digits of the digest, so the whole digest is
    // compared with the content.
    if (echoStoreDigest(*data) != record.frames->sha256) return std::nullopt;
    const auto* first = reinterpret_cast<const std::uint8_t*>(data->data());
    return AcousticEchoMask::fromBytes(std::span<const std::uint8_t>(first, data->size()), record.frames->count);
}

}  // namespace

std::filesystem::path directory(const std::filesystem::path& session) { return session / "echo"; }

std::filesystem::path recordURL(const std::filesystem::path& session) { return directory(session) / "mask.json"; }

std::optional<std::filesystem::path> framesURL(const std::filesystem::path& session, const std::string& sha256) {
    // The digest may come from a stored record, so its form is checked before it enters a path;
    // text with a slash or a dot gives nothing. A digest starting with 0123456789abcdef gives
    // frames-0123456789abcdef.bin.
    if (sha256.size() != 64) return std::nullopt;
    const bool lowerHex = std::all_of(sha256.begin(), sha256.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (!lowerHex) return std::nullopt;
    return directory(session) / ("frames-" + sha256.substr(0, 16) + ".bin");
}

std::vector<std::filesystem::path> framesFiles(const std::filesystem::path& session) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory(session), error);
    // A folder that cannot be opened, as when no echo check was ever stored, counts as having no
    // files.
    if (error) return {};
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return {};
        const std::string name = it->path().filename().string();
        // Looser than the names `framesURL` builds: other names of the form frames*.bin match too,
        // and `write` deletes them as old files.
        if (name.starts_with("frames") && name.ends_with(".bin")) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

std::map<std::string, std::string> audioKey(const SessionManifest& manifest) {
    std::map<std::string, std::string> key;
    for (const char* track : {"mic", "system"}) {
        // A track without chunks gets no entry, so a track that appears or disappears changes the
        // map and makes a stored record stale.
        if (echoStoreHasTrack(manifest, track)) key[track] = audioFingerprint(manifest, track);
    }
    return key;
}

std::string identity(const EchoMaskRecord::Frames& frames) {
    // The word rule's version is part of the identity, so a new rule gives a new identity for
    // unchanged frames. With version 2 the digest is followed by "+words2".
    return frames.sha256 + "+words" + std::to_string(AcousticEchoMask::wordRuleVersion);
}

std::optional<Stored> current(const std::filesystem::path& session, const SessionManifest& manifest,
                              const SystemEnv& env) {
    const auto data = AtomicFile::readIfPresent(recordURL(session), recordByteLimit, env);
    if (!data) return std::nullopt;
    // Looked at before the full decoding, which a newer record might not pass. Throwing keeps such
    // a record apart from a missing one, which returns nothing.
    if (const auto version = echoAnalysisVersionProbe(*data); version && *version > EchoAnalysis::version) {
        throw AurenError::unavailable("echo/mask.json was made by a newer version of Murmel; update Murmel to use it.");
    }
    EchoMaskRecord record;
    try {
        record = SchemaVersion::decode<EchoMaskRecord>(*data, EchoMaskRecord::currentVersion, echoRecordName,
                                                       SchemaVersion::DamageMessage::plain);
    } catch (const AurenError& error) {
        // Invalid or incomplete content counts as no record; errors of other kinds go on to the
        // caller.
        if (error.kind() != AurenError::Kind::invalidInput && error.kind() != AurenError::Kind::incomplete) throw;
        echoStoreLog().error("Session %{public}s: %{public}s unusable: %{private}s",
                             {manifest.id, echoRecordName, error.what()});
        return std::nullopt;
    }
    // A record from an older analysis ends here as nothing, whereas a newer one has thrown above.
    if (record.sessionID != manifest.id || record.analysisVersion != EchoAnalysis::version) return std::nullopt;
    if (record.audio != audioKey(manifest)) return std::nullopt;
    // Any other verdict is a complete answer without a mask, so no frames file is looked for.
    if (record.verdict != EchoAnalysis::Verdict::echo) return Stored{std::move(record), std::nullopt};
    auto mask = echoStoredMask(session, record, env);
    if (!mask) {
        echoStoreLog().error("Session %{public}s: the frames file echo/mask.json names is missing or does not match it",
                             {manifest.id});
        return std::nullopt;
    }
    // Counted again from the loaded mask, so the counts returned agree with the frames whatever
    // the record says. `frames` is set here, because `echoStoredMask` gives no mask without it.
    record.frames->echo = echoStoreCount(*mask, AcousticEchoMask::FrameClass::echo);
    record.frames->local = echoStoreCount(*mask, AcousticEchoMask::FrameClass::local);
    // Words are matched against the call at the delay the check found.
    mask = mask->withDelay(record.delay);
    return Stored{std::move(record), std::move(mask)};
}

Usable usableWithIdentity(const std::filesystem::path& session, const SessionManifest& manifest,
                          const SystemEnv& env) {
    std::optional<Stored> stored;
    try {
        stored = current(session, manifest, env);
    } catch (...) {
        echoStoreLog().error("Session %{public}s: echo analysis not used: %{private}s",
                             {manifest.id, errorDescription(std::current_exception())});
        return {};
    }
    // A valid record without echo ends up here too, so callers cannot tell it from a missing or
    // failed one.
    if (!stored || !stored->mask || !stored->record.frames) return {};
    // Mask and identity come from one read and so describe the same frames; separate calls to
    // `usable` and `identity` read twice and could fall on either side of a write.
    return {std::move(stored->mask), identity(*stored->record.frames)};
}

std::optional<AcousticEchoMask> usable(const std::filesystem::path& session, const SessionManifest& manifest,
                                       const SystemEnv& env) {
    return usableWithIdentity(session, manifest, env).mask;
}

std::optional<std::string> identity(const std::filesystem::path& session, const SessionManifest& manifest,
                                    const SystemEnv& env) {
    return usableWithIdentity(session, manifest, env).identity;
}

void write(const EchoMaskRecord& record, const std::optional<AcousticEchoMask>& mask,
           const std::filesystem::path& session, const SystemEnv& env) {
    std::optional<std::filesystem::path> framesFile;
    std::string maskBytes;
    if (mask) {
        const auto bytes = mask->bytes();
        maskBytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Digest and file name are settled before the lock is taken, so a record that does not
        // match its mask throws with nothing written.
        if (record.frames && echoStoreDigest(maskBytes) == record.frames->sha256) {
            framesFile = framesURL(session, record.frames->sha256);
        }
        if (!framesFile) throw AurenError::invalidInput("The echo analysis record does not name its frames.");
    }
    SessionArchive::withSpeakerLock(session, std::chrono::seconds(2), env, [&] {
        AtomicFile::ensurePrivateDirectory(directory(session), env);
        // The frames go first, so a new record does not appear before the file it names. If
        // writing the record fails, the older frames files have not been deleted yet.
        if (framesFile) AtomicFile::write(maskBytes, *framesFile, 0600, env);
        AtomicFile::writeJSON(nlohmann::json(record), recordURL(session), 0600, env);
        for (const auto& old : framesFiles(session)) {
            // Without a mask there is no file to spare, and all frames files found are removed.
            if (framesFile && old.filename() == framesFile->filename()) continue;
            try {
                AtomicFile::removeTree({"echo", old.filename().string()}, session, env);
            } catch (...) {
                // The new record is already in place and does not name this file, so a failed
                // deletion is only logged; the next write tries again.
                echoStoreLog().error("Cannot delete an old echo frames file: %{private}s",
                                     {errorDescription(std::current_exception())});
            }
        }
    });
}

}  // namespace auren::EchoMaskStore
