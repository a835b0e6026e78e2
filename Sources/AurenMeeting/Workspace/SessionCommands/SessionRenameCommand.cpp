/*
 * Gives a meeting folder a new name and brings its other files in step, in three stages of falling
 * importance. The first commits name and source under the speaker lock; the second, still under
 * that lock, rewrites the transcript files; the third runs after the lock is released and updates
 * the manifest and event log under the processing lease. One outcome value travels through the
 * first two stages: an error before the commit ends the run with exit code 1, while one after it
 * only adds a warning and exit code 3. The folder's identity is captured at the start and verified
 * again before the write steps, so a folder swapped midway is not written to.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionRenameCommand.hpp"

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/MeetingOrigin.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingUserName.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionFolderIdentity.hpp"
#include "AurenStorage/Session/SessionNamingStore.hpp"
#include "AurenStorage/Session/SessionTemporaryFiles.hpp"

namespace auren::SessionRenameCommand {

namespace {

namespace fs = std::filesystem;
using SessionSummarizeCommand::VoiceInputs;

constexpr std::chrono::seconds speakerLockTimeout{2};
// In bytes, 1 MiB. It bounds only the check in renameLocked for whether the file exists yet; the
// later reads of the meeting's record do not use it.
constexpr std::int64_t meetingInfoCap = 1'048'576;
constexpr const char* meetingInfoFile = "meeting.json";
constexpr const char* sweepFailedLog = "Cannot remove leftover temporary files: %{private}s";

const Log& renameLog() {
    static const Log log("meeting");
    return log;
}

// An outcome that names no meeting name: busy and failed ones.
Outcome refusal(std::optional<std::string> sessionID, const Status& status, std::string message) {
    // Name, source and title stay none and both flags stay false, so a caller cannot take this for
    // a committed rename.
    Outcome outcome;
    outcome.sessionID = std::move(sessionID);
    outcome.status = status;
    outcome.message = std::move(message);
    outcome.exitCode = 1;
    return outcome;
}

Outcome failure(std::optional<std::string> sessionID, const std::exception_ptr& error) {
    return refusal(std::move(sessionID), Status::failed, notRenamedPrefix + errorDescription(error));
}

void awaitHook(const std::function<void()>& hook) {
    if (hook) hook();
}

void awaitStep(const Request& request, const std::string& step) {
    if (request.beforeStep) request.beforeStep(step);
}

void checkCancellation(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// The manifest read again under a lock, refused when it names another meeting.
SessionManifest manifestOf(const fs::path& session, const std::string& id, const SystemEnv& env) {
    // The id is compared exactly here, because the expected value is the one run read from this
    // same manifest, not one a caller typed.
    SessionManifest manifest = SessionArchive::readManifest(session, env);
    if (manifest.id != id) throw AurenError::invalidInput("This folder holds another meeting.");
    return manifest;
}

// The transcript files rewritten under the speaker lock (and, without a
// `voiceInputs` function, the people store's lock), then summary.json's
// `exportsPending` cleared when the files now carry that summary.
void regenerateLocked(const Request& request, const SessionFolderIdentity& identity,
                      const std::optional<MeetingSummaryRecord>& summary) {
    // Counts every check of this call, starting at 1. The check before summary.json shares the
    // counter: if the rewrite checks three times, the hook sees 1, 2, 3 and then 4.
    std::int64_t checks = 0;
    const auto check = [&] {
        ++checks;
        if (request.exportCheck) request.exportCheck(checks);
        identity.verify(request.session, request.env);
    };
    const auto rewrite = [&](const VoiceInputs& inputs) {
        // The outer optional of summaryRecord is always set, so a meeting without a summary is
        // passed on as a definite "none" rather than as a value left out.
        const ExportWriteResult result =
            SessionExports::regenerateLocked(request.session,
                                             {.profileNames = inputs.names,
                                              .applyRecognition = inputs.recognition,
                                              .selfName = inputs.selfName,
                                              .summaryRecord = std::optional<std::optional<MeetingSummaryRecord>>(summary),
                                              .check = check,
                                              .services = {.summaries = {}, .env = request.env}});
        // The mark is cleared only after the files are written. An error thrown earlier leaves
        // exportsPending set, so summary.json never claims files that were not finished. An absent
        // or false mark needs no write.
        if (!result.includesSummary || !summary || summary->exportsPending != true) return;
        MeetingSummaryRecord finished = *summary;
        finished.exportsPending.reset();
        check();
        AtomicFile::writeJSON(nlohmann::json(finished), request.session / MeetingSummaryStore::fileName, 0600,
                              request.env);
    };
    // The inputs come ready from the function, so the people store is neither read nor locked on
    // this path.
    if (request.voiceInputs) {
        rewrite(request.voiceInputs());
        return;
    }
    // The rewrite runs inside the callback, so the store's lock is held until the last file is
    // written and the names cannot change halfway. The order is speaker lock first, store lock
    // second.
    request.profileStore.withLockedRead([&](const SpeakerProfileStore::LoadOutcome& loaded) {
        if (const AurenError* error = std::get_if<AurenError>(&loaded)) throw *error;
        rewrite(VoiceInputs::from(std::get<SpeakerProfileDatabase>(loaded), request.profileStore));
    });
}

// The title filled in and the transcript files rewritten; a failure here
// leaves the committed name and becomes exit code 3 with the warning.
Outcome refreshExportsLocked(const Request& request, Outcome outcome, const SessionFolderIdentity& identity,
                             const std::stop_token& stop) {
    // Everything thrown in this block, a cancellation included, ends in the catch below. The
    // outcome is a by-value parameter declared outside the block, so whatever was filled in before
    // the throw is kept.
    try {
        std::optional<Transcript> transcript;
        if (const std::optional<std::string> id = SessionArchive::currentTranscriptID(request.session, request.env)) {
            transcript = SessionFiles::transcript(*id, request.session, request.env);
        }
        if (!transcript) {
            // Without a transcript or transcript files there is nothing to bring up to date, and
            // the outcome passes unchanged. Files without a readable transcript would keep the old
            // heading, so that case becomes the warning.
            if (!SessionExports::hasTranscriptFiles(request.session)) return outcome;
            throw AurenError::incomplete(transcriptUnavailableMessage);
        }
        if (!outcome.sessionID || !outcome.name || !outcome.nameSource) return outcome;

        std::optional<MeetingSummaryRecord> summary;
        try {
            summary = MeetingSummaryStore::read(request.session, *outcome.sessionID, request.env.get().wallNow(), request.env);
        } catch (const AurenError& error) {
            // A summary that is invalid or incomplete counts as no summary, and the files are
            // still rewritten. Other kinds of error go to the outer catch and stop the rewrite.
            if (error.kind() != AurenError::Kind::invalidInput && error.kind() != AurenError::Kind::incomplete) throw;
            summary.reset();
        }
        // Set before the files are touched, so the title is reported even when the rewrite fails.
        outcome.title = MeetingNaming::title(*outcome.name, *outcome.nameSource, summary, transcript->id);

        awaitStep(request, "regenerate");
        identity.verify(request.session, request.env);
        checkCancellation(stop);
        regenerateLocked(request, identity, summary);
        outcome.exportsUpdated = true;
    } catch (...) {
        // The advice to repeat the rename holds because an unchanged name still goes through this
        // function. The parts join into one text, such as "Renamed the meeting. Its transcript
        // files could not be updated: ..." followed by the advice.
        outcome.message += exportsWarning + errorDescription(std::current_exception()) + exportsRetry;
        outcome.exitCode = 3;
    }
    return outcome;
}

// The new name and its source, decided and committed under the speaker lock.
Outcome renameLocked(const Request& request, const std::string& id, const SessionFolderIdentity& identity,
                     const std::stop_token& stop) {
    const fs::path& session = request.session;
    const SessionManifest manifest = manifestOf(session, id, request.env);

    // A recording that has not written meeting.json yet has no settings to
    // keep: renaming it now would make them up from the manifest.
    if (manifest.status == ArchiveStatus::recording &&
        !AtomicFile::readIfPresent(session / meetingInfoFile, meetingInfoCap, request.env) &&
        SessionArchive::isActive(session, request.env)) {
        // All three conditions must hold. When the status still says recording but no recorder is
        // active, the rename goes on.
        return refusal(id, Status::busy, startingMessage);
    }

    const MeetingInfo info = SessionFiles::meetingInfo(session, manifest, request.env);
    const std::string current = MeetingNaming::name(manifest.name, info);
    const std::optional<std::string> importedFileName =
        info.origin == MeetingOrigin::imported ? info.importedFileName : std::nullopt;
    const MeetingNameSource currentSource = MeetingNaming::source(info.nameSource, current, importedFileName);

    // The new name and source.
    const std::optional<std::string> cleaned =
        request.name ? MeetingNaming::cleanUserName(*request.name) : std::optional<std::string>();
    std::string name;
    MeetingNameSource source;
    // Typing the name the user already chose changes nothing. The raw text is compared too, so a
    // stored name that cleaning would alter still matches itself. If "Standup" is current but not
    // from the user, typing "Standup" takes the next branch and commits the user as its source.
    if (request.name && currentSource.isUser() && (*request.name == current || cleaned == current)) {
        name = current;
        source = currentSource;
    } else if (request.name && cleaned) {
        name = *cleaned;
        source = MeetingNameSource::user;
    } else {
        // Reached when no name was requested and also when cleaning leaves nothing of the
        // requested one.
        name = MeetingNaming::defaultName(current, currentSource, manifest.createdAt, info.origin, importedFileName,
                                          request.timeZone);
        source = MeetingNameSource::defaultName;
    }

    // A change of source alone counts as a rename, since the source takes part in choosing the
    // title.
    const bool renamed = name != current || source != currentSource;
    Outcome outcome;
    outcome.sessionID = id;
    outcome.status = renamed ? Status::renamed : Status::unchanged;
    outcome.name = name;
    outcome.nameSource = source;
    // Provisional: refreshExportsLocked replaces it once a transcript has been read.
    outcome.title = name;
    outcome.renamed = renamed;
    outcome.message = renamed ? renamedMessage : unchangedMessage;
    outcome.exitCode = 0;
    if (!renamed) return refreshExportsLocked(request, std::move(outcome), identity, stop);

    awaitStep(request, "write");
    identity.verify(session, request.env);
    // The last point where a stop prevents the commit. A later one can only cut short the work
    // that follows it.
    checkCancellation(stop);
    try {
        if (request.namingWriter) {
            request.namingWriter(name, source, session, info);
        } else {
            SessionNamingStore::writeLocked(name, source, session, info, identity, request.env);
        }
    } catch (...) {
        // A writer can throw after its data reached the file, so the record is read back to learn
        // which happened. The identity check comes first, because a swapped folder would answer
        // for the wrong meeting.
        const std::exception_ptr commitError = std::current_exception();
        identity.verify(session, request.env);
        std::optional<MeetingInfo> written;
        try {
            written = SessionFiles::meetingInfo(session, manifest, request.env);
        } catch (...) {
            written.reset();
        }
        // Both name and source must match to count as saved. An unreadable record counts as not
        // saved, and the writer's own error is passed on instead of the reading error.
        if (!written || written->name != name || written->nameSource != source) std::rethrow_exception(commitError);
        outcome.message += durabilityWarning + errorDescription(commitError);
        outcome.exitCode = 3;
        // The transcript files are left alone here, but renamed is already true, so run still
        // updates the manifest's copy.
        return outcome;
    }
    return refreshExportsLocked(request, std::move(outcome), identity, stop);
}

// The manifest's copy of the name brought in step with meeting.json and the
// rename journaled, as a best effort after the speaker lock was released.
void mirrorName(const Request& request, const SessionFolderIdentity& identity, const std::string& id,
                const std::stop_token& stop) {
    const fs::path& session = request.session;
    if (stop.stop_requested()) return;
    std::shared_ptr<ProcessingLease> lease;
    try {
        if (SessionArchive::isActive(session, request.env)) return;
        // Zero wait: if other work holds the lease, the copy is skipped silently rather than
        // delaying a rename that is already committed.
        lease = SessionArchive::acquireProcessingLease(session, std::chrono::nanoseconds(0), request.env);
    } catch (...) {
        return;
    }
    // Releases the lease on every way out of the function, after the archive and speaker lock
    // taken below are done with.
    struct Release {
        std::shared_ptr<ProcessingLease>& lease;
        ~Release() { lease->release(); }
    } release{lease};

    // What writes killed midway left (a rename killed before), removed
    // while the lease is held and before the archive takes the recorder's
    // lock; a leftover harms nothing, so a failure is only logged.
    try {
        (void)SessionTemporaryFiles::sweep(*lease, speakerLockTimeout, request.env);
    } catch (...) {
        renameLog().error(sweepFailedLog, {errorDescription(std::current_exception())});
    }

    try {
        SessionArchive::withMaintenanceArchive(session, *lease, [&](const std::shared_ptr<SessionArchive>& archive) {
            SessionArchive::withVerifiedSpeakerLockAsync(session, identity, speakerLockTimeout, request.env, [&] {
                awaitStep(request, "manifest");
                identity.verify(session, request.env);
                // The speaker lock was free for a while, so another rename may have been committed
                // since. Name and source are read afresh instead of taken from the outcome, which
                // keeps an older name from overwriting a newer one.
                const SessionManifest manifest = manifestOf(session, id, request.env);
                const MeetingInfo info = SessionFiles::meetingInfo(session, manifest, request.env);
                const std::string name = MeetingNaming::name(manifest.name, info);
                if (name != manifest.name) archive->setName(name);
                if (request.failAfterNameWrite) throw AurenError::io("The compatibility copy could not be synced.");
                awaitStep(request, "event");
                identity.verify(session, request.env);
                archive->recordEvent(MeetingEventKind::renamed,
                                     {{"nameSource", info.nameSource ? info.nameSource->rawValue
                                                                     : MeetingNameSource::user.rawValue}});
            });
        }, SessionArchive::writerLockRetry, request.env);
    } catch (...) {
        renameLog().error(mirrorFailedLog, {errorDescription(std::current_exception())});
    }
}

}  // namespace

// Lists all nine members of Outcome. A member added to the struct must be added here too, or it
// stays out of the JSON.
constexpr auto sessionRenameCommandOutcomeFields =
    AUREN_JSON_FIELDS(Outcome, sessionID, status, name, nameSource, title, exportsUpdated, renamed, message, exitCode);

AUREN_JSON_TREE_FUNCTIONS(Outcome, sessionRenameCommandOutcomeFields)

Outcome run(const Request& request, std::stop_token stop) {
    const fs::path& session = request.session;
    // Gives a failure an id to report: the caller's expected one until the manifest has been read,
    // then the manifest's own.
    std::optional<std::string> knownID = request.expectedID;

    // 1: the folder's identity and its manifest.
    std::optional<SessionFolderIdentity> identity;
    std::string id;
    try {
        identity.emplace(session, request.env);
        id = SessionArchive::readManifest(session, request.env).id;
        knownID = id;
        // Verified after the read, so the id is known to come from the folder whose identity was
        // captured.
        identity->verify(session, request.env);
    } catch (...) {
        return failure(knownID, std::current_exception());
    }

    // 2: a folder holding another meeting is refused before any lock.
    if (request.expectedID && Unicode::caseFolded(*request.expectedID) != Unicode::caseFolded(id)) {
        // Letter case is ignored, so "A1B2" matches an expected "a1b2". The id reported is the one
        // found in the folder.
        return refusal(id, Status::failed, anotherMeetingMessage);
    }

    // 3-5: the locked part.
    Outcome outcome;
    try {
        awaitHook(request.beforeLease);
        outcome = SessionArchive::withVerifiedSpeakerLockAsync(session, *identity, speakerLockTimeout, request.env, [&] {
            awaitHook(request.afterLease);
            identity->verify(session, request.env);
            checkCancellation(stop);
            return renameLocked(request, id, *identity, stop);
        });
    } catch (const SpeakerLockBusy& busy) {
        // Must stand before the catch-all, which would report a held lock as failed instead of
        // busy.
        return refusal(id, Status::busy, busy.what());
    } catch (...) {
        return failure(id, std::current_exception());
    }

    // 6: the manifest's copy, after the lock was released.
    if (outcome.exitCode == 0 || outcome.renamed) mirrorName(request, *identity, id, stop);
    return outcome;
}

}  // namespace auren::SessionRenameCommand
