/*
 * Measures how the echo mask affects speaker labels, session by session, and adds up the outcome.
 * Arguments are first resolved to folders, then `measure` takes each folder through a series of
 * checks, and the first one that fails decides its status. A session that passes them all has its
 * transcript, mask, speaker run and edits handed to `compare`, which groups turns into review
 * paragraphs for the counting. The report keeps one result per argument in order, failures
 * included, and totals only the measured ones; it can be written as text lines or as JSON.
 */
#include "AurenMeeting/Finishing/PostProcessing/Echo/SessionEchoLabelStats.hpp"

#include <array>
#include <exception>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphs.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren::SessionEchoLabelStats {

namespace {

const Log& echoLabelStatsLog() {
    static const Log log("speakers");
    return log;
}

// Both directions of the name conversion read this table, so a new status needs an entry here and
// a larger array size. Without one, `rawValue` would report it as "unreadable" and `status` would
// not recognise its name.
constexpr std::array<std::pair<Status, std::string_view>, 5> statusNames{{
    {Status::measured, "measured"},
    {Status::recording, "recording"},
    {Status::noMask, "noMask"},
    {Status::noTranscript, "noTranscript"},
    {Status::unreadable, "unreadable"},
}};

// The session ID is passed on when the manifest was read before the failure, so the report can
// still name the session. The error text itself goes only to the log, marked private.
SessionResult unreadableSession(std::optional<std::string> sessionID, const std::exception_ptr& error) {
    echoLabelStatsLog().error("Echo label stats: a session could not be read: %{private}s", {errorDescription(error)});
    return SessionResult{std::move(sessionID), Status::unreadable, std::nullopt};
}

}  // namespace

std::string_view rawValue(Status status) {
    for (const auto& [value, name] : statusNames) {
        if (value == status) return name;
    }
    return "unreadable";
}

std::optional<Status> status(std::string_view rawValue) {
    for (const auto& [value, name] : statusNames) {
        if (name == rawValue) return value;
    }
    return std::nullopt;
}

std::vector<std::string> Report::lines() const {
    std::vector<std::string> lines;
    lines.reserve(sessions.size() + 1);
    for (std::size_t index = 0; index < sessions.size(); ++index) {
        const SessionResult& result = sessions[index];
        // Places count from one: the third session without an ID is shown as "#3".
        const std::string name = result.sessionID ? *result.sessionID : "#" + std::to_string(index + 1);
        if (result.stats) {
            lines.push_back(name + ": " + result.stats->line());
        } else {
            lines.push_back(name + ": not measured (" + std::string(rawValue(result.status)) + ")");
        }
    }
    // The denominator counts every session given, so two measured out of five read as "total (2 of
    // 5 measured)".
    lines.push_back("total (" + std::to_string(measured) + " of " + std::to_string(sessions.size()) +
                    " measured): " + total.line());
    return lines;
}

Report report(const std::vector<std::string>& arguments, const std::filesystem::path& root, const SystemEnv& env) {
    std::vector<std::optional<std::filesystem::path>> sessions;
    sessions.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        try {
            sessions.emplace_back(SessionLocator::resolve(argument, root));
        } catch (...) {
            echoLabelStatsLog().error("Echo label stats: a session argument names no session: %{private}s",
                                      {errorDescription(std::current_exception())});
            // The empty entry holds the argument's place. Dropping it would shift the "#" numbers
            // of the sessions after it and lower the number of sessions in the total line.
            sessions.emplace_back(std::nullopt);
        }
    }
    return report(sessions, env);
}

Report report(const std::vector<std::optional<std::filesystem::path>>& sessions, const SystemEnv& env) {
    Report report;
    std::vector<EchoLabelStats> measured;
    for (const std::optional<std::filesystem::path>& session : sessions) {
        // A default `SessionResult` already means unreadable, without ID or counters.
        report.sessions.push_back(session ? measure(*session, env) : SessionResult{});
        if (report.sessions.back().stats) measured.push_back(*report.sessions.back().stats);
    }
    // The total is computed from the collected counters of the measured sessions, so the others do
    // not enter it, not even as zeros.
    report.total = EchoLabelStats::total(measured);
    report.measured = static_cast<std::int64_t>(measured.size());
    return report;
}

SessionResult measure(const std::filesystem::path& session, const SystemEnv& env) {
    SessionManifest manifest;
    try {
        manifest = SessionArchive::readManifest(session, env);
    } catch (...) {
        return unreadableSession(std::nullopt, std::current_exception());
    }
    const std::string& sessionID = manifest.id;
    try {
        // Asked before the mask and transcript are touched, so a meeting still recording goes no
        // further than its manifest and this check.
        if (SessionArchive::isActive(session, env)) return SessionResult{sessionID, Status::recording, std::nullopt};
    } catch (...) {
        return unreadableSession(sessionID, std::current_exception());
    }
    const std::optional<AcousticEchoMask> mask = EchoMaskStore::usableWithIdentity(session, manifest, env).mask;
    // The mask is checked before the transcript, so a session that lacks both is reported as
    // `noMask`.
    if (!mask) return SessionResult{sessionID, Status::noMask, std::nullopt};
    try {
        // Asked before the snapshot is loaded, so that a session without a transcript gets its own
        // status and does not depend on how the load would treat it.
        if (!SessionArchive::currentTranscriptID(session, env)) {
            return SessionResult{sessionID, Status::noTranscript, std::nullopt};
        }
        const SpeakerSessionSnapshot snapshot = SpeakerSessionSnapshot::load(session, {}, false, env);
        // The comparison runs inside the try as well, so an exception from the counting also makes
        // the session unreadable and leaves the rest of the report intact.
        return SessionResult{sessionID, Status::measured,
                             compare(snapshot.transcript, *mask, snapshot.run, snapshot.journal.edits)};
    } catch (...) {
        return unreadableSession(sessionID, std::current_exception());
    }
}

EchoLabelStats compare(const Transcript& transcript, const AcousticEchoMask& mask,
                       const std::optional<DiarizationRun>& run, const std::vector<SpeakerEdit>& edits) {
    // The grouping is passed in as a function, so the counting gets its rows from the review
    // paragraphs' own rule and gap. Only the turns of each paragraph are kept; they are moved out
    // because the paragraphs are temporary.
    const EchoLabelStats::Rows rows = [](const std::vector<ProjectedTurn>& turns) {
        std::vector<std::vector<ProjectedTurn>> grouped;
        for (ReviewParagraph& paragraph : ReviewParagraphs::group(turns, {}, {}, ReviewParagraphs::gapSeconds)) {
            grouped.push_back(std::move(paragraph.turns));
        }
        return grouped;
    };
    return EchoLabelStats::compare(transcript, mask, run, edits, rows);
}

// Without this overload the JSON library would write the enum as its number, which would change if
// the cases were reordered.
void to_json(nlohmann::json& j, Status value) {
    j = std::string(rawValue(value));
}

void to_json(nlohmann::json& j, const SessionResult& value) {
    j = nlohmann::json::object();
    // An absent ID or absent counters leave their key out instead of writing null, so a reader
    // must test for the key.
    if (value.sessionID) j["sessionID"] = *value.sessionID;
    j["status"] = value.status;
    if (value.stats) j["stats"] = *value.stats;
}

// The exit code is not among the written fields; it follows from `measured`.
constexpr auto sessionEchoLabelStatsReportWrittenFields = AUREN_JSON_FIELDS(Report, sessions, total, measured);

void to_json(nlohmann::json& j, const Report& value) {
    JSONFields::encode(j, value, sessionEchoLabelStatsReportWrittenFields);
}

}  // namespace auren::SessionEchoLabelStats
