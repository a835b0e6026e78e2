/*
 * Gathers a session's manifest, meeting settings, transcript, speaker labels, edits, recognition
 * and timeline into one value, and makes export documents and descriptions from it. The load has a
 * fixed order because later steps use what earlier ones stored: the manifest gives the session id,
 * the head run decides which transcript is shown, and the edits must be there before recognition
 * is judged. Damage to the meeting settings, labels or recognition is logged and recorded in the
 * snapshot, while other kinds of error end the load. Reading the head run and making the
 * projection can run beside the calling thread.
 */
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Model/SessionModel/SessionTimelineReader.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "AurenStorage/Files/BesideWork.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren {

namespace {

const Log& speakerSnapshotLog() {
    static const Log log("speakers");
    return log;
}

// Whether `error` says that a file is damaged or missing, which the load
// records and carries on past; every other error ends the load.
bool speakerSnapshotIsDamage(const AurenError& error) {
    return error.kind() == AurenError::Kind::invalidInput || error.kind() == AurenError::Kind::incomplete;
}

// These texts become runProblem, and loadWith may append a further sentence, so each has to be a
// full sentence with its full stop.
const char* const speakerSnapshotLabelsDamaged = "The speaker labels are missing or damaged.";
const char* const speakerSnapshotRunTranscriptDamaged =
    "The transcript the speaker labels were made from is missing or damaged.";

// The head run with its transcript when all of it is usable, else the
// problem that kept it out; neither when the session has no labels.
struct SpeakerSnapshotHeadRun {
    // run and transcript are set together or not at all; loadWith tests run and then dereferences
    // transcript without a test of its own.
    std::optional<DiarizationRun> run;
    std::optional<Transcript> transcript;
    std::optional<std::string> problem;
};

// A piece of the load done beside the rest on a thread of its own, or, for
// a load on the calling thread, where it is taken.
template <class T>
class SpeakerSnapshotStep {
public:
    // The work started beside holds a pointer to this object, so the object must not move
    // afterwards. That is why loadWith builds one step as a local passed by reference and the
    // other in place with emplace.
    template <class Work>
    SpeakerSnapshotStep(bool beside, Work work) : work_(std::move(work)) {
        if (beside) beside_.emplace([this] { return work_(); });
    }

