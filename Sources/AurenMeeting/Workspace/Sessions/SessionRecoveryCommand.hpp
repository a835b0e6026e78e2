#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/RebuildReport.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/RecoveryReport.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

class Log;
struct LanguageDetectionDependencies;

// What `session recover` decides and says: which statuses lead to a
// transcript rebuild, whether an interrupted recorder had already stopped
// capturing, whether the saved speaker labels are current for a transcript,
// the error reported when a step after a successful archive recovery fails,
// and the sentences of the recovery summary. Pure, but the reads of
// currentLabels, postProcessingInterrupted, languageWorkPending,
// currentVocabulary and speakerSentence (SessionRecoveryCommandState.cpp,
// SessionRecoveryCommandTexts.cpp).
namespace SessionRecoveryCommand {

// Statuses whose transcript is rebuilt after archive recovery, unless the
// recorder had already stopped capturing.
inline const std::set<std::string> rebuiltStatuses{ArchiveStatus::interrupted, ArchiveStatus::recovered};

// Statuses that keep the transcript saved when the recorder stopped; rebuilt
// only when that transcript is missing, was itself made by a rebuild, or
// when forced.
inline const std::set<std::string> rebuiltWithoutTranscriptStatuses{ArchiveStatus::incomplete,
                                                                    ArchiveStatus::transcriptionIncomplete};

// The messages with which a speaker stage ("render", "diarize", "align") may
// end "skipped" and still count as settled; compared as whole strings.
namespace SkipMessage {
inline const std::string speakerModelsMissing{
    "Speaker models are not installed. Run murmel setup --speakers to install them."};
// The same skip as records written by earlier versions hold it.
inline const std::string speakerModelsMissingBefore{
    "Speaker models are not installed. Install them from Settings, or run murmel setup --speakers."};
inline const std::string noTrackNeedsLabels{"No track needs speaker labels."};
// Without speaker models, the labels given by track.
inline const std::string labelledByTrack{
    "Speaker models are not installed, so each track was labelled as one speaker. Run murmel setup --speakers to "
    "tell voices apart."};
inline const std::string transcriptUnchanged{"The transcript did not change, so the speaker labels were kept."};
inline const std::string labelsEdited{"Speaker labels were edited; relabel with --force (names carry over)."};
}  // namespace SkipMessage

inline const std::set<std::string> acceptedSkipMessages{SkipMessage::speakerModelsMissing,
                                                        SkipMessage::speakerModelsMissingBefore,
                                                        SkipMessage::noTrackNeedsLabels, SkipMessage::labelledByTrack,
                                                        SkipMessage::transcriptUnchanged, SkipMessage::labelsEdited};

// The command's logger (category "recorder"), made on first use. For the
// command's own files.
const Log& log();

// Whether the session's last recorded recovery found a recorder already past
// capture: the newest "archiveRecovered" event whose "previousStatus" is
// "recording" or "processing" decides (true for "processing"); false without
// one. Events oldest first.
bool stoppedCapturing(const std::vector<ArchiveEvent>& events);

// Whether the recorder of a session that recovery left with `status` had
// already stopped capturing: only an "interrupted" session, and only when
// its status before recovery was "processing" or its journal's last telling
// recovery says so (stoppedCapturing).
bool recorderStoppedCapturing(const std::string& status, const std::optional<std::string>& previousStatus,
                              const std::vector<ArchiveEvent>& events);

// The error of a step that failed after a successful archive recovery:
// "The archive was recovered and its audio is kept, but <what>: <description
// of error>", `unavailable` when the error is an `unavailable` AurenError,
// `incomplete` for any other. A cancellation is never wrapped: it is thrown
// again as it is.
AurenError afterRecovery(std::string_view what, const std::exception_ptr& error);

// The warning about journal lines skipped as unreadable; none below 1.
std::optional<std::string> journalNote(std::int64_t unreadableLines);

// "H:MM:SS" of a time in seconds, rounded to the nearest whole second
// (halves away from zero); a value that is not finite or is negative counts
// as 0, one above 1,000,000,000 as 1,000,000,000.
std::string clock(double seconds);

// "M:SS" below one hour, clock(seconds) from one hour on (after the same
// rounding).
std::string duration(double seconds);

// The first summary sentence: "Recovered <n> chunk(s) (<clock of the saved
// seconds>)." of the recovered manifest; 0 chunks and 0:00:00 without one.
std::string recoveredSentence(const std::optional<SessionManifest>& manifest);

// The summary sentence when the transcript is not rebuilt, for the status
// after recovery (empty when the manifest cannot be read) and whether the
// recorder had already stopped capturing.
std::string nothingToRebuildSentence(const std::string& status, bool stoppedCapturing);

// The warnings about the archive itself, in this order: each unindexed
// chunk, each chunk that could not be safely recovered, the note about
// unreadable journal lines.
std::vector<std::string> archiveWarnings(const RecoveryReport& report);

// The progress line for a fraction of the missed audio transcribed during a
// rebuild, in whole percent (truncated); none for a fraction that is not
// strictly between 0 and 1.
std::optional<std::string> transcribingLine(double fraction);

// The summary sentence of a finished rebuild. For the command's own use.
std::string rebuildSentence(const RebuildReport& report);

// The summary sentence about the speaker labels a post-processing run left:
// the speaker count of the run the record names when that run reads; else
// the record's message, unless the run ended "partial" or "failed". For the
// command's own use.
std::optional<std::string> speakerSentence(const PostProcessingRecord& record, const std::filesystem::path& session,
                                           const SystemEnv& env);

// Whether a "partial" post-processing record still counts as finished
// speaker labelling: "export" succeeded, and no stage failed that matters
// for the labels (a speaker stage skipped only for an accepted reason).
bool speakerStagesSettled(const PostProcessingRecord& record);

// The saved post-processing record when the speaker labels it stands for are
// current for `transcriptID`, so that post-processing need not run again;
// none otherwise. A record that names no run counts only when labels cannot
// be made now (`canLabel` false). Throws the refusal of the saved speaker
// state unchanged; damaged speaker files are logged and count as none.
std::optional<PostProcessingRecord> currentLabels(const std::filesystem::path& session,
                                                  const std::string& transcriptID, bool canLabel,
                                                  const SystemEnv& env);

// Whether the session's postprocess.json says "running". Asked by a caller
// holding the session's processing lease, without which no run goes on:
// such a record was left by a run cut short (killed, or stopped at a second
// interrupt) and its work is to be done again. A record that cannot be read
// counts as no. Never throws. Read through `env`.
bool postProcessingInterrupted(const std::filesystem::path& session, const SystemEnv& env);

// Whether the languages stage has work for the transcript `transcriptID`,
// the session's files read through `env`; false when the manifest or that
// transcript cannot be read. Never throws.
bool languageWorkPending(const std::filesystem::path& session, const std::string& transcriptID,
                         const LanguageDetectionDependencies& dependencies, const SystemEnv& env,
                         std::stop_token stop = {});

// The vocabulary for transcribing the meeting again with today's word list,
// people and corrections, for the meeting's languages (meeting.json's list,
// else the manifest's locale; none when the manifest cannot be read), both
// read through `env`. Never throws.
std::vector<std::string> currentVocabulary(const std::filesystem::path& session,
                                           const std::vector<std::string>& wordList,
                                           const std::vector<std::string>& names,
                                           const CorrectionList& corrections, const SystemEnv& env);

}  // namespace SessionRecoveryCommand

}  // namespace auren
