#include "AurenMeeting/Model/SessionModel/SpeakerLabelsGlance.hpp"

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerLabelsSummary.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren {

namespace {

const char* const glanceLoadPrefix = "The speaker labels cannot be loaded: ";

// Whether `error` says that a speaker file is damaged or missing, which
// makes a run problem; every other error makes the labels unloadable.
bool glanceIsDamage(const AurenError& error) {
    return error.kind() == AurenError::Kind::invalidInput || error.kind() == AurenError::Kind::incomplete;
}

// What keeps the head run `runID` out, as the speaker snapshot words it:
// nothing when its labels fit the revision they were made from. Errors other
// than damage pass through. The run's creation time is set when it read.
std::optional<std::string> glanceRunProblem(const std::filesystem::path& session, const std::string& runID,
                                            std::optional<Date>& createdAt, const SystemEnv& env) {
    DiarizationRun run;
    try {
        run = SessionSpeakerStore::readRun(runID, session, env);
    } catch (const AurenError& error) {
        if (!glanceIsDamage(error)) throw;
        return "The speaker labels are missing or damaged.";
    }
    createdAt = run.createdAt;
    Transcript transcript;
    try {
        transcript = SessionFiles::transcript(run.transcriptID, session, env);
    } catch (const AurenError& error) {
        if (!glanceIsDamage(error)) throw;
        return "The transcript the speaker labels were made from is missing or damaged.";
    }
    return SpeakerSessionSnapshot::spanProblem(run, transcript);
}

// The problem of a run problem: the snapshot still loads with the current
// revision when it reads, and fails when there is none or it does not read.
std::exception_ptr glanceProblemOf(const std::string& runProblem, const std::filesystem::path& session,
                                   const SystemEnv& env) {
    try {
        const std::optional<std::string> currentID = SessionArchive::currentTranscriptID(session, env);
        if (!currentID) {
            return std::make_exception_ptr(SessionFiles::prefixed(
                AurenError::incomplete(runProblem + " This meeting has no other transcript to show."),
                glanceLoadPrefix));
        }
        (void)SessionFiles::transcript(*currentID, session, env);
    } catch (...) {
        return SessionFiles::prefixed(std::current_exception(), glanceLoadPrefix);
    }
    return std::make_exception_ptr(AurenError::invalidInput(runProblem));
}

}  // namespace

SpeakerLabelsGlance SpeakerLabelsGlance::read(const std::filesystem::path& session, const SessionManifest& manifest,
                                              const SystemEnv& env) {
    SpeakerLabelsGlance glance;
    try {
        glance.record = SessionFiles::postProcessingRecord(session, manifest, env);
    } catch (...) {
        glance.problems.push_back(std::current_exception());
    }
    std::optional<SpeakerHead> head;
    try {
        head = SessionSpeakerStore::readHead(session, env);
    } catch (...) {
        glance.problems.push_back(std::current_exception());
        return glance;
    }
    if (!head) {
        if (glance.record && glance.record->runID) {
            glance.problems.push_back(std::make_exception_ptr(
                AurenError::incomplete("postprocess.json names speaker run " + *glance.record->runID +
                                       ", but speakers/head.json is missing.")));
        }
        return glance;
    }
    glance.headRunID = head->runID;
    if (const auto summary = SpeakerLabelsSummary::current(session, manifest.id, head->runID, env)) {
        glance.summarisedTranscriptID = summary->transcriptID;
        if (summary->problem) {
            glance.problems.push_back(glanceProblemOf(*summary->problem, session, env));
        } else {
            glance.readyAt = summary->runCreatedAt;
        }
        return glance;
    }
    std::optional<Date> createdAt;
    std::optional<std::string> runProblem;
    try {
        runProblem = glanceRunProblem(session, head->runID, createdAt, env);
    } catch (...) {
        glance.problems.push_back(SessionFiles::prefixed(std::current_exception(), glanceLoadPrefix));
        return glance;
    }
    if (runProblem) {
        glance.problems.push_back(glanceProblemOf(*runProblem, session, env));
    } else {
        glance.readyAt = createdAt;
    }
    return glance;
}

}  // namespace auren
