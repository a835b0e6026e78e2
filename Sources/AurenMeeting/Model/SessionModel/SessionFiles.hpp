#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// The meeting code's readers of the JSON files that other processes write
// into a session folder at any time. Every read is bounded, checks the schema
// version before decoding and checks afterwards that the record is the one
// asked for. Nothing is cached, written or repaired. (meeting.json's reader
// is SessionMeetingInfo.hpp.)
namespace SessionFiles {

// The session's ID as a job lock or an outcome names it: the manifest's, or
// the folder's name without its extension when the manifest cannot be read
// (the caller's own read then reports the problem). Cancellation passes.
// The manifest is read through `env`.
std::string sessionID(const std::filesystem::path& session, const SystemEnv& env);

// The largest transcript revision that is read.
inline constexpr std::int64_t transcriptByteLimit = 268'435'456;
// The largest postprocess.json that is read.
inline constexpr std::int64_t postProcessingRecordByteLimit = 1'048'576;

// The revision `id` of the session's "transcripts/" folder. Refuses an id
// that is not a token ("Invalid transcript ID.") before touching the disk, a
// missing file ("transcripts/<id>.json is missing.", incomplete) and a
// revision that carries another id ("transcripts/<id>.json does not describe
// transcript <id>."); the storage layer's errors (size, link, file type,
// schema version, damage, I/O) pass through. Read through the file layer of
// `env`.
Transcript transcript(const std::string& id, const std::filesystem::path& session, const SystemEnv& env);
// transcript, with any error giving nothing: for reads that only help (an
// earlier pass, a reference revision).
std::optional<Transcript> transcriptIfReadable(const std::string& id, const std::filesystem::path& session,
                                               const SystemEnv& env);

// The session's postprocess.json; nothing when the file is absent (the
// manifest is then not read, so a missing record is told even when the
// manifest is damaged). A record is checked against `manifest`'s id, or,
// without one, against the manifest read now (its errors pass through):
// "postprocess.json belongs to another session.". The storage layer's errors
// pass through. Read through the file layer of `env`.
std::optional<PostProcessingRecord> postProcessingRecord(const std::filesystem::path& session,
                                                         const std::optional<SessionManifest>& manifest,
                                                         const SystemEnv& env);

// The session's current transcript revision; nothing when it has none.
// Every error passes through.
std::optional<Transcript> currentTranscript(const std::filesystem::path& session, const SystemEnv& env);

// The current revision's id, only when that revision reads. A current id or
// revision that is damaged or missing (invalidInput, incomplete) is logged
// once at error level ("The current transcript is unusable: ...") and gives
// nothing; every other error (a newer revision, permissions, I/O, errors of
// other types) passes through. Read through the file layer of `env`.
std::optional<std::string> readableCurrentTranscriptID(const std::filesystem::path& session, const SystemEnv& env);

// An AurenError of the same kind whose message is `prefix` immediately
// followed by `error`'s message (callers end the prefix with ": ").
AurenError prefixed(const AurenError& error, std::string_view prefix);
// The same for any error: an AurenError is prefixed, every other error (a
// cancellation among them) is returned unchanged.
std::exception_ptr prefixed(const std::exception_ptr& error, std::string_view prefix);

}  // namespace SessionFiles

}  // namespace auren