    // The work's result; its error passes through. Once only.
    T take() { return beside_ ? beside_->take() : work_(); }

private:
    std::function<T()> work_;
    std::optional<BesideWork<T>> beside_;  // last: joined before the work it runs goes
};

// The head run as stored, read beside the current revision; nothing when
// there is no head. Its errors are judged where it is taken.
using SpeakerSnapshotStoredRun = SpeakerSnapshotStep<std::optional<DiarizationRun>>;

std::optional<DiarizationRun> speakerSnapshotReadStoredRun(const std::filesystem::path& session,
                                                          const SystemEnv& env) {
    // The head names the run, so these two reads cannot be swapped or overlapped.
    const std::optional<SpeakerHead> head = SessionSpeakerStore::readHead(session, env);
    if (!head) return std::nullopt;
    return SessionSpeakerStore::readRun(head->runID, session, env);
}

// The current revision, read while the head run is read beside: it is the
// run's own in the common case, and read anyway otherwise. Its error is
// heard only where the revision is used. The id stays once the revision or
// its error was taken.
struct SpeakerSnapshotCurrentRead {
    // Straight after the read exactly one of transcript and error is set. Once
    // speakerSnapshotRevision has handed it out both are empty, and the id alone remains for
    // comparisons.
    std::string id;
    std::optional<Transcript> transcript;
    std::exception_ptr error;
};

SpeakerSnapshotCurrentRead speakerSnapshotReadCurrent(const std::string& id, const std::filesystem::path& session,
                                                      const SystemEnv& env) {
    SpeakerSnapshotCurrentRead read;
    read.id = id;
    // Errors of all types are kept here, not just damage, because the revision may turn out not to
    // matter: when the run was made from another revision that reads well, a damaged current one
    // does not stop the load.
    try {
        read.transcript = SessionFiles::transcript(id, session, env);
    } catch (...) {
        read.error = std::current_exception();
    }
    return read;
}

// The revision `id`. The first use of the current one takes what was read
// already; any later use reads the file again.
Transcript speakerSnapshotRevision(const std::string& id, const std::filesystem::path& session,
                                   std::optional<SpeakerSnapshotCurrentRead>& current, const SystemEnv& env) {
    // Testing the contents as well as the id is what sends a second request for the current
    // revision to the file.
    if (current && id == current->id && (current->transcript || current->error)) {
        // The exchange leaves the optional empty. A plain move would leave it holding a moved-from
        // transcript, which the test above would accept as a real one on the next call.
        std::optional<Transcript> transcript = std::exchange(current->transcript, std::nullopt);
        // When an error was kept there is no transcript, so this must come before the dereference
        // below.
        if (const std::exception_ptr error = std::exchange(current->error, nullptr)) std::rethrow_exception(error);
        return std::move(*transcript);
    }
    return SessionFiles::transcript(id, session, env);
}

// Results: all empty when the session has no head, run and transcript when the labels are usable,
// or a problem alone. Errors other than damage leave through the rethrow. It uses up the stored
// step, so it can be called once per load.
SpeakerSnapshotHeadRun speakerSnapshotHeadRun(const std::filesystem::path& session, const std::string& sessionID,
                                              SpeakerSnapshotStoredRun& stored,
                                              std::optional<SpeakerSnapshotCurrentRead>& current,
                                              const SystemEnv& env) {
    std::optional<DiarizationRun> run;
    try {
        run = stored.take();
        if (!run) return {};
    } catch (const AurenError& error) {
        if (!speakerSnapshotIsDamage(error)) throw;
        speakerSnapshotLog().error("Session %{public}s: head run unusable: %{private}s", {sessionID, error.message()});
        return {std::nullopt, std::nullopt, speakerSnapshotLabelsDamaged};
    }
    std::optional<Transcript> transcript;
    try {
        // When the run was made from the current revision, this takes the copy already in memory
        // and reads no file.
        transcript = speakerSnapshotRevision(run->transcriptID, session, current, env);
    } catch (const AurenError& error) {
        if (!speakerSnapshotIsDamage(error)) throw;
        speakerSnapshotLog().error("Session %{public}s: head run transcript unusable: %{private}s",
                                   {sessionID, error.message()});
        return {std::nullopt, std::nullopt, speakerSnapshotRunTranscriptDamaged};
    }
    // The transcript is dropped together with the run. If it was the current revision, its copy is
    // now used up and loadWith reads the file a second time.
    if (auto problem = SpeakerSessionSnapshot::spanProblem(*run, *transcript)) {
        return {std::nullopt, std::nullopt, std::move(problem)};
    }
    return {std::move(run), std::move(transcript), std::nullopt};
}

// Needs session and manifest to be set already. A damaged meeting.json gives the same inferred
// settings as an absent one, and meetingInfoDamaged tells the two apart.
void speakerSnapshotReadMeeting(SpeakerSessionSnapshot& snapshot, const SystemEnv& env) {
    try {
        snapshot.meeting = SessionFiles::meetingInfo(snapshot.session, snapshot.manifest, env);
    } catch (const AurenError& error) {
        if (!speakerSnapshotIsDamage(error)) throw;
        speakerSnapshotLog().error("Session %{public}s: meeting.json unusable, inferred instead: %{private}s",
                                   {snapshot.manifest.id, error.message()});
        snapshot.meeting = MeetingInfo::inferred(snapshot.manifest.id, snapshot.manifest.source,
                                                 snapshot.manifest.createdAt);
        snapshot.meetingInfoDamaged = true;
    }
}

// Reads journal, run and manifest from the snapshot, so those steps come first. An incomplete
// journal is tested before the setting: when both stand in the way, the log names the journal.
void speakerSnapshotReadRecognition(SpeakerSessionSnapshot& snapshot, bool applyRecognition, const SystemEnv& env) {
    const std::string& id = snapshot.manifest.id;
    if (!snapshot.journal.isComplete()) {
        speakerSnapshotLog().error(
            "Session %{public}s: speaker edits cannot all be read; voice suggestions not applied", {id});
        return;
    }
    if (!applyRecognition) {
        speakerSnapshotLog().info("Session %{public}s: Remember voices is off; voice suggestions not applied", {id});
        return;
    }
    // Without a run there is no recognition to look up, and that is no fault, so nothing is logged
    // or flagged.
    if (!snapshot.run) return;
    try {
        snapshot.recognition = SessionSpeakerStore::readRecognition(snapshot.run->id, snapshot.session, env);
    } catch (const AurenError& error) {
        if (!speakerSnapshotIsDamage(error)) throw;
        speakerSnapshotLog().error("Session %{public}s: recognition result ignored: %{private}s",
                                   {id, error.message()});
        // Lets a reader of the snapshot tell a damaged recognition result from one that is simply
        // absent.
        snapshot.recognitionUnreadable = true;
    }
}

// Whether the current revision is another, readable one than the run's.
bool speakerSnapshotTranscriptChanged(const SpeakerSessionSnapshot& snapshot,
                                      std::optional<SpeakerSnapshotCurrentRead>& current, const SystemEnv& env) {
    // The id comparison still works after the current revision was taken, because the id stays
    // behind.
    if (!snapshot.run || !current || current->id == snapshot.run->transcriptID) return false;
    try {
        // The result is thrown away; the call asks whether the revision can be read. As the ids
        // differ, the head run did not use up the early read, so its transcript or error is still
        // there and no file is opened again.
        speakerSnapshotRevision(current->id, snapshot.session, current, env);
        return true;
    } catch (const AurenError& error) {
        if (!speakerSnapshotIsDamage(error)) throw;
        speakerSnapshotLog().error("Session %{public}s: current transcript unusable: %{private}s",
                                   {snapshot.manifest.id, error.message()});
        return false;
    }
}

std::string speakerSnapshotFlag(bool value) { return value ? "true" : "false"; }

}  // namespace

