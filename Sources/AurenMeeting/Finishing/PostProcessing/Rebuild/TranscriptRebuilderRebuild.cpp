/*
 * Builds a new transcript for a session from the phrases in its journal, filling in what they miss
 * by replaying saved audio, and publishes it through a maintenance writer. rebuild reads the
 * manifest and journal once into one bundle, tries to reuse or complete an earlier rebuild unless
 * forced, and otherwise plans replays, merges and saves. In a full rebuild the archive writer is
 * opened only after replay and merge are done, so a failed replay leaves the current transcript
 * alone. One journal event goes in before the transcript is saved and another after, which lets a
 * later run complete a rebuild that was saved but not recorded.
 */
#include <chrono>
#include <exception>
#include <iterator>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptCoverage.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/ReplayPlan.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/JournalSnapshot.hpp"
#include "AurenStorage/Session/ManifestSnapshot.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::TranscriptRebuilder {

namespace {

const Log& rebuildRunLog() {
    static const Log logger("recorder");
    return logger;
}

// The manifest's id for a message; "unknown" when it cannot be read.
std::string rebuildRunSessionID(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        return SessionArchive::readManifest(session, env).id;
    } catch (...) {
        return "unknown";
    }
}

void rebuildRunCheckStop(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

// What a run reads before it decides anything. The manifest and the journal
// keep the bytes they were read from, so that the writer opened to record
// the rebuild need not decode them again when they are unchanged.
struct RebuildRunInputs {
    ManifestSnapshot manifestRead;
    JournalSnapshot journal;
    // False when the request forbids transcribing or the audio was deleted. It decides both
    // whether an earlier rebuild still fits and whether replays are planned, and it goes into the
    // recorded details.
    bool replayAllowed = false;
    std::optional<std::string> currentTranscriptID;

    const SessionManifest& manifest() const { return manifestRead.manifest; }
    const std::vector<ArchiveEvent>& events() const { return journal.journal.events; }
};

RebuildRunInputs rebuildRunRead(const std::filesystem::path& session, const RebuildRequest& request) {
    const SystemEnv& env = request.env;
    if (SessionArchive::isActive(session, env))
        throw AurenError::unavailable("This meeting is still recording. Stop it before rebuilding its transcript.");
    std::string failure;
    try {
        RecorderChannel::markDeadRecorderExited(session, request.env.get().wallNow(), request.env);
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    if (!failure.empty())
        rebuildRunLog().error("Session %{public}s: cannot check the recorder status before a rebuild: %{private}s",
                              {rebuildRunSessionID(session, env), failure});
    RebuildRunInputs inputs;
    inputs.manifestRead = SessionArchive::readManifestSnapshot(session, env);
    // No recorder is active at this point, so either status here belongs to a session that was cut
    // off. Recovery must come first because earlier rebuild records are judged by the last
    // recovery event.
    if (inputs.manifest().status == ArchiveStatus::recording || inputs.manifest().status == ArchiveStatus::processing)
        throw AurenError::invalidInput(
            "This meeting's archive was interrupted and is not recovered yet; run murmel session recover first.");
    inputs.journal = SessionArchive::readEventSnapshot(session, env);
    inputs.replayAllowed = request.transcribe && !AudioDeletedRecord::isDeleted(session, inputs.manifest().id, env);
    inputs.currentTranscriptID = SessionFiles::readableCurrentTranscriptID(session, env);
    return inputs;
}

// Records an earlier rebuild through a maintenance writer; the failure, if
// any, as its description.
std::optional<std::string> rebuildRunRecordEarlier(const std::filesystem::path& session, ProcessingLease& lease,
                                                   const RebuildRunInputs& inputs,
                                                   const std::optional<Details>& details, bool setStatus,
                                                   const SystemEnv& env) {
    std::shared_ptr<SessionArchive> archive;
    std::string failure;
    try {
        archive = SessionArchive::openForMaintenance(session, lease, inputs.manifestRead, inputs.journal, env);
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    // The missing archive, not the text, marks the failure to open, so even an empty description
    // is returned as a failure.
    if (!archive) {
        rebuildRunLog().error("Session %{public}s: cannot record an earlier rebuild: %{private}s",
                              {rebuildRunSessionID(session, env), failure});
        return failure;
    }
    auto recorded = record(*archive, details, setStatus);
    // record reports failures by its return value, so this line is reached either way and the lock
    // does not stay held after a failed step.
    archive->releaseLock();
    return recorded;
}

// The earlier rebuild a run without `force` returns instead of a new one.
std::optional<RebuildReport> rebuildRunEarlier(const std::filesystem::path& session, ProcessingLease& lease,
                                               const RebuildRunInputs& inputs, const SystemEnv& env) {
    const bool recovered = inputs.manifest().status == ArchiveStatus::recovered;
    if (auto reused = reusedReport(inputs.events(), inputs.currentTranscriptID, inputs.replayAllowed)) {
        rebuildRunLog().notice("Session %{public}s: transcript already rebuilt; reused", {inputs.manifest().id});
        // The transcriptRebuilt event is already in the journal, so no details are passed and only
        // the status and the finishing step are written. With the status already recovered, no
        // writer is opened.
        if (!recovered)
            reused->recordingError = rebuildRunRecordEarlier(session, lease, inputs, std::nullopt, true, env);
        return reused;
    }
    const auto unrecorded = unrecordedRebuild(inputs.events(), inputs.currentTranscriptID, inputs.replayAllowed);
    if (!unrecorded) return std::nullopt;
    rebuildRunLog().notice("Session %{public}s: recording an earlier rebuild", {inputs.manifest().id});
    // The current id is present here, because an unrecorded rebuild is only found by starting from
    // it. The details are those written before the save, so the event added now matches them.
    RebuildReport completed = report(unrecorded->details, *inputs.currentTranscriptID, true);
    completed.recordingError =
        rebuildRunRecordEarlier(session, lease, inputs, unrecorded->details, !recovered, env);
    return completed;
}

// How a rebuild's replays recognise speech: the contextual strings, the
// speech sessions, the pool that cancels a session on a stop and the
// environment whose file steps open the audio.
struct RebuildRunSpeech {
    const std::vector<std::string>& contextualStrings;
    const LiveSpeechFactory& makeSpeech;
    WorkerPool& workers;
    const SystemEnv& env;
};

// The replays of all plans, one after another, by track. Each decodes its
// audio to the end however long the speech takes on this computer: its
// errors and a stop end it, no time limit does. `progress` hears the share
// of all the plans' seconds fed so far, on the calling thread.
std::map<std::string, std::vector<TranscriptSegment>> rebuildRunReplay(
    const std::filesystem::path& session, const SessionManifest& manifest, const std::vector<ReplayPlan>& plans,
    const RebuildRunSpeech& speech, const std::function<void(double)>& progress, const std::stop_token& token) {
    // The total weights each track by its length. With plans of 30 s and 90 s, halfway through the
    // second done is 30, so ReplayPlan::progress gets 75 of 120.
    double total = 0;
    for (const auto& plan : plans) total += plan.seconds;
    double done = 0;
    std::map<std::string, std::vector<TranscriptSegment>> replayed;
    for (const auto& plan : plans) {
        rebuildRunCheckStop(token);
        std::optional<std::string> failure;
        std::function<void(double)> fed;
        if (progress) {
            // done is copied, so the callback counts from the seconds finished before this plan;
            // progress is held by reference and outlives the replay.
            fed = [&progress, done, total, seconds = plan.seconds](double fraction) {
                progress(ReplayPlan::progress(done + fraction * seconds, total));
            };
        }
        try {
            replayed[plan.track] =
                TrackReplayer::replay({.directory = session,
                                       .track = plan.track,
                                       .locale = manifest.locale,
                                       .backend = manifest.backend,
                                       .contextualStrings = speech.contextualStrings,
                                       .from = plan.from,
                                       .makeSpeech = speech.makeSpeech,
                                       .timeouts = std::nullopt,
                                       .workers = speech.workers,
                                       .env = speech.env,
                                       .progress = fed},
                                      token);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            // An error that arrives once a stop was asked for is taken as the stop, so the caller
            // sees a cancellation and not a failed transcription.
            if (token.stop_requested()) throw CancellationError();
            failure = errorDescription(std::current_exception());
        }
        // The first failed track ends the whole run and drops what earlier tracks produced;
        // nothing has been saved yet, which is what lets the message promise an unchanged
        // transcript.
        if (failure)
            throw AurenError::incomplete("Could not transcribe the saved " + SpeakerAnalysis::trackAudioLabel(plan.track) +
                                         " that live transcription missed: " + *failure +
                                         " The transcript was not changed; try again.");
        done += plan.seconds;
        if (progress) progress(ReplayPlan::progress(done, total));
    }
    return replayed;
}

// The journal's phrases of `track`; `none` when it has none.
const std::vector<TranscriptSegment>& rebuildRunPhrases(const JournalTranscript& journal, const std::string& track,
                                                        const std::vector<TranscriptSegment>& none) {
    const auto phrases = journal.segments.find(track);
    return phrases == journal.segments.end() ? none : phrases->second;
}

// Takes the journal's phrases: the journal is not used after the merge.
std::vector<TranscriptSegment> rebuildRunMerge(JournalTranscript& journal, const std::set<std::string>& tracks,
                                               const std::map<std::string, double>& coverageEnd,
                                               const std::map<std::string, std::vector<TranscriptSegment>>& replayed) {
    const std::vector<TranscriptSegment> none;
    std::vector<TranscriptSegment> merged;
    merged.reserve(static_cast<std::size_t>(journal.count));
    for (const auto& track : tracks) {
        const auto again = replayed.find(track);
        // A replayed track joins its live phrases with the new ones at its coverage end; the
        // lookup cannot miss because coverageEnd was filled from the same tracks. A track without
        // a replay keeps its live phrases as they are.
        if (again != replayed.end()) {
            auto part = TranscriptCoverage::merge(rebuildRunPhrases(journal, track, none), again->second,
                                                  coverageEnd.at(track));
            merged.insert(merged.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        } else if (const auto phrases = journal.segments.find(track); phrases != journal.segments.end()) {
            merged.insert(merged.end(), std::make_move_iterator(phrases->second.begin()),
                          std::make_move_iterator(phrases->second.end()));
        }
    }
    // Sorting comes first because uniqueIDs lets the first holder keep an id: of two segments
    // sharing one at 4 s and 9 s, the one at 4 s keeps it, whatever order the tracks were merged
    // in.
    return uniqueIDs(ordered(std::move(merged)));
}

// Works in stages: measure coverage, replay, merge, then write. An exception before the writer is
// opened leaves the archive as it was, while a failure to record after the save ends up in
// recordingError.
RebuildReport rebuildRunFull(const std::filesystem::path& session, ProcessingLease& lease,
                             const RebuildRunInputs& inputs, const RebuildRequest& request,
                             const std::function<void(double)>& progress, const std::stop_token& token) {
    const std::optional<std::vector<std::string>>& vocabulary = request.vocabulary;
    const LiveSpeechFactory& makeSpeech = request.makeSpeech;
    JournalTranscript journal(inputs.events());
    const std::set<std::string> tracks = rebuildTracks(journal, inputs.manifest());
    RebuildReport built;
    built.journalSegments = journal.count;
    const std::vector<TranscriptSegment> none;
    // Every track gets an entry, even one with no phrases and no replay, so the merge can look up
    // its coverage end and the report shows 0 seconds for it.
    for (const auto& track : tracks) {
        const auto behind = journal.behindFrom.find(track);
        built.coverageEnd[track] = TranscriptCoverage::coverageEnd(
            rebuildRunPhrases(journal, track, none),
            behind == journal.behindFrom.end() ? std::nullopt : std::optional<double>(behind->second));
        built.replayedSeconds[track] = 0.0;
    }
    const auto plans =
        inputs.replayAllowed ? ReplayPlan::plans(inputs.manifest(), built.coverageEnd) : std::vector<ReplayPlan>{};
    std::vector<std::string> contextualStrings;
    // The vocabulary file is read only when something will be replayed, since a newer schema
    // version throws and would otherwise stop a rebuild that has no use for it. A given but empty
    // list counts as given and does not fall back to the file.
    if (!plans.empty()) contextualStrings = vocabulary ? *vocabulary : sessionVocabulary(session, request.env);

    if (progress) progress(0.0);
    const auto replayed =
        rebuildRunReplay(session, inputs.manifest(), plans, {contextualStrings, makeSpeech, request.workers, request.env}, progress,
                         token);
    if (progress) progress(1.0);

    Transcript transcript;
    transcript.id = newUUIDString();
    transcript.createdAt = request.env.get().wallNow();
    transcript.source = session.string();
    transcript.locale = inputs.manifest().locale;
    transcript.backend = inputs.manifest().backend;
    transcript.segments = rebuildRunMerge(journal, tracks, built.coverageEnd, replayed);
    rebuildRunCheckStop(token);

    double totalReplayed = 0;
    for (const auto& plan : plans) {
        built.replayedSeconds[plan.track] = plan.seconds;
        totalReplayed += plan.seconds;
    }
    built.transcriptID = transcript.id;
    // Made once so that both journal events carry the same details, including whether replay was
    // allowed, which later runs weigh when deciding on reuse.
    const Details details = built.details(inputs.replayAllowed);

    const auto archive =
        SessionArchive::openForMaintenance(session, lease, inputs.manifestRead, inputs.journal, request.env);
    // Gives the lock back on every way out, including a stop or an exception below. It refers to
    // archive, so it has to be declared after it.
    struct Release {
        const std::shared_ptr<SessionArchive>& archive;
        ~Release() { archive->releaseLock(); }
    } releasing{archive};
    // The last point where a stop is heeded: once the event is written, the save and its recording
    // run through without looking at the token.
    rebuildRunCheckStop(token);
    // Written before the save so that a run ended between save and recording leaves a trace:
    // unrecordedRebuild finds this event and the next run completes it.
    archive->recordEvent(MeetingEventKind::transcriptRebuilding, details);
    // The status "recovered" is written as the first step of recording the
    // rebuild; its manifest is flushed beside the transcript's files.
    const std::exception_ptr statusFailure = archive->saveTranscriptThenStatus(transcript, ArchiveStatus::recovered);
    // A status that could not be set does not throw here, as the transcript is already saved; its
    // description lands in recordingError, and the event and the finish are skipped.
    built.recordingError = recordAfterStatus(*archive, details, statusFailure);
    rebuildRunLog().notice("Session %{public}s: transcript rebuilt from %{public}ld journal segments, %{public}f s replayed",
                           {inputs.manifest().id, std::to_string(journal.count), std::to_string(totalReplayed)});
    return built;
}

}  // namespace

std::set<std::string> rebuildTracks(const JournalTranscript& journal, const SessionManifest& manifest) {
    std::set<std::string> tracks;
    for (const auto& [track, phrases] : journal.segments) tracks.insert(track);
    for (const auto& [track, from] : journal.behindFrom) tracks.insert(track);
    for (const auto& chunk : manifest.chunks) tracks.insert(chunk.track);
    // The tracks the source implies are added even without phrases or chunks. A microphone source
    // adds mic alone, system adds system alone, and any other source adds both.
    if (manifest.source != AudioSource::system) tracks.insert("mic");
    if (manifest.source != AudioSource::microphone) tracks.insert("system");
    return tracks;
}

RebuildReport rebuild(const std::filesystem::path& session, ProcessingLease& lease, const RebuildRequest& request,
                      const std::function<void(double)>& progress, std::stop_token token) {
    return lease.withUse(session, [&]() -> RebuildReport {
        const RebuildRunInputs inputs = rebuildRunRead(session, request);
        if (!request.force) {
            if (auto earlier = rebuildRunEarlier(session, lease, inputs, request.env)) return std::move(*earlier);
        }
        return rebuildRunFull(session, lease, inputs, request, progress, token);
    });
}

bool rebuildSaved(const std::string& transcriptID, const std::vector<ArchiveEvent>& events) {
    if (events.empty()) return false;
    const std::string recorded = recordedTranscriptID(transcriptID, events, {});
    // Either kind is enough, since the first is written before the save and stays the only trace
    // when recording failed afterwards. An event without a transcript id cannot match.
    for (const auto& event : events) {
        if (event.kind != MeetingEventKind::transcriptRebuilding && event.kind != MeetingEventKind::transcriptRebuilt)
            continue;
        const auto named = event.details.find(RebuildDetailKey::transcriptID);
        if (named != event.details.end() && named->second == recorded) return true;
    }
    return false;
}

}  // namespace auren::TranscriptRebuilder
