#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/JournalTranscript.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/RebuildReport.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

class ProcessingLease;
class SessionArchive;

// The rules of rebuilding a session's transcript from its journal and its
// saved audio, and of reading back what earlier rebuilds recorded in the
// journal ("transcriptRebuilding" before the rebuilt transcript is saved,
// "transcriptRebuilt" after, both with the same rebuild details). All pure
// but `record` (it writes through the archive) and `sessionVocabulary` (it
// reads a file). Journal events are given oldest first.
namespace TranscriptRebuilder {

using Details = std::map<std::string, std::string>;

// The rebuilt list's order: start, then track (none as the empty text), then
// the given order.
std::vector<TranscriptSegment> ordered(std::vector<TranscriptSegment> segments);

// The list with every id unique: the first segment with an id keeps it, a
// later one gets a fresh UUID. Order and every other field stay.
std::vector<TranscriptSegment> uniqueIDs(std::vector<TranscriptSegment> segments);

// The sequence of the last "archiveRecovered" event; 0 without one. Only
// events after it count as the work of the recovered session.
std::int64_t lastRecovery(const std::vector<ArchiveEvent>& events);

// The transcript a rebuild record of `transcriptID` would name: back from
// word fixes, live hints and word edits to the unfixed revision, then on
// through the "base" of its final transcription or of the language merge
// that made it. `seen` holds the ids already visited (callers pass an empty
// set), so records that point back end the walk.
std::string recordedTranscriptID(const std::string& transcriptID, const std::vector<ArchiveEvent>& events,
                                 std::set<std::string> seen = {});

// Whether the transcript stems from a pass over all saved audio made after
// the last recovery: a final transcription of its unfixed revision, or a
// language merge whose every source is a language pass after the last
// recovery or the merge's base.
bool mergeHoldsAllAudio(const std::string& transcriptID, const std::vector<ArchiveEvent>& events);

// The report of the newest "transcriptRebuilt" event when the current
// transcript derives from the transcript it names, the event is after the
// last recovery, and — when saved audio may be transcribed now but that
// rebuild was not allowed to — the current transcript holds all saved audio
// anyway. The report names the current transcript and is `reused`.
std::optional<RebuildReport> reusedReport(const std::vector<ArchiveEvent>& events,
                                          const std::optional<std::string>& currentTranscriptID,
                                          bool needsTranscription);

// The newest "transcriptRebuilding" event of the transcript the current one
// derives from, after the last recovery and still fitting the request as in
// reusedReport, when no later "transcriptRebuilt" event names the same
// transcript: a rebuild that saved its transcript but never recorded itself.
std::optional<ArchiveEvent> unrecordedRebuild(const std::vector<ArchiveEvent>& events,
                                              const std::optional<std::string>& currentTranscriptID,
                                              bool needsTranscription);

// Whether the transcript (or the unfixed revision it was made from) is a
// rebuild that was not allowed to transcribe saved audio and left some
// track's audio more than 0.05 s past that track's recorded coverage end (a
// missing or unreadable coverage end counting as 0, one that is not finite
// as uncovered). False for a transcript without a rebuild record of its own.
bool leftAudioUntranscribed(const std::string& transcriptID, const std::vector<ArchiveEvent>& events,
                            const SessionManifest& manifest);

// The report that rebuild details tell (RebuildReport::fromDetails).
RebuildReport report(const Details& details, std::string transcriptID, bool reused);

// Records a finished rebuild and hands the archive back: status "recovered"
// when `setStatus`, then a "transcriptRebuilt" event with `details` when
// given, then finishes the archive as "recovered", releasing its writer
// lock. The first step that fails ends it: its description is logged
// (category "recorder") and returned, the later steps are not tried. None
// when every step succeeded. Never throws.
std::optional<std::string> record(SessionArchive& archive, const std::optional<Details>& details, bool setStatus);
// The same record once the status was set already, as
// SessionArchive::saveTranscriptThenStatus sets it: `statusFailure` is its
// failure (null when it was set), told and returned as record's first step.
std::optional<std::string> recordAfterStatus(SessionArchive& archive, const std::optional<Details>& details,
                                             const std::exception_ptr& statusFailure);

// The largest vocabulary.json read.
inline constexpr std::int64_t vocabularyMaximumBytes = 1'048'576;

// The strings of the session's own vocabulary.json, as stored. No file gives
// none without a word; a file that cannot be read safely (a link, not a
// regular file, over 1 MiB, unreadable) or is damaged (broken JSON, a
// missing or invalid schema version) gives none after an error log "vocabulary.json
// ignored: …". A file of a newer schema version throws its AurenError. Read
// through the file layer of `env`.
std::vector<std::string> sessionVocabulary(const std::filesystem::path& session,
                                           const SystemEnv& env);

// ---- Rebuilding (TranscriptRebuilderRebuild.cpp) ---------------------------

// The tracks a rebuild covers: those with journal phrases or a behind time,
// every chunk's track, and the tracks of the manifest's source ("mic",
// "system"). Pure.
std::set<std::string> rebuildTracks(const JournalTranscript& journal, const SessionManifest& manifest);

// Makes the session's transcript anew from its journal phrases and, when
// the request's `transcribe` and its audio was not deleted, a replay of the saved audio
// the live phrases do not cover; publishes it as the current transcript and
// records the rebuild (status "recovered"). Without `force` an earlier
// rebuild that still fits is reused, or completed when it saved its
// transcript but never recorded itself. Runs inside one use of `lease`,
// which it never releases. `vocabulary` none means the session's own;
// `makeSpeech` null the default factory; `progress` (may be empty) gets
// fractions from 0 to 1 on the calling thread, also while the audio is fed.
// A replay decodes the audio to its end however long the speech takes: no
// time limit ends it, an error of the speech or a stop does. A stop of
// `token` before the rebuild event is written gives CancellationError.
// Throws AurenError unavailable while a recorder holds the session,
// invalidInput for an interrupted session not yet recovered, incomplete when
// a replay fails; read errors pass through; a failure to record after the
// transcript was saved is only reported (`recordingError`). A stopped
// replay's speech session is cancelled on `workers` (the post-processing
// services' pool).
struct RebuildRequest {
    bool force = false;
    bool transcribe = true;
    std::optional<std::vector<std::string>> vocabulary{};
    LiveSpeechFactory makeSpeech{};
    std::reference_wrapper<WorkerPool> workers;
    // The wall clock of the recorder check and of the rebuilt transcript;
    // the file steps of the session's reads, of its writer lock and of the
    // writer that records the rebuild.
    std::reference_wrapper<const SystemEnv> env;
};
RebuildReport rebuild(const std::filesystem::path& session, ProcessingLease& lease, const RebuildRequest& request,
                      const std::function<void(double)>& progress, std::stop_token token = {});

// Whether the transcript, followed back to the revision it was derived from
// (recordedTranscriptID), is one a rebuild wrote. Pure.
bool rebuildSaved(const std::string& transcriptID, const std::vector<ArchiveEvent>& events);

}  // namespace TranscriptRebuilder

}  // namespace auren