// Differs from loadHere in one flag: here the head run and the projection are worked on beside the
// calling thread, there each is done on it when its result is taken.
SpeakerSessionSnapshot SpeakerSessionSnapshot::load(const std::filesystem::path& session,
                                                    const std::map<std::string, std::string>& profileNames,
                                                    bool applyRecognition, const SystemEnv& env) {
    return loadWith(session, profileNames, applyRecognition, true, env);
}

SpeakerSessionSnapshot SpeakerSessionSnapshot::loadHere(const std::filesystem::path& session,
                                                        const std::map<std::string, std::string>& profileNames,
                                                        bool applyRecognition, const SystemEnv& env) {
    return loadWith(session, profileNames, applyRecognition, false, env);
}

// Example: if the run was made from T1 and the current revision is T2, the snapshot shows T1 with
// its labels, and transcriptChanged is true when T2 can be read. If the run is unusable, it shows
// T2 without labels and runProblem says why.
SpeakerSessionSnapshot SpeakerSessionSnapshot::loadWith(const std::filesystem::path& session,
                                                        const std::map<std::string, std::string>& profileNames,
                                                        bool applyRecognition, bool beside, const SystemEnv& env) {
    SpeakerSessionSnapshot snapshot;
    snapshot.session = session;
    snapshot.manifest = SessionArchive::readManifest(session, env);
    speakerSnapshotReadMeeting(snapshot, env);
    const std::optional<std::string> currentID = SessionArchive::currentTranscriptID(session, env);
    // Started before the current revision is read so that the two reads overlap. Without beside,
    // nothing happens here, and the run is read inside speakerSnapshotHeadRun. The captured
    // references stay valid because the step is a local of this function.
    SpeakerSnapshotStoredRun stored(beside, [&session, &env] { return speakerSnapshotReadStoredRun(session, env); });
    std::optional<SpeakerSnapshotCurrentRead> current;
    if (currentID) current = speakerSnapshotReadCurrent(*currentID, session, env);

    SpeakerSnapshotHeadRun head = speakerSnapshotHeadRun(session, snapshot.manifest.id, stored, current, env);
    snapshot.runProblem = std::move(head.problem);
    // The run's own revision goes ahead of the current one, since the word spans of its labels
    // were checked against that text.
    if (head.run) {
        snapshot.run = std::move(head.run);
        snapshot.transcript = std::move(*head.transcript);
    } else if (current) {
        // An error kept from the early read comes out here, now that the current revision is the
        // one transcript left to show.
        snapshot.transcript = speakerSnapshotRevision(current->id, session, current, env);
    } else if (snapshot.runProblem) {
        // With neither a run nor a current revision the load fails. Labels that exist but cannot
        // be used give this error, and a session that has no labels either gives the one below.
        throw AurenError::incomplete(*snapshot.runProblem + " This meeting has no other transcript to show.");
    } else {
        throw AurenError::unavailable(noTranscriptMessage);
    }

    // The edits are read even without a run. This must precede the recognition step, which asks
    // whether the journal is complete.
    snapshot.journal = SessionSpeakerStore::readEdits(session, env);
    speakerSnapshotReadRecognition(snapshot, applyRecognition, env);
    snapshot.transcriptChanged = speakerSnapshotTranscriptChanged(snapshot, current, env);

    // The identity is moved out at once, but the mask has to stay in echo until the projection,
    // which reads it by reference, has been taken.
    EchoMaskStore::Usable echo = EchoMaskStore::usableWithIdentity(session, snapshot.manifest, env);
    snapshot.echoMaskIdentity = std::move(echo.identity);
    // The projection is made while the timeline is read; its error comes first.
    std::optional<SpeakerSnapshotStep<SpeakerProjection>> projecting;
    if (snapshot.run) {
        // Captures by reference, so until take returns this thread must not touch the run,
        // transcript, edits, recognition or mask. Reading the timeline in between changes none of
        // them. projecting is declared after echo and snapshot, so it is destroyed before them if
        // an error ends the load.
        projecting.emplace(beside, [&snapshot, &profileNames, &echo] {
            return SpeakerProjection::make(*snapshot.run, snapshot.transcript, snapshot.journal.edits,
                                           snapshot.recognition, profileNames, echo.mask, true);
        });
    }
    std::optional<SessionTimelineReader::Timeline> read;
    std::exception_ptr timelineError;
    // The error is held back instead of thrown, so that an error of the projection is reported
    // first, whether the projection ran beside or runs only at take.
    try {
        read = SessionTimelineReader::readTimeline(session, env);
    } catch (...) {
        timelineError = std::current_exception();
    }
    if (projecting) snapshot.projection = projecting->take();
    // Not before take: the projection may still be reading the mask until then.
    snapshot.echoMask = std::move(echo.mask);
    if (timelineError) std::rethrow_exception(timelineError);
    // read has a value here, because a failed read has just been rethrown.
    SessionTimelineReader::Timeline& timeline = *read;
    snapshot.gaps = std::move(timeline.gaps);
    snapshot.markers = std::move(timeline.markers);
    snapshot.skippedEvents = timeline.skippedEvents;
    snapshot.audioDeleted = AudioDeletedRecord::isDeleted(session, snapshot.manifest.id, env);
    return snapshot;
}

