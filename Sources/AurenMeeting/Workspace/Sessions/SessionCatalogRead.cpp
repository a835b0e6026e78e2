/*
 * Builds the row of one session from the files in its folder, with the liveness and sizes the
 * caller worked out beforehand. The manifest decides the course: without it the row is a damaged
 * one made from the folder's name and times. With it, the meeting info and the speaker labels are
 * read before the transcript, because they decide whether the transcript has to be read in full.
 * Many failures are caught where they occur and become a problem text or a fallback value, so that
 * one bad file does not cost the whole row.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <exception>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageTargets.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptOrigin.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogSteps.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::SessionCatalog::Steps {

namespace {

// The recorder's phase and pid as a row shows them for `liveness`.
void catalogReadRecorder(const std::filesystem::path& session, RecorderLiveness liveness, SessionSummary& row,
                         const SystemEnv& env) {
    // Only a live recorder's status file is consulted. An exited one gets its phase from the
    // liveness alone, and for any other liveness phase and pid keep their defaults.
    if (liveness == RecorderLiveness::capturing || liveness == RecorderLiveness::processing) {
        std::optional<RecorderStatus> status;
        try {
            status = RecorderChannel::readStatus(session, env);
        } catch (...) {
            // An unreadable status counts as none.
        }
        if (status) {
            row.phase = status->phase;
            row.pid = status->pid;
        }
    } else if (liveness == RecorderLiveness::exited) {
        row.phase = RecorderPhase::exited;
    }
}

// The name of a session folder path, "." and ".." resolved and a trailing
// separator ignored; stray bytes of a name that is not UTF-8 are replaced,
// as rows are text.
std::string catalogReadFolderName(const std::filesystem::path& session) {
    std::filesystem::path normal = session.lexically_normal();
    // "a/b/" stays "a/b/" when normalised and has an empty file name, so its parent "a/b" is
    // taken, which gives "b".
    if (!normal.has_filename()) normal = normal.parent_path();
    return UTF8::replacingInvalidBytes(normal.filename().string());
}

// The row of a folder whose manifest cannot be read.
SessionSummary catalogReadDamagedRow(const std::filesystem::path& session, const SystemEnv& env) {
    const std::string folderName = catalogReadFolderName(session);
    SessionSummary row;
    // The ID normally comes from the manifest; here the folder name's stem stands in for it.
    row.id = SessionPaths::stem(folderName);
    row.name = folderName;
    row.manifestName = folderName;
    row.createdAt = folderCreation(session);
    row.source = AudioSource::microphone;
    row.origin = MeetingOrigin::recorded;
    row.state = SessionState::damaged;
    row.speakerState = SpeakerLabelState::none;
    row.audioDeleted = audioDeleted(session, std::nullopt, env);
    row.nameSource = MeetingNaming::isDefaultName(folderName) ? MeetingNameSource::defaultName : MeetingNameSource::user;
    return row;
}

// What the current transcript's part of a row goes by: the session's
// manifest, its meeting.json when it read, and the revision the labels'
// current summary was drawn from.
struct CatalogTranscriptSources {
    // The members are references, so the struct must not outlive the objects it was built from;
    // `readSummary` makes it just for the one call.
    const SessionManifest& manifest;
    const std::optional<MeetingInfo>& meeting;
    const std::optional<std::string>& summarisedTranscriptID;
};

// The current transcript's ID and pending languages, or its problem. Only a
// meeting that lists two languages or more can have language work; without
// it, a current revision that the labels' summary was drawn from is known to
// read and is not read again.
void catalogReadTranscript(const std::filesystem::path& session, const CatalogTranscriptSources& sources,
                           SessionSummary& row, const SystemEnv& env) {
    const SessionManifest& manifest = sources.manifest;
    try {
        const auto currentID = SessionArchive::currentTranscriptID(session, env);
        if (!currentID) return;
        const bool languageWork = sources.meeting && LanguageStage::targetsListed(*sources.meeting).size() >= 2;
        // `currentID` is set at this point, so labels without a summarised revision never match
        // and the transcript is read.
        if (!languageWork && sources.summarisedTranscriptID == currentID) {
            row.transcriptID = currentID;
            return;
        }
        const Transcript transcript = SessionFiles::transcript(*currentID, session, env);
        row.transcriptID = transcript.id;
        if (!languageWork) return;
        const auto pending = LanguageStage::pending(session, manifest, transcript, env);
        if (pending && !pending->pending.languages.empty()) {
            // The work starts out as not ready; `checkingLanguageModels` can settle that later.
            row.languageWork = LanguageWork{pending->pending.languages, pending->pending.labelsEdited, false};
        }
    } catch (...) {
        // The exception is held so that it can be described and logged first, then thrown again
        // below to sort it by type.
        const std::exception_ptr error = std::current_exception();
        const std::string description = errorDescription(error);
        log().error("Session %{public}s: current transcript unreadable: %{private}s", {manifest.id, description});
        bool damage = false;
        try {
            std::rethrow_exception(error);
        } catch (const AurenError& failure) {
            // These two kinds count as damage to the transcript. Another kind, or an exception
            // that is not an `AurenError`, leaves `damage` false and the row says refused.
            damage = failure.kind() == AurenError::Kind::invalidInput || failure.kind() == AurenError::Kind::incomplete;
        } catch (...) {
        }
        // Looking for pending languages can throw after the ID was set, so both fields are taken
        // back: a row with a transcript problem names no transcript.
        row.transcriptID.reset();
        row.languageWork.reset();
        row.transcriptProblem = description;
        row.transcriptRefused = !damage;
    }
}

// Whether the transcript `transcriptID`, or the revision its word fixes,
// live corrections and word edits started from, is a final transcript: the
// journal records it made from the saved audio ("deepTranscribed"). False
// when the journal cannot be read.
bool catalogReadIsFinalTranscript(const std::filesystem::path& session, const std::string& transcriptID,
                                  const SystemEnv& env) {
    try {
        const std::vector<ArchiveEvent> events = SessionArchive::readEvents(session, env).events;
        return TranscriptOrigin::deepEvent(WordFixStage::unfixedID(transcriptID, events), events).has_value();
    } catch (...) {
        return false;
    }
}

bool catalogReadHasSpeakerEdits(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        const EditJournal journal = SessionSpeakerStore::readEdits(session, env);
        // Lines that cannot be read and a torn tail count as edits, so a partly readable journal
        // is not taken for an empty one.
        return !journal.edits.empty() || journal.unreadableLines > 0 || journal.tornTail;
    } catch (...) {
        // An unreadable journal may hold edits, so the answer is yes, unlike the no that
        // `catalogReadIsFinalTranscript` gives in that case.
        return true;
    }
}

SessionCatalog::SummaryRead catalogReadSummaryFile(const std::filesystem::path& session, const std::string& sessionID,
                                                   const SummaryReader& reader, const SystemEnv& env) {
    if (!reader) {
        MeetingSummaryStore::Checked checked =
            MeetingSummaryStore::readChecked(session, sessionID, env.wallNow(), env);
        return {std::move(checked.record), std::move(checked.problem)};
    }
    try {
        return reader(session, sessionID);
    } catch (...) {
        // A failing reader yields no record and a problem text, which the row later carries as its
        // summary problem.
        return {std::nullopt, "summary.json cannot be read: " + errorDescription(std::current_exception())};
    }
}

}  // namespace

// A record that cannot be read is logged and counts as not deleted, so the caller cannot tell the
// two apart. The row of a damaged session passes no ID, having no manifest to take it from.
bool audioDeleted(const std::filesystem::path& session, const std::optional<std::string>& sessionID,
                  const SystemEnv& env) {
    try {
        return AudioDeletedRecord::isDeleted(session, sessionID, env);
    } catch (...) {
        log().error("Cannot read audio-deleted.json: %{private}s", {errorDescription(std::current_exception())});
        return false;
    }
}

Date folderCreation(const std::filesystem::path& folder) {
    struct statx status {};
    if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &status) != 0) {
        // A folder whose status cannot be had still gets a date, the Unix epoch.
        return dateFromUnixSeconds(0);
    }
    // Not every file system reports a birth time; the mask says whether the field was filled, and
    // the modification time serves otherwise. Fractions of a second are dropped.
    const auto& stamp = (status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime : status.stx_mtime;
    return dateFromUnixSeconds(stamp.tv_sec);
}

SessionSummary readSummary(const std::filesystem::path& session, const RowRead& read, const SystemEnv& env) {
    const RecorderLiveness liveness = read.liveness;
    const FolderSizes& sizes = read.sizes;
    // Without whole detail the summary file, the speaker edits and the exports record are not
    // read, and the transcript only where it may change the state.
    const bool whole = read.detail == RowDetail::whole;
    // A scratch row for phase and pid, since the manifest has yet to decide which kind of row they
    // go into.
    SessionSummary recorder;
    catalogReadRecorder(session, liveness, recorder, env);

    std::optional<SessionManifest> manifest;
    try {
        manifest = SessionArchive::readManifest(session, env);
    } catch (...) {
        // The manifest's error is not kept: the row says damaged.
    }
    SessionSummary row = manifest ? SessionSummary{} : catalogReadDamagedRow(session, env);
    row.directory = session;
    row.phase = recorder.phase;
    row.pid = recorder.pid;
    row.liveness = liveness;
    row.bytes = sizes.bytes;
    row.derivedBytes = sizes.derived;
    // A damaged row ends here, already carrying its directory, recorder fields and sizes.
    if (!manifest) return row;

    std::optional<MeetingInfo> meeting;
    try {
        meeting = SessionFiles::meetingInfo(session, *manifest, env);
    } catch (...) {
        // `meeting` stays empty after this, so the row gets no language work and falls back to the
        // user name source and the recorded origin below.
        row.metadataProblem = errorDescription(std::current_exception());
    }
    SummaryRead summary = whole ? catalogReadSummaryFile(session, manifest->id, read.readSummary, env) : SummaryRead{};

    const SpeakerLabels labels = speakerLabels(session, *manifest, liveness, env);
    row.speakerState = labels.state;
    row.labelMessage = labels.message;
    row.runID = labels.runID;
    row.labelsReadyAt = labels.readyAt;

    // The recorder's status says what it left; a final transcript made since
    // from all the saved audio completes the transcript.
    const SessionState left = state(manifest->status, liveness);
    // The comparison asks whether a final transcript could change this state at all; if not, a row
    // of lesser detail can do without the transcript.
    if (whole || stateWithFinalTranscript(left) != left) {
        catalogReadTranscript(session, {*manifest, meeting, labels.summarisedTranscriptID}, row, env);
    }

    row.name = MeetingNaming::name(manifest->name, meeting);
    row.id = manifest->id;
    row.createdAt = manifest->createdAt;
    row.source = manifest->source;
    row.manifestStatus = manifest->status;
    row.manifestName = manifest->name;
    row.savedSeconds = manifest->savedSeconds();
    row.chunkCount = static_cast<std::int64_t>(manifest->chunks.size());
    row.state = left;
    // The journal is read last, only when the state can still change and a transcript ID is known.
    // A transcript that failed to read has no ID and so never completes the state.
    if (stateWithFinalTranscript(row.state) != row.state && row.transcriptID &&
        catalogReadIsFinalTranscript(session, *row.transcriptID, env)) {
        row.state = stateWithFinalTranscript(row.state);
    }
    if (whole) row.hasSpeakerEdits = catalogReadHasSpeakerEdits(session, env);
    row.audioDeleted = audioDeleted(session, manifest->id, env);
    if (meeting) {
        const bool imported = meeting->origin == MeetingOrigin::imported;
        // This judges `row.name`, which must be set by now. The imported file's name is passed
        // only for imported meetings.
        row.nameSource = MeetingNaming::source(meeting->nameSource, row.name,
                                               imported ? meeting->importedFileName : std::nullopt);
        row.origin = meeting->origin;
    } else {
        row.nameSource = MeetingNameSource::user;
        row.origin = MeetingOrigin::recorded;
    }
    if (whole) row.exportsProblem = SessionExports::recordProblem(session, env);
    // A caller reading many rows can hand in one lock state for all of them; otherwise the lock is
    // looked at for this row.
    row.jobInProgress = jobInProgress(read.jobState ? *read.jobState : jobLockState(env), manifest->id);
    row.generatedSummary = std::move(summary.record);
    row.summaryProblem = std::move(summary.problem);
    return row;
}

}  // namespace auren::SessionCatalog::Steps
