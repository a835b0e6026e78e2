#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskRecord.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// A session's stored echo result: echo/mask.json and, when echo was found,
// the frames file echo/frames-<first 16 hex digits of its SHA-256>.bin with
// the microphone's mask. The only writer and reader of these files; it alone
// decides whether a stored result still fits the session (same session,
// current analysis version, unchanged microphone and system audio). Writers
// take the session's speaker lock; readers take none, since every file is
// replaced atomically and the record is written after its frames file.
namespace EchoMaskStore {

// 12 hours of frames at one per 16 ms, and of samples at 16 kHz.
inline constexpr std::int64_t maximumFrames = 2'700'000;
inline constexpr std::int64_t maximumSamples = maximumFrames * 256;
inline constexpr std::int64_t recordByteLimit = 1'048'576;
inline constexpr std::int64_t framesByteLimit = 2 * maximumFrames;

// A result that fits the session; `mask` only for the echo verdict, carrying
// the record's delay line.
struct Stored {
    EchoMaskRecord record;
    std::optional<AcousticEchoMask> mask;

    bool operator==(const Stored&) const = default;
};

// The mask to use and the text that names it; both or neither.
struct Usable {
    std::optional<AcousticEchoMask> mask;
    std::optional<std::string> identity;
};

std::filesystem::path directory(const std::filesystem::path& session);
std::filesystem::path recordURL(const std::filesystem::path& session);
// None unless `sha256` is 64 hexadecimal digits, none of them upper case.
std::optional<std::filesystem::path> framesURL(const std::filesystem::path& session, const std::string& sha256);
// The entries of echo/ named "frames….bin", by name; empty when unreadable.
std::vector<std::filesystem::path> framesFiles(const std::filesystem::path& session);
// "mic" and "system" → their audio fingerprints, for the tracks with chunks.
std::map<std::string, std::string> audioKey(const SessionManifest& manifest);
// The mask's identity: its digest, "+words" and the word-rule version.
std::string identity(const EchoMaskRecord::Frames& frames);

// The stored result when it fits this session; none when there is none, it
// is stale or of another session, or it is damaged (logged). Throws read
// errors and `unavailable` for a result made by a newer version. Read
// through the file layer of `env`.
std::optional<Stored> current(const std::filesystem::path& session, const SessionManifest& manifest,
                              const SystemEnv& env);
// The current mask and its identity; never throws (a failure is logged).
Usable usableWithIdentity(const std::filesystem::path& session, const SessionManifest& manifest,
                          const SystemEnv& env);
std::optional<AcousticEchoMask> usable(const std::filesystem::path& session, const SessionManifest& manifest,
                                       const SystemEnv& env);
std::optional<std::string> identity(const std::filesystem::path& session, const SessionManifest& manifest,
                                    const SystemEnv& env);

// Stores `record` and its `mask` under the session's speaker lock (2 s):
// the frames file, then the record, then every other frames file is removed.
// A mask the record does not name is refused ("The echo analysis record does
// not name its frames.") before anything is written. The lock and file steps
// are those of `env`.
void write(const EchoMaskRecord& record, const std::optional<AcousticEchoMask>& mask,
           const std::filesystem::path& session, const SystemEnv& env);

}  // namespace EchoMaskStore

}  // namespace auren
