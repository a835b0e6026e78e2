#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenSpeakers/EchoLabels/EchoLabelStats.hpp"

namespace auren {

// `session echo-label-stats`: what the echo evidence rule changes in the
// speaker labels of each meeting named, and in total. It only reads, never
// reads past the manifest of a meeting still recording, and reports counts
// only: no text, names or times.
namespace SessionEchoLabelStats {

enum class Status { measured, recording, noMask, noTranscript, unreadable };

// The case name; `status` is its inverse (none for any other text).
std::string_view rawValue(Status status);
std::optional<Status> status(std::string_view rawValue);

// One named meeting.
struct SessionResult {
    std::optional<std::string> sessionID;  // the manifest's id, when it was read
    Status status = Status::unreadable;
    std::optional<EchoLabelStats> stats;  // exactly when measured

    bool operator==(const SessionResult&) const = default;
};

struct Report {
    std::vector<SessionResult> sessions;  // one per argument, in order
    EchoLabelStats total;                 // of the measured ones
    std::int64_t measured = 0;

    // One line per session ("<id or #place>: …"), then the total line.
    std::vector<std::string> lines() const;
    // 1 when nothing was measured, else 0.
    std::int32_t exitCode() const { return measured <= 0 ? 1 : 0; }

    bool operator==(const Report&) const = default;
};

// The report of the session IDs or folder paths `arguments`, resolved
// against the sessions folder `root`; an argument that names no session is
// logged and reported unreadable. Never throws. Every file is read through
// `env`.
Report report(const std::vector<std::string>& arguments, const std::filesystem::path& root, const SystemEnv& env);
// The report of the given folders; an absent one is reported unreadable.
Report report(const std::vector<std::optional<std::filesystem::path>>& sessions, const SystemEnv& env);
// One session's result; a file that cannot be read is logged and reported
// unreadable. Never throws.
SessionResult measure(const std::filesystem::path& session, const SystemEnv& env);
// The counters of one meeting, its turns grouped into review paragraphs.
EchoLabelStats compare(const Transcript& transcript, const AcousticEchoMask& mask,
                       const std::optional<DiarizationRun>& run, const std::vector<SpeakerEdit>& edits);

void to_json(nlohmann::json& j, Status value);
void to_json(nlohmann::json& j, const SessionResult& value);
void to_json(nlohmann::json& j, const Report& value);

}  // namespace SessionEchoLabelStats

}  // namespace auren
