#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"
#include "AurenStorage/Session/ManifestSnapshot.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// The rules every reader and writer of a session shares: the identifier and
// chunk-path rules, the checked manifest reader and the clock text. Also
// reachable as SessionArchive::<name>.
struct SessionArchiveRules {
    // The identifier rule of the storage layer: not empty, only ASCII
    // letters, digits, "-" and "_".
    static bool validToken(std::string_view value) noexcept;
    // "audio/<track>/<token>.caf": exactly three pieces, nothing else.
    static bool validChunkPath(std::string_view path, std::string_view track) noexcept;
    // The chunk rule: token ID, track "mic" or "system", the chunk path
    // rule, finite times with 0 <= start < end, a positive finite sample
    // rate, at least one channel and one frame. `sha256` is not examined.
    static bool validChunk(const AudioChunkRecord& chunk) noexcept;
    // The chunk's file inside `session`, once the chunk has passed the chunk
    // rule (the same one registerChunk enforces), so that a tampered record
    // never leads outside the session folder; otherwise
    // "Invalid or duplicate audio chunk metadata.". Everything that opens a
    // chunk named by a manifest goes through here.
    static std::filesystem::path chunkFile(const AudioChunkRecord& chunk, const std::filesystem::path& session);

    // The largest manifest.json that is read.
    static constexpr std::int64_t manifestByteLimit = 268'435'456;
    // The largest events.jsonl that is read.
    static constexpr std::int64_t journalByteLimit = 1'073'741'824;

    // Reads manifest.json of `folder` and checks it: schema 1, a token ID
    // matching the folder name, non-empty name, locale and status, unique
    // chunk IDs and paths, every chunk valid. Read through the file steps of
    // `env`.
    static SessionManifest readManifest(const std::filesystem::path& folder, const SystemEnv& env);
    // readManifest, keeping the bytes the manifest was decoded from.
    static ManifestSnapshot readManifestSnapshot(const std::filesystem::path& folder, const SystemEnv& env);
    // The two halves of readManifest: the bytes of manifest.json of a
    // folder that passes its checks, and the manifest those bytes give.
    static std::string readManifestBytes(const std::filesystem::path& folder, const SystemEnv& env);
    static SessionManifest decodeManifest(const std::filesystem::path& folder, std::string_view bytes);

    // "HH:MM:SS.mmm" of a time in seconds, rounded to the millisecond;
    // "??:??:??.???" for a time that is not finite, negative or too large.
    static std::string timestamp(double seconds);

    // Kinds flushed before recordEvent returns, whatever the journal policy.
    static const std::set<std::string>& immediateSyncKinds();

    // The archive's logger (category "storage").
    static const Log& log();
};

}  // namespace auren