// Span ends are exclusive. For a segment of 5 words, 0 to 5 fits, 3 to 6 runs past the end, and 2
// to 2 is refused as empty. The first span that does not fit decides the message, and a run
// without spans has no problem.
std::optional<std::string> SpeakerSessionSnapshot::spanProblem(const DiarizationRun& run,
                                                               const Transcript& transcript) {
    // The number of effective words of each segment id (the first segment of
    // an id counts); a segment with timed words has exactly those, so only
    // the others are taken apart.
    std::unordered_map<std::string_view, std::int64_t> wordCounts;
    // The keys are views of the ids inside transcript, so no id is copied, and the map is valid
    // only while the transcript stays unchanged.
    wordCounts.reserve(transcript.segments.size());
    for (const TranscriptSegment& segment : transcript.segments) {
        if (wordCounts.contains(segment.id)) continue;
        wordCounts.emplace(segment.id, static_cast<std::int64_t>(WordTiming::effectiveWordCount(segment)));
    }
    for (const SpeakerTurn& turn : run.turns) {
        for (const WordSpan& span : turn.spans) {
            const auto found = wordCounts.find(span.segmentID);
            // The lookup is tested first, because the last condition dereferences what it found.
            // The counts were cast to a signed type so that they compare properly with the span's
            // signed bounds.
            const bool fits =
                found != wordCounts.end() && span.first >= 0 && span.first < span.end && span.end <= found->second;
            if (!fits) return "Speaker labels do not match the transcript (turn " + turn.id + ").";
        }
    }
    return std::nullopt;
}

