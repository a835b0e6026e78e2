/*
 * Loads a session's summary.json through one strict reader and reshapes its failures for different
 * callers. `read` takes the bytes under a size limit, decodes them against the current schema
 * version, checks the owning session and then the record's own `problem`, so a record it returns
 * has passed all four steps. The other readers call it and differ in what a throw becomes: logged
 * and dropped, worded for display, or reduced to a flag. `current` touches no file and filters a
 * record that is already loaded.
 */
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"

#include <chrono>
#include <exception>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::MeetingSummaryStore {

namespace {

const Log& summaryStoreLog() {
    static const Log log("postprocess");
    return log;
}

// The error text is marked private in the log, while the session ID and file name are public.
void summaryStoreLogUnusable(const std::string& sessionID, const std::exception_ptr& error) {
    summaryStoreLog().error("Session %{public}s: %{public}s unusable: %{private}s",
                            {sessionID, fileName, errorDescription(error)});
}

}  // namespace

std::optional<MeetingSummaryRecord> read(const std::filesystem::path& session, const std::string& sessionID,
                                         Date now, const SystemEnv& env) {
    const auto bytes = AtomicFile::readIfPresent(SessionPaths::summary(session), byteLimit, env);
    // An absent file is an ordinary answer, not an error, so none of the callers logs or reports
    // it.
    if (!bytes) return std::nullopt;
    auto record = SchemaVersion::decode<MeetingSummaryRecord>(*bytes, MeetingSummaryRecord::currentVersion, fileName,
                                                              SchemaVersion::DamageMessage::plain);
    // Ownership is checked before content: a foreign record that is also defective is reported as
    // foreign.
    if (record.sessionID != sessionID) {
        throw AurenError::invalidInput(std::string(fileName) + " belongs to another session.");
    }
    if (const auto problem = record.problem(now)) {
        throw AurenError::invalidInput(std::string(fileName) + " is damaged: " + *problem + ".");
    }
    return record;
}

std::optional<MeetingSummaryRecord> readIfUsable(const std::filesystem::path& session, const std::string& sessionID,
                                                 Date now, const SystemEnv& env) {
    try {
        return read(session, sessionID, now, env);
    } catch (...) {
        summaryStoreLogUnusable(sessionID, std::current_exception());
        return std::nullopt;
    }
}

Checked readChecked(const std::filesystem::path& session, const std::string& sessionID, Date now,
                    const SystemEnv& env) {
    try {
        // With no file both members are empty, the same value a damaged file gives below.
        return {read(session, sessionID, now, env), std::nullopt};
    } catch (const AurenError& error) {
        // A damaged, foreign or oversized file counts as no summary.
        if (error.kind() == AurenError::Kind::invalidInput || error.kind() == AurenError::Kind::incomplete) return {};
        // This kind gets its own sentence because the file may be intact and merely too new to
        // decode here.
        if (error.kind() == AurenError::Kind::unavailable) {
            return {std::nullopt, std::string(fileName) + " was written by a newer version of Murmel."};
        }
        return {std::nullopt, std::string(fileName) + " cannot be read: " + error.what()};
    } catch (...) {
        return {std::nullopt, std::string(fileName) + " cannot be read: " + errorDescription(std::current_exception())};
    }
}

ForSchedule readForSchedule(const std::filesystem::path& session, const std::string& sessionID, Date now,
                            const SystemEnv& env) {
    try {
        return {read(session, sessionID, now, env), false};
    } catch (...) {
        // Held in a variable because it is used twice: once for the log, then rethrown below to
        // learn its kind.
        const std::exception_ptr error = std::current_exception();
        summaryStoreLogUnusable(sessionID, error);
        bool newer = false;
        try {
            std::rethrow_exception(error);
        } catch (const AurenError& refusal) {
            // Errors of other kinds, and those that are not an AurenError, leave the flag false.
            newer = refusal.kind() == AurenError::Kind::unavailable;
        } catch (...) {
        }
        return {std::nullopt, newer};
    }
}

std::optional<MeetingSummaryRecord> current(const std::optional<MeetingSummaryRecord>& record,
                                            const std::optional<std::string>& transcriptID) {
    // A summary of transcript A is dropped once the session's transcript is B, so an outdated one
    // is not taken as current.
    if (!record || !transcriptID || record->transcriptID != *transcriptID) return std::nullopt;
    return record;
}

}  // namespace auren::MeetingSummaryStore
