#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Speakers/AlignmentParameters.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMerge.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

// How the languages stage ends: journaling a request the current transcript
// already answers, refusing to replace edited words or speaker labels,
// publishing a merged transcript, and the small operations around the merge
// (echo parameters, track attribution, the summary sentence).
// The writes run under the request's lease; a request without one fails
// them with "No processing lease is held for this meeting.".
namespace auren::LanguageStage {

inline constexpr std::string_view reviewEditsRefusal =
    "Words were edited in Review, so the languages were not detected again. To detect them again (the edited "
    "words are replaced), run murmel session languages with --force.";
inline constexpr std::string_view editedLabelsRefusal =
    "Speaker labels were edited, so the languages were not detected again. To detect them and label speakers "
    "again (names carry over), run murmel session languages with --force.";
inline constexpr std::string_view unreadableLabelsPrefix =
    "Cannot read the current speaker labels, so the transcript was kept: ";
inline constexpr std::string_view requestNotRecordedPrefix =
    "The languages asked for could not be recorded, so a later relabel may detect meeting.json's languages again: ";

// Journals `requested` (cleaned, canonical) as a "languagesDetected" event of
// the transcript that answers it (`answeredBy`, its revision before word
// fixes), copying the details of its merge event when it has one, so that a
// later automatic run keeps to these languages. Writes nothing without
// requested languages in the request or when the newest merge event already
// asks for exactly these. The write runs in a maintenance writer under the
// request's lease. A failed write is logged and gives the note
// `requestNotRecordedPrefix` + why; a stop (before the write, or an error
// while stopped) throws CancellationError.
std::optional<std::string> recordRequest(const std::vector<std::string>& requested, const Transcript& answeredBy,
                                         const std::vector<ArchiveEvent>& events, const Request& request,
                                         std::stop_token stop = {});

// Why the request's transcript must be kept: Review word edits (unless
// `force` with requested languages), speaker labels that cannot be read
// (always), or edited speaker labels of this transcript (unless the same
// override). None without a transcript or a reason.
std::optional<std::string> editedHeadProblem(const Request& request);

// Publishes `merged` as the new current transcript with a "languagesDetected"
// event carrying `details`, through the transcript publisher under the
// request's lease. The refusal of editedHeadProblem is asked again while the
// session is held; a refusal keeps the current transcript and is returned,
// else the request's `whilePublishing` is called before the write.
// None when published. The publication's errors are thrown. `staged`, when
// given, gives the revision made ahead (SessionArchive::stageRevision of
// merged in the request's session).
std::optional<std::string> publish(const Transcript& merged, const std::map<std::string, std::string>& details,
                                   const Request& request, std::stop_token stop = {},
                                   std::function<SessionArchive::StagedRevision()> staged = {});

// The alignment parameters for finding echoed words: v1 with a 1-second echo
// window for a call; none for an in-person meeting and for a meeting.json
// that is damaged or of another session. Other read errors are thrown.
std::optional<AlignmentParameters> echoParameters(const Request& request);

// With exactly one track, segments without a track get it; otherwise the
// segments as given.
std::vector<TranscriptSegment> attributed(std::vector<TranscriptSegment> segments,
                                          const std::vector<std::string>& tracks);

// "Kept English (United States) in 70 % of the passages and French (France)
// in 30 %, with 1 switch." for `languages` in merge order; "No words were
// recognized in any language." without windows.
std::string summaryMessage(const LanguageMerge::Summary& summary, const std::vector<std::string>& languages);

}  // namespace auren::LanguageStage