ExportMetadata SpeakerSessionSnapshot::exportMetadata(const std::string& timeZone) const {
    ExportMetadata metadata;
    metadata.sessionID = manifest.id;
    metadata.name = sessionName();
    metadata.createdAt = manifest.createdAt;
    metadata.durationSeconds = 0;
    // The duration is the largest chunk end, not the last one: ends of 30, 90 and 60 give 90.
    // Without chunks it stays 0, and the test also keeps the result of max_element from being
    // dereferenced on an empty list.
    if (!manifest.chunks.empty()) {
        metadata.durationSeconds =
            std::max_element(manifest.chunks.begin(), manifest.chunks.end(), [](const auto& a, const auto& b) {
                return a.end < b.end;
            })->end;
    }
    metadata.source = manifest.source;
    metadata.locale = manifest.locale;
    metadata.backend = manifest.backend;
    metadata.timeZone = timeZone;
    return metadata;
}

// Copies the transcript, labels and mask, so the snapshot stays whole and this can be called
// repeatedly; takeExportDocument empties it instead.
ExportDocument SpeakerSessionSnapshot::exportDocument(const std::string& timeZone) const {
    ExportDocument document{.metadata = exportMetadata(timeZone),
                            .transcript = transcript,
                            .run = run,
                            .projection = projection,
                            .gaps = gaps,
                            .markers = markers};
    document.echoMask = echoMask;
    return document;
}

// Moves the transcript, run, projection and echo mask out, so a second call would give a document
// without them. Gaps and markers are copied, and the manifest and meeting settings stay, so
// sessionName still works afterwards.
ExportDocument SpeakerSessionSnapshot::takeExportDocument(const std::string& timeZone) {
    ExportMetadata metadata = exportMetadata(timeZone);
    ExportDocument document{.metadata = std::move(metadata),
                            .transcript = std::exchange(transcript, Transcript{}),
                            .run = std::exchange(run, std::nullopt),
                            .projection = std::exchange(projection, std::nullopt),
                            .gaps = gaps,
                            .markers = markers};
    document.echoMask = std::exchange(echoMask, std::nullopt);
    return document;
}

std::string SpeakerSessionSnapshot::sessionName() const {
    // A name made of whitespace alone counts as none and falls back to the manifest's. Otherwise
    // the name is returned as stored, with any outer spaces.
    if (meeting.name && !WordTiming::whitespaceTokens(*meeting.name).empty()) return *meeting.name;
    return manifest.name;
}

// Gives ids, counts and flags on one line. The session's name is left out, and a run problem
// appears only as true or false, without its text.
std::string SpeakerSessionSnapshot::description() const {
    return "SpeakerSessionSnapshot(sessionID: " + manifest.id + ", transcriptID: " + transcript.id +
           ", runID: " + (run ? run->id : std::string("nil")) + ", edits: " + std::to_string(journal.edits.size()) +
           ", gaps: " + std::to_string(gaps.size()) + ", markers: " + std::to_string(markers.size()) +
           ", transcriptChanged: " + speakerSnapshotFlag(transcriptChanged) +
           ", runProblem: " + speakerSnapshotFlag(runProblem.has_value()) +
           ", audioDeleted: " + speakerSnapshotFlag(audioDeleted) + ")";
}

// The same facts with one on each line, plus the projection's own description; runProblem is not
// among them.
std::string SpeakerSessionSnapshot::debugDescription() const {
    return "SpeakerSessionSnapshot\n"
           "  sessionID: " + manifest.id + "\n"
           "  transcriptID: " + transcript.id + "\n"
           "  runID: " + (run ? run->id : std::string("nil")) + "\n"
           "  edits: " + std::to_string(journal.edits.size()) + "\n"
           "  projection: " + (projection ? projection->description() : std::string("nil")) + "\n"
           "  gaps: " + std::to_string(gaps.size()) + "\n"
           "  markers: " + std::to_string(markers.size()) + "\n"
           "  transcriptChanged: " + speakerSnapshotFlag(transcriptChanged) + "\n"
           "  audioDeleted: " + speakerSnapshotFlag(audioDeleted);
}

}  // namespace auren
