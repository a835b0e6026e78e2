#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"

namespace auren {

// The readers of a session's summary.json, one for each kind of caller. Each
// reads the file once (no lock: the writer replaces it atomically) and never
// changes or removes it; a refused file stays until the next summary
// replaces it. `now`, the caller's wall clock (its environment's), is the
// time the record's `problem` is judged at.
namespace MeetingSummaryStore {

inline constexpr const char* fileName = "summary.json";
// A larger file is refused unread.
inline constexpr std::int64_t byteLimit = 1'048'576;

// The usable record of the session whose manifest ID is `sessionID`; nothing
// when there is no file. Throws the reader's AurenError for a link, a file
// that is not regular or is too large (invalidInput) and a failed open or
// read (io); the schema check's newer-version (unavailable), unsupported
// version and damage (invalidInput) refusals; invalidInput "summary.json
// belongs to another session." and "summary.json is damaged: <problem>.".
// Every reader below reads through the file steps of `env`.
std::optional<MeetingSummaryRecord> read(const std::filesystem::path& session, const std::string& sessionID,
                                         Date now, const SystemEnv& env);

// `read`, with every error logged ("postprocess", error level) and taken as
// no record. Never throws.
std::optional<MeetingSummaryRecord> readIfUsable(const std::filesystem::path& session, const std::string& sessionID,
                                                 Date now, const SystemEnv& env);

// What the session catalog shows: the record, or the problem a user should
// see. A damaged, foreign, oversized or unsupported file is no summary and
// no problem; a newer one is "summary.json was written by a newer version of
// Murmel."; any other failure "summary.json cannot be read: <description>".
struct Checked {
    std::optional<MeetingSummaryRecord> record;
    std::optional<std::string> problem;

    bool operator==(const Checked&) const = default;
};
Checked readChecked(const std::filesystem::path& session, const std::string& sessionID, Date now,
                    const SystemEnv& env);

// What the summary schedule decides on: the record (errors logged as by
// readIfUsable), and whether the file was refused because a newer version
// wrote it, which the schedule leaves alone.
struct ForSchedule {
    std::optional<MeetingSummaryRecord> record;
    bool newer = false;

    bool operator==(const ForSchedule&) const = default;
};
ForSchedule readForSchedule(const std::filesystem::path& session, const std::string& sessionID, Date now,
                            const SystemEnv& env);

// `record` when it was made from the transcript `transcriptID`; nothing when
// either is missing or they differ.
std::optional<MeetingSummaryRecord> current(const std::optional<MeetingSummaryRecord>& record,
                                            const std::optional<std::string>& transcriptID);

}  // namespace MeetingSummaryStore

}  // namespace auren
