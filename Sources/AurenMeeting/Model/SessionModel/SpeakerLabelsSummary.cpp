/*
 * Keeps the verdict on whether a run's speaker labels fit their transcript, so that it can be
 * reused without loading either file. publish stamps both files, draws the verdict and writes it
 * down; current decodes it and hands it out when the ids match and freshly taken stamps equal the
 * stored ones. Both keep failures to themselves: publish logs them, and current answers with
 * nothing, which sends its caller to the files themselves.
 */
#include "AurenMeeting/Model/SessionModel/SpeakerLabelsSummary.hpp"

#include <sys/stat.h>

#include <exception>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

const Log& labelsSummaryLog() {
    static const Log log("speakers");
    return log;
}

// The nanoseconds are not padded, so 5 s and 7 ns reads "5.7". The text is meant to be compared
// for equality, not parsed or ordered.
std::string labelsSummaryTime(const struct timespec& time) {
    return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
}

}  // namespace

// The tree functions and readJSONMembers both work from this one list, so a member added to the
// struct has to be named here to take part in the JSON.
constexpr auto speakerLabelsSummaryFields =
    AUREN_JSON_FIELDS(SpeakerLabelsSummary, schemaVersion, sessionID, runID, transcriptID, runCreatedAt, problem,
                      runStamp, transcriptStamp);

AUREN_JSON_TREE_FUNCTIONS(SpeakerLabelsSummary, speakerLabelsSummaryFields)

void readJSONMembers(JSONMembers& members, SpeakerLabelsSummary& value) {
    JSONFields::offer(members, value, speakerLabelsSummaryFields);
}

std::filesystem::path SpeakerLabelsSummary::file(const std::filesystem::path& session) {
    return session / "speakers" / "labels.json";
}

std::optional<std::string> SpeakerLabelsSummary::fileStamp(const std::filesystem::path& file) {
    struct stat status {};
    // lstat looks at the entry itself, so a link, like a folder, is not a regular file and gets no
    // stamp.
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // The inode changes when another file is renamed into place, and the change time moves even
    // when a rewrite restores the modification time.
    return std::to_string(status.st_ino) + ":" + std::to_string(status.st_size) + ":" +
           labelsSummaryTime(status.st_mtim) + ":" + labelsSummaryTime(status.st_ctim);
}

void SpeakerLabelsSummary::publish(const DiarizationRun& run, const Transcript* transcript,
                                   const std::filesystem::path& session, const SystemEnv& env) {
    try {
        SpeakerLabelsSummary summary;
        summary.sessionID = run.sessionID;
        summary.runID = run.id;
        summary.transcriptID = run.transcriptID;
        summary.runCreatedAt = run.createdAt;
        // The stamps come first: a file changed while the verdict is drawn
        // leaves a summary that no reader trusts.
        const std::optional<std::string> runStamp = fileStamp(SessionPaths::run(run.id, session));
        const std::optional<std::string> transcriptStamp =
            fileStamp(SessionPaths::transcript(run.transcriptID, session));
        if (!runStamp || !transcriptStamp) {
            labelsSummaryLog().error("Session %{public}s: the labels' files cannot be looked at; no summary kept",
                                     {run.sessionID});
            return;
        }
        summary.runStamp = *runStamp;
        summary.transcriptStamp = *transcriptStamp;
        // A transcript that is null or has another id is not used; the run's own revision is read
        // instead. If that read fails, the handler below logs it and nothing is written.
        if (transcript && transcript->id == run.transcriptID) {
            summary.problem = SpeakerSessionSnapshot::spanProblem(run, *transcript);
        } else {
            summary.problem = SpeakerSessionSnapshot::spanProblem(
                run, SessionFiles::transcript(run.transcriptID, session, env));
        }
        // A summary with a problem is written too, so a mismatch is remembered just like a fit.
        // The mode lets the owner alone read and write it.
        AtomicFile::writeJSON(summary, file(session), 0600, env);
    } catch (...) {
        labelsSummaryLog().error("Session %{public}s: the labels' summary was not kept: %{private}s",
                                 {run.sessionID, errorDescription(std::current_exception())});
    }
}

std::optional<SpeakerLabelsSummary> SpeakerLabelsSummary::current(const std::filesystem::path& session,
                                                                  const std::string& sessionID,
                                                                  const std::string& runID, const SystemEnv& env) {
    try {
        const std::optional<std::string> data = AtomicFile::readIfPresent(file(session), byteLimit, env);
        if (!data) return std::nullopt;
        SpeakerLabelsSummary summary = SchemaVersion::decode<SpeakerLabelsSummary>(
            *data, currentVersion, "speakers/labels.json", SchemaVersion::DamageMessage::plain);
        if (summary.sessionID != sessionID || summary.runID != runID) return std::nullopt;
        // The id comes out of the stored file and is about to become part of a path, so its form
        // is checked first.
        if (!SessionArchive::validToken(summary.transcriptID)) return std::nullopt;
        // A file without a stamp yields an empty optional, which is unequal to any stored string,
        // so a file that has gone also rejects the summary.
        if (fileStamp(SessionPaths::run(runID, session)) != summary.runStamp) return std::nullopt;
        if (fileStamp(SessionPaths::transcript(summary.transcriptID, session)) != summary.transcriptStamp) {
            return std::nullopt;
        }
        return summary;
    } catch (...) {
        // A damaged or newer summary counts the same as none, and nothing is logged.
        return std::nullopt;
    }
}

}  // namespace auren
