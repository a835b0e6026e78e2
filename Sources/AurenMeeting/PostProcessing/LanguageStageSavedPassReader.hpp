#pragma once

#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/AlignmentParameters.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

// The saved passes of a run's target languages found again side by side, each
// made ready for the merge as soon as it is read.
namespace auren::LanguageStage {

// A pass ready for the merge. One `findSavedPasses` found again has its
// segments attributed to the session's tracks (`attributed` with
// `sessionTracks` of the manifest) and, when the run has echo parameters, the
// echo spans of those segments, or the failure of their search; without
// either, the spans are searched for at the merge.
struct FoundPass {
    Transcript pass;
    std::optional<std::vector<WordSpan>> echo;
    std::exception_ptr echoFailure;
};

// What `savedPass` finds for each of `languages` (canonical identifiers) with
// `events`, `session`, `manifest` and `expectsWords`, made ready as FoundPass
// describes; languages without a pass have no entry. With `echo`, the spans
// are those `echoSpans` gives for the pass's segments in `language`. One
// language is read on the calling thread and every other on a thread of its
// own, all joined before this returns. A pass that cannot be read has no
// entry and a failed echo search is kept in its entry; only what fails
// besides (out of memory) is thrown.
std::map<std::string, FoundPass> findSavedPasses(const std::vector<std::string>& languages,
                                                 const std::vector<ArchiveEvent>& events,
                                                 const std::filesystem::path& session,
                                                 const SessionManifest& manifest, bool expectsWords,
                                                 const std::optional<AlignmentParameters>& echo);

// The echo spans of `segments`, found in a transcript made for them alone in
// `language`: a new id, now as its creation time, the session folder's path
// as its source, the manifest's back-end. The segments are lent to that
// transcript and handed back.
std::vector<WordSpan> passEchoSpans(const std::filesystem::path& session, const SessionManifest& manifest,
                                    const std::string& language, std::vector<TranscriptSegment>& segments,
                                    const AlignmentParameters& parameters);

}  // namespace auren::LanguageStage
