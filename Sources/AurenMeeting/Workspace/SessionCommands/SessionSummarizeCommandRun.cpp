/*
 * Turns a saved meeting into a stored summary and refreshed transcript files, and turns failures
 * on the way into an outcome with a status, a sentence and an exit code. `run` reads the session
 * without locks, takes a key of the transcript and names it used, and asks the model only if the
 * stored summary no longer matches. `save` then takes the processing lease and the speaker lock,
 * and `publishLocked` compares the key once more before it writes. summary.json is written twice,
 * first marked as pending and then without the mark, so an interrupted publish can be resumed
 * without the model.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/ErrorKind.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySource.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionTemporaryFiles.hpp"

namespace auren::SessionSummarizeCommand {

namespace {

// The model with a progress line before each of its requests: the notes
// counted, then the summary.
MeetingSummaryModel summarizeWithProgress(MeetingSummaryModel model,
                                          const std::function<void(const std::string&)>& progress) {
    // Shared because std::function copies its target: every copy of the wrapped model then counts
    // on the same number. Atomic because requests may come from several threads.
    auto asked = std::make_shared<std::atomic<int>>(0);
    // The original function is moved into the capture before the wrapper is assigned over it, so
    // the wrapper calls the original and not itself.
    model.notes = [notes = std::move(model.notes), progress, asked](const std::string& instructions,
                                                                    const std::string& prompt, std::stop_token stop) {
        // Incremented before it is read, so the first request is reported as step 1.
        progress("Summarizing: notes, step " + std::to_string(++*asked) + "\u2026");
        return notes(instructions, prompt, std::move(stop));
    };
    model.summary = [summary = std::move(model.summary), progress](const std::string& instructions,
                                                                   const std::string& prompt, std::stop_token stop) {
        progress("Summarizing: the title, summary and action items\u2026");
        return summary(instructions, prompt, std::move(stop));
    };
    return model;
}

constexpr std::chrono::seconds leaseRetry{1};
// Given both to the sweep and to the publish step, so a save can wait for locks in two separate
// places.
constexpr std::chrono::seconds speakerLockTimeout{2};

const Log& summarizeLog() {
    static const Log log("postprocess");
    return log;
}

Date nowOf(const Request& request) { return request.env.get().wallNow(); }

// Makes the outcomes of one run: the manifest's id, no summary, no stats,
// the transcript files not rewritten.
struct OutcomeMaker {
    // Empty when the manifest could not be read, since its id is then unknown.
    std::optional<std::string> sessionID;

    // The exit code defaults to 1, so callers name it only for a success; publishLocked later
    // raises a 0 to 3 when the transcript files fail.
    Outcome operator()(const Status& status, std::string message, std::optional<std::string> transcriptID = {},
                       std::int32_t exitCode = 1) const {
        Outcome outcome;
        outcome.sessionID = sessionID;
        outcome.status = status;
        outcome.transcriptID = std::move(transcriptID);
        outcome.message = std::move(message);
        outcome.exitCode = exitCode;
        return outcome;
    }
};

// The write of summary.json failed under the locks; kept apart from the
// locks' own refusals.
struct UnderLocks {
    // Not an AurenError itself, so a write that fails as unavailable cannot be mistaken in `save`
    // for a speaker lock that is busy.
    std::exception_ptr error;
};

// A failure reading the transcript, the stored summary or the speaker labels;
// `what` names the file that could not be read.
Outcome readFailure(const OutcomeMaker& make, const std::exception_ptr& error, std::optional<std::string> transcriptID,
                    std::string_view what = "Cannot read the transcript: ") {
    // Unavailable becomes the final status failed, with the error's own sentence and no prefix.
    // Other errors become unreadable, which retriesLater accepts.
    if (errorKind(error) == AurenError::Kind::unavailable) {
        return make(Status::failed, errorDescription(error), std::move(transcriptID));
    }
    return make(Status::unreadable, std::string(what) + errorDescription(error), std::move(transcriptID));
}

void writeRecord(const MeetingSummaryRecord& record, const Request& request) {
    // Mode 0600 lets only the file's owner read and write the summary.
    AtomicFile::writeJSON(nlohmann::json(record), request.session / MeetingSummaryStore::fileName, 0600, request.env);
}

// What a save writes: the summary record, the transcript it is saved for, the
// key checked again when there is one, and the message of a written summary.
struct SummarySave {
    // The members are references, so this must not outlive the call it is made for. `run` builds
    // it inside the call to `save`; the optional around the key and the message string are
    // temporaries that last until that call returns.
    const MeetingSummaryRecord& record;
    const std::string& transcriptID;
    const std::optional<MeetingSummaryKey>& key;
    const std::string& message;
};

// Under the speaker lock (and the people store's lock when the request has a
// store): the key checked again, then summary.json and the transcript files.
Outcome publishLocked(const SummarySave& saving, const Request& request, const OutcomeMaker& make,
                      const std::stop_token& stop) {
    const MeetingSummaryRecord& record = saving.record;
    const std::string& transcriptID = saving.transcriptID;
    const std::optional<MeetingSummaryKey>& key = saving.key;
    const std::string& message = saving.message;
    // Takes the voice inputs as an argument because they come from one of three places, chosen at
    // the end of this method; the checks and writes are the same for each.
    const auto publish = [&](const VoiceInputs& inputs) -> Outcome {
        if (key) {
            std::optional<MeetingSummaryKey> now;
            try {
                // Builds the key from the files as they are now, with the current names. The model
                // ran without locks, so a speaker may have been relabelled or a person renamed
                // since the first key was made.
                now = MeetingSummaryKey(
                    MeetingSummaryKey::document(request.session, inputs.names, inputs.recognition, request.env),
                    inputs.selfName);
            } catch (...) {
                // A document that can no longer be read leaves `now` empty, which the next test
                // treats as a change: nothing is written and the run can be tried again.
                now.reset();
            }
            if (!now || now->transcriptID != key->transcriptID || now->namesDigest != key->namesDigest) {
                return make(Status::changed, namesChangedMessage, transcriptID);
            }
        }
        // The last point at which a stop is honoured here. Once the first write begins, the method
        // carries on to the end, so "nothing was written" stays true of a cancelled outcome.
        if (stop.stop_requested()) return make(Status::cancelled, cancelledMessage, transcriptID);

        MeetingSummaryRecord pending = record;
        // The mark goes to disk before the transcript files are touched. If the process ends in
        // between, the next unforced run finds a current summary with the mark set and repeats the
        // publish without asking the model.
        pending.exportsPending = true;
        try {
            writeRecord(pending, request);
        } catch (...) {
            throw UnderLocks{std::current_exception()};
        }
        // The summary is on disk from here on, so later failures adjust this outcome but do not
        // take the summary back.
        Outcome outcome = make(Status::written, message, transcriptID, 0);
        outcome.summary = pending;

        std::exception_ptr failure;
        try {
            // Runs with the speaker lock already held by `save`, and uses the same inputs the key
            // was checked with, so the files carry the names the check accepted.
            SessionExports::regenerateLocked(request.session, {.profileNames = inputs.names,
                                                               .applyRecognition = inputs.recognition,
                                                               .selfName = inputs.selfName,
                                                               .services = {.summaries = {}, .env = request.env}});
            MeetingSummaryRecord finished = record;
            // Cleared explicitly because a republished record is a copy of the stored one and
            // arrives with the mark still set.
            finished.exportsPending.reset();
            writeRecord(finished, request);
            // Updated only after the second write succeeds; until then the outcome holds the
            // pending record, which is what summary.json contains.
            outcome.summary = std::move(finished);
            outcome.exportsUpdated = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Added to the success sentence, as in "Summarized the meeting. The transcript files
            // were not rewritten: …".
            outcome.message += " The transcript files were not rewritten: " + errorDescription(failure);
            outcome.exitCode = 3;
            // The status otherwise stays written. For unavailable it becomes failed, yet the exit
            // code remains 3 and the summary stays in the outcome.
            if (errorKind(failure) == AurenError::Kind::unavailable) outcome.status = Status::failed;
        }
        return outcome;
    };

    if (key && request.profileStore) {
        // Publishing happens inside the callback, so the people store's lock is held from the
        // reading of the names until the last file is written.
        return request.profileStore->withLockedRead([&](const SpeakerProfileStore::LoadOutcome& loaded) -> Outcome {
            // The load error arrives as a value here, not as an exception; it is wrapped so that
            // the helpers working on exception pointers can be used.
            if (const AurenError* error = std::get_if<AurenError>(&loaded)) {
                const std::exception_ptr failure = std::make_exception_ptr(*error);
                return make(peopleStoreStatus(failure), "Cannot read the people store: " + errorDescription(failure),
                            transcriptID);
            }
            return publish(VoiceInputs::from(std::get<SpeakerProfileDatabase>(loaded), *request.profileStore));
        });
    }
    // Without a store the caller may supply fresh inputs. Failing that, the request's own are used
    // again, and the key check then still notices a change in the session's files.
    if (request.voiceInputsNow) return publish(request.voiceInputsNow());
    return publish(VoiceInputs{request.profileNames, request.applyRecognition, request.selfName});
}

// Under the processing lease: removes what writes killed midway left in the
// session (an earlier save killed), as post-processing does. A leftover
// harms nothing, so a failure or a busy lock is only logged.
void sweepTemporaryFiles(ProcessingLease& lease, const Request& request) {
    try {
        const SessionTemporaryFiles::Sweep swept = SessionTemporaryFiles::sweep(lease, speakerLockTimeout, request.env);
        if (swept.busyLock) {
            summarizeLog().info("Leftover temporary files kept: %{public}s is busy", {*swept.busyLock});
        }
    } catch (const CancellationError&) {
        // A cancellation is not one of the failures that are merely logged: it leaves the save
        // before the summary is written.
        throw;
    } catch (...) {
        summarizeLog().error("Cannot remove leftover temporary files: %{public}s",
                             {errorDescription(std::current_exception())});
    }
}

// Under the processing lease: the leftovers swept, the transcript checked
// again, then publishLocked under the speaker lock.
Outcome save(const SummarySave& saving, const Request& request, const OutcomeMaker& make,
             const std::stop_token& stop) {
    const MeetingSummaryRecord& record = saving.record;
    const std::string& transcriptID = saving.transcriptID;
    std::shared_ptr<ProcessingLease> lease;
    try {
        // Both an exception and an empty lease end as busy below, a status that retriesLater
        // accepts.
        lease = SessionArchive::acquireProcessingLease(request.session, leaseRetry, request.env);
    } catch (...) {
        lease.reset();
    }
    if (!lease) return make(Status::busy, leaseBusyMessage, transcriptID);

    // Gives the lease back on each way out of the method, exceptions included. It is created after
    // the null check, so the destructor has a lease to release, and it runs after withUse has
    // returned.
    struct Release {
        std::shared_ptr<ProcessingLease>& lease;
        ~Release() { lease->release(); }
    } release{lease};

    try {
        return lease->withUse(request.session, [&]() -> Outcome {
            sweepTemporaryFiles(*lease, request);
            // The transcript was read before the lease was held. If another revision has become
            // current since, or none is readable, the summary describes text that is no longer the
            // meeting's and is dropped.
            const std::optional<std::string> current = SessionFiles::readableCurrentTranscriptID(request.session,
                                                                                                 request.env);
            if (!current || *current != record.transcriptID) {
                return make(Status::changed, summarizeChangedMessage, transcriptID);
            }
            try {
                // The locks nest in a fixed order: processing lease, speaker lock, then the people
                // store's lock inside publishLocked. Taking them in another order elsewhere could
                // deadlock.
                return SessionArchive::withSpeakerLock(request.session, speakerLockTimeout, request.env, [&] {
                    return publishLocked(saving, request, make, stop);
                });
            } catch (const UnderLocks& wrapped) {
                // An exception thrown from a handler skips the handlers beside it, so the write
                // error goes to the outer catch and is reported as failed, even if its kind is
                // unavailable.
                std::rethrow_exception(wrapped.error);
            } catch (const AurenError& error) {
                // Unavailable here is read as a lock that could not be had in time, and so as
                // busy. Other kinds go on to the outer catch.
                if (error.kind() != AurenError::Kind::unavailable) throw;
                return make(Status::busy, error.what(), transcriptID);
            }
        });
    } catch (...) {
        return make(Status::failed, "Cannot save the summary: " + errorDescription(std::current_exception()),
                    transcriptID);
    }
}

// The outcome of a summariser that gave no draft.
Outcome summarizerFailure(const OutcomeMaker& make, const std::exception_ptr& error, const std::string& transcriptID) {
    try {
        // Rethrown so that the handlers can sort the error by its type; what none of them turns
        // into an outcome reaches the return at the end.
        std::rethrow_exception(error);
    } catch (const MeetingSummarizer::Failure& failure) {
        switch (failure.kind()) {
            case MeetingSummarizer::Failure::Kind::tooManyFailures:
            case MeetingSummarizer::Failure::Kind::unusableAnswer:
                return make(Status::failed, failure.message(), transcriptID);
            case MeetingSummarizer::Failure::Kind::emptyTranscript:
                // Counts as having no transcript, a final status: asking again would not find
                // words in the same text.
                return make(Status::noTranscript, noWordsMessage, transcriptID);
            case MeetingSummarizer::Failure::Kind::timedOut:
                // A timeout is final, while a busy model just below may be tried again later.
                return make(Status::failed, timedOutMessage, transcriptID);
            case MeetingSummarizer::Failure::Kind::busy:
                return make(Status::busy, modelBusyMessage, transcriptID);
        }
    } catch (const CancellationError&) {
        return make(Status::cancelled, cancelledMessage, transcriptID);
    } catch (...) {
    }
    return make(Status::failed, errorDescription(error), transcriptID);
}

}  // namespace

bool Status::retriesLater() const {
    // A status this code does not know, decoded from a newer tool's output, matches none of these
    // and so counts as final.
    return *this == busy || *this == changed || *this == unreadable || *this == cancelled;
}

Status peopleStoreStatus(const std::exception_ptr& error) {
    return errorKind(error) == AurenError::Kind::unavailable ? Status::failed : Status::unreadable;
}

VoiceInputs VoiceInputs::read(const SpeakerProfileStore& store,
                              const std::function<std::optional<std::string>()>& fullName) {
    return from(store.load(), store, fullName);
}

VoiceInputs VoiceInputs::from(const SpeakerProfileDatabase& database, const SpeakerProfileStore& store,
                              const std::function<std::optional<std::string>()>& fullName) {
    VoiceInputs inputs;
    inputs.names = VoiceProfileService::profileNames(database);
    inputs.recognition = VoiceProfileService::recognitionAllowed(database, store);
    // The first person marked as the user decides the name and ends the method, so the account
    // name is looked up only when nobody is marked.
    for (const SpeakerProfile& person : database.profiles) {
        if (!person.isSelf) continue;
        inputs.selfName = person.displayName;
        return inputs;
    }
    inputs.selfName = VoiceProfileService::accountName(fullName ? fullName : VoiceProfileService::accountFullName);
    return inputs;
}

// A member of Outcome left out of this list is not passed to the JSON functions made below.
constexpr auto sessionSummarizeCommandRunOutcomeFields =
    AUREN_JSON_FIELDS(Outcome, sessionID, status, transcriptID, summary, stats, exportsUpdated, message, exitCode);

AUREN_JSON_TREE_FUNCTIONS(Outcome, sessionSummarizeCommandRunOutcomeFields)

Outcome run(const Request& request, std::chrono::nanoseconds callTimeout, const ModelFunction& model,
            std::stop_token stop) {
    const std::filesystem::path& session = request.session;

    // 1-3: the manifest, the writer, the state.
    SessionManifest manifest;
    try {
        manifest = SessionArchive::readManifest(session, request.env);
    } catch (...) {
        // The id is still unknown, so this outcome is made without one; later outcomes carry the
        // manifest's.
        return OutcomeMaker{}(Status::unreadable, errorDescription(std::current_exception()));
    }
    const OutcomeMaker make{manifest.id};
    try {
        if (SessionArchive::isActive(session, request.env)) return make(Status::busy, stillRecordingMessage);
    } catch (...) {
        return make(Status::unreadable, errorDescription(std::current_exception()));
    }
    // The manifest's status alone does not settle it: the recorder's liveness at this moment is
    // weighed too, so a session left behind by a dead recorder can be told from a finished one.
    const SessionState state =
        SessionCatalog::state(manifest.status, RecorderChannel::liveness(session, nowOf(request), request.env));
    if (!MeetingSummarySchedule::isFinished(state)) {
        return make(Status::failed, "This session was not finished properly; run murmel session recover " +
                                        manifest.id + " first, so all of its saved audio is transcribed.");
    }
    // A request ID no reader would accept is refused before the model is asked.
    if (request.answersRequest &&
        (request.answersRequest->empty() || static_cast<std::int64_t>(Graphemes::count(*request.answersRequest)) > answersRequestLimit)) {
        return make(Status::failed, badRequestIDMessage);
    }

    // 4-6: the transcript and the stored summary.
    std::optional<std::string> transcriptID;
    std::optional<MeetingSummaryRecord> stored;
    try {
        transcriptID = SessionFiles::readableCurrentTranscriptID(session, request.env);
    } catch (...) {
        return readFailure(make, std::current_exception(), std::nullopt);
    }
    try {
        // Read before the missing-transcript test below, so a summary file that cannot be read is
        // reported first, even for a meeting without a transcript.
        stored = MeetingSummaryStore::read(session, manifest.id, nowOf(request), request.env);
    } catch (const AurenError& error) {
        // A summary with unusable content is treated as absent, so the run makes a new one over
        // it. With other errors the run ends, leaving the file as it is.
        if (error.kind() == AurenError::Kind::invalidInput || error.kind() == AurenError::Kind::incomplete) {
            summarizeLog().error("Session %{public}s: replacing an unusable summary.json", {manifest.id});
            stored.reset();
        } else {
            return readFailure(make, std::current_exception(), std::nullopt, "Cannot read the saved summary: ");
        }
    } catch (...) {
        return readFailure(make, std::current_exception(), std::nullopt, "Cannot read the saved summary: ");
    }
    if (!transcriptID) return make(Status::noTranscript, noTranscriptMessage);

    // 7-9: the document, the summariser's input and the key.
    std::optional<ExportDocument> document;
    try {
        document = MeetingSummaryKey::document(session, request.profileNames, request.applyRecognition, request.env);
    } catch (...) {
        return readFailure(make, std::current_exception(), transcriptID);
    }
    // The current id and the document come from two separate reads without a lock. Different ids
    // mean a new revision appeared between them.
    if (document->transcript.id != *transcriptID) return make(Status::changed, readChangedMessage, transcriptID);
    const MeetingSummaryInput input = MeetingSummarySource::input(*document, request.selfName);
    // Built from the same document and user name as the model's input, so it stands for exactly
    // what is summarised. `save` is given this key to compare with the state at publish time.
    const MeetingSummaryKey key(*document, request.selfName);

    // 10: a current summary, or one whose transcript files are still to be rewritten.
    if (!request.force && stored && key.isCurrent(stored)) {
        // The mark is optional: both an absent value and false mean the transcript files are done.
        if (stored->exportsPending == true) {
            MeetingSummaryRecord republished = *stored;
            // A new request ID replaces the stored one; without one the stored ID is kept.
            if (request.answersRequest) republished.answersRequest = request.answersRequest;
            return save({republished, *transcriptID, key, republishedMessage}, request, make, stop);
        }
        Outcome outcome = make(Status::current, currentMessage, transcriptID, 0);
        outcome.summary = stored;
        return outcome;
    }

    // 11-12: the model and the run.
    const ModelChoice choice = model(input.language);
    if (const auto* unavailable = std::get_if<ModelChoice::Unavailable>(&choice.choice)) {
        return make(Status::unavailable, "Meetings are not summarized: " + unavailable->reason + ".", transcriptID);
    }
    const MeetingSummaryModel& chosen = std::get<MeetingSummaryModel>(choice.choice);
    // Wrapped only when there is a progress function, because calling an empty std::function
    // throws.
    MeetingSummarizer summarizer(request.progress ? summarizeWithProgress(chosen, request.progress) : chosen,
                                 callTimeout);
    summarizer.maximumTimeoutsInARow = 2;
    std::optional<MeetingSummarizer::Result> result;
    try {
        // No session lock is held during the model's calls, however long they take, so other work
        // on the meeting can go on. The checks in `save` make up for that.
        result = summarizer.summarize(input, stop);
    } catch (...) {
        return summarizerFailure(make, std::current_exception(), *transcriptID);
    }

    // 13-15: the record, the last cancellation check, the save.
    MeetingSummaryRecord fields;
    fields.sessionID = manifest.id;
    fields.transcriptID = *transcriptID;
    fields.title = result->draft.title;
    fields.summary = result->draft.summary;
    fields.points = result->draft.points;
    fields.actions = result->draft.actions;
    fields.model = summarizer.model.name;
    fields.language = input.language;
    fields.createdAt = nowOf(request);
    fields.parts = result->stats.parts;
    fields.skippedParts = result->stats.skippedParts;
    // Taken from the key made before the model was asked, so a later run compares its names with
    // those the summary was really written from.
    fields.namesDigest = key.namesDigest;
    MeetingSummaryRecord record = MeetingSummaryRecord::made(std::move(fields));
    // Comes from this request alone: a new summary made without an ID does not inherit the one in
    // the summary it replaces.
    record.answersRequest = request.answersRequest;

    // Spares a stopped run the wait for the lease and locks; publishLocked checks again once it
    // holds them.
    if (stop.stop_requested()) return make(Status::cancelled, cancelledMessage, transcriptID);

    Outcome outcome = save({record, *transcriptID, key, writtenMessage}, request, make, stop);
    // Set whatever the save returned, so a run that ends busy or changed still reports the model
    // work it did.
    outcome.stats = result->stats;
    summarizeLog().notice("Session %{public}s: summary %{public}s in %{public}ld calls",
                          {manifest.id, outcome.status.rawValue, std::to_string(result->stats.calls)});
    return outcome;
}

}  // namespace auren::SessionSummarizeCommand
