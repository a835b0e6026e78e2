/*
 * Decides under lock whether one meeting's recorded audio can go, and deletes it or says why it
 * stays. run takes the optional job lock, then the processing lease, and reads the meeting's row
 * only once it holds them. A row already marked as deleted leads to finishing or keeping, and any
 * other row goes to AudioCleanupPolicy. The result travels as an Outcome, which gives the exit
 * code, the printed sentence and the JSON that fromJSON reads back.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/SessionAudioCleanupCommand.hpp"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionDeletion.hpp"

namespace auren {

namespace {

constexpr std::chrono::seconds audioCleanupJobWait{2};
constexpr std::chrono::seconds audioCleanupLeaseRetry{1};


// Gives up the lease, then the job lock, however the run ends.
struct AudioCleanupRelease {
    std::shared_ptr<DeepTranscriptionLock::Taken> job;
    std::shared_ptr<ProcessingLease> lease;

    AudioCleanupRelease() = default;
    // A copy would release the same locks at its own end, while the other holder still relies on
    // them.
    AudioCleanupRelease(const AudioCleanupRelease&) = delete;
    AudioCleanupRelease& operator=(const AudioCleanupRelease&) = delete;
    ~AudioCleanupRelease() {
        // Either pointer can be null: no job lock was asked for, or the run threw before the lease
        // was taken. Calling release directly gives the lock up even if another shared_ptr to it
        // exists.
        if (lease) lease->release();
        if (job) job->release();
    }
};

}  // namespace

// A dry run that would delete or finish also returns 0, so the code alone does not show that audio
// was removed.
std::int32_t SessionAudioCleanupCommand::Outcome::exitCode() const { return result == Result::kept ? 3 : 0; }

std::string SessionAudioCleanupCommand::Outcome::summary() const {
    switch (result) {
        case Result::deleted:
            return "Deleted the audio; the transcript, speaker labels and transcript files are kept.";
        case Result::finished:
            return "Finished deleting the audio that an earlier deletion left.";
        case Result::kept:
            // The reason is placed inside the sentence, so it must come without a full stop: "its
            // audio is already deleted" becomes "Kept the audio: its audio is already deleted."
            return "Kept the audio: " + reason.value_or("the meeting does not qualify") + ".";
        case Result::wouldDelete:
            return "Would delete the audio (dry run; nothing changed).";
        case Result::wouldFinish:
            return "Would finish deleting the audio an earlier deletion left (dry run; nothing changed).";
    }
    return {};
}

SessionSummary SessionAudioCleanupCommand::catalogRow(const std::filesystem::path& session, Date now,
                                                      const SystemEnv& env) {
    return SessionCatalog::summary(session, now, env, std::nullopt, nullptr);
}

SessionAudioCleanupCommand::Outcome SessionAudioCleanupCommand::run(const Request& request, const RowReader& read,
                                                                    const AudioCheck& audioNeeded) {
    const std::filesystem::path& session = request.session;
    Outcome outcome;
    outcome.sessionID = SessionFiles::sessionID(session, request.env);

    // Declared before any lock is taken, so an exception from a later step still releases what is
    // held by then.
    AudioCleanupRelease held;
    if (request.jobLock) {
        const DeepTranscriptionLock::Holder holder{static_cast<std::int32_t>(::getpid()), outcome.sessionID, false,
                                                   DeepTranscriptionLock::Holder::audioCleanupKind};
        held.job = DeepTranscriptionLock::take(holder, *request.jobLock, audioCleanupJobWait, {.env = request.env});
        if (!held.job) throw AurenError::unavailable(DeepTranscriptionLock::busyMessage);
    }
    const SystemEnv& env = request.env;
    if (SessionArchive::isActive(session, env)) throw AurenError::unavailable("This meeting is still recording.");
    held.lease = SessionArchive::acquireProcessingLease(session, audioCleanupLeaseRetry, env);

    // Read after the lease is taken, so the decision uses the state found under it and not an
    // earlier one.
    const SessionSummary row = read ? read(session, request.now) : catalogRow(session, request.now, env);
    // Handled before the policy is asked, so a deletion that was cut short is completed even if
    // the meeting is younger than olderThanDays.
    if (row.audioDeleted) {
        if (!SessionDeletion::audioDeletionUnfinished(session)) {
            outcome.result = Outcome::Result::kept;
            outcome.reason = "its audio is already deleted";
        } else if (request.dryRun) {
            outcome.result = Outcome::Result::wouldFinish;
        } else {
            SessionDeletion::deleteAudio(session, *held.lease, env);
            outcome.result = Outcome::Result::finished;
        }
        return outcome;
    }

    // Only read has a fallback for an empty function. An empty audioNeeded would throw here.
    const std::optional<std::string> needed = audioNeeded(session, row.transcriptID, env);
    // A returned text is a refusal and no text means the audio may go. The rule is asked before
    // dryRun is looked at, so a dry run gives the same reasons as a real one.
    if (auto reason = AudioCleanupPolicy::refusal(row, request.now, request.olderThanDays, {}, true, needed)) {
        outcome.result = Outcome::Result::kept;
        outcome.reason = std::move(reason);
    } else if (request.dryRun) {
        outcome.result = Outcome::Result::wouldDelete;
    } else {
        // Needs the lease that held still owns. If the deletion throws, no Outcome is returned, so
        // "deleted" is never reported for a failed deletion.
        SessionDeletion::deleteAudio(session, *held.lease, env);
        outcome.result = Outcome::Result::deleted;
    }
    return outcome;
}

// Used for writing only. fromJSON names its keys itself, so a new field has to be added in both
// places.
constexpr auto sessionAudioCleanupCommandOutcomeWrittenFields =
    AUREN_JSON_FIELDS(SessionAudioCleanupCommand::Outcome, sessionID, result, reason);

void to_json(nlohmann::json& j, const SessionAudioCleanupCommand::Outcome& value) {
    JSONFields::encode(j, value, sessionAudioCleanupCommandOutcomeWrittenFields);
}

void fromJSON(const JSONReader& reader, SessionAudioCleanupCommand::Outcome& outcome) {
    outcome.sessionID = reader.required<std::string>("sessionID");
    outcome.result = reader.required<SessionAudioCleanupCommand::Outcome::Result>("result");
    // Optional because only a kept outcome carries a reason.
    outcome.reason = reader.optional<std::string>("reason");
}

}  // namespace auren
